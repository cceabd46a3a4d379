// libmpv and libfluidsynth, with the ~200 libraries they pull in (ffmpeg, audio servers, codecs),
// are loaded on their first use instead of at program start: a show of pictures never needs them,
// and loading and relocating them took most of the time before the first picture. GIO (GNOME's
// settings, for the wallpaper) likewise: its six libraries cost every start 3 ms. The program is
// not linked against them; these definitions of the few entry points it calls open the library
// with dlopen on the first call and forward to it. Without the library, the calls that make a
// player or synthesizer answer "none" (nullptr), which their callers already take as "cannot start".
#include <dlfcn.h>
#include <fluidsynth.h>
#include <gio/gio.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

#include <cstdio>
#include <mutex>

namespace {

// One shared library opened on first use, thread-safe; nullptr symbols when it cannot be had.
class LazyLibrary {
public:
    explicit LazyLibrary(const char* soname) : soname_(soname) {}

    void* Symbol(const char* name) {
        std::call_once(once_, [this] {
            handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
            if (!handle_) std::fprintf(stderr, "quillsaver: %s\n", ::dlerror());
        });
        return handle_ ? ::dlsym(handle_, name) : nullptr;
    }

private:
    const char* soname_;
    std::once_flag once_;
    void* handle_ = nullptr;
};

LazyLibrary& Mpv() {
    static LazyLibrary library("libmpv.so.2");
    return library;
}

// GObject's entry points come through it too: GIO depends on GObject.
LazyLibrary& Gio() {
    static LazyLibrary library("libgio-2.0.so.0");
    return library;
}

LazyLibrary& FluidSynth() {
    static LazyLibrary library("libfluidsynth.so.3");
    return library;
}

// Resolves the entry point once, from the library, by the name of the function it stands for.
template <typename Fn>
Fn Resolve(LazyLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.Symbol(name));
}

}  // namespace

// The function's own name and type, forwarded; `otherwise` is the answer without the library.
#define QS_FORWARD(library, ret, name, params, args, otherwise)                     \
    extern "C" ret name params {                                                    \
        static const auto fn = Resolve<ret(*) params>(library(), #name);            \
        if (!fn) return otherwise;                                                  \
        return fn args;                                                             \
    }

#define QS_FORWARD_VOID(library, name, params, args)                                \
    extern "C" void name params {                                                   \
        static const auto fn = Resolve<void(*) params>(library(), #name);           \
        if (fn) fn args;                                                            \
    }

QS_FORWARD(Mpv, mpv_handle*, mpv_create, (void), (), nullptr)
QS_FORWARD(Mpv, int, mpv_initialize, (mpv_handle * ctx), (ctx), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),
           (ctx, name, data), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout), nullptr)
QS_FORWARD_VOID(Mpv, mpv_terminate_destroy, (mpv_handle * ctx), (ctx))
QS_FORWARD_VOID(Mpv, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void* d), void* d), (ctx, cb, d))
QS_FORWARD(Mpv, int, mpv_observe_property,
           (mpv_handle * mpv, uint64_t reply_userdata, const char* name, mpv_format format),
           (mpv, reply_userdata, name, format), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, int, mpv_get_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
           (ctx, name, format, data), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
           (ctx, name, format, data), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data),
           (ctx, name, data), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, int, mpv_stream_cb_add_ro,
           (mpv_handle * ctx, const char* protocol, void* user_data, mpv_stream_cb_open_ro_fn open_fn),
           (ctx, protocol, user_data, open_fn), MPV_ERROR_UNINITIALIZED)
QS_FORWARD(Mpv, int, mpv_render_context_create,
           (mpv_render_context * *res, mpv_handle* mpv, mpv_render_param* params), (res, mpv, params),
           MPV_ERROR_UNINITIALIZED)
QS_FORWARD_VOID(Mpv, mpv_render_context_set_update_callback,
                (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),
                (ctx, callback, callback_ctx))
QS_FORWARD(Mpv, uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)
QS_FORWARD(Mpv, int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param* params), (ctx, params),
           MPV_ERROR_UNINITIALIZED)
QS_FORWARD_VOID(Mpv, mpv_render_context_free, (mpv_render_context * ctx), (ctx))
QS_FORWARD(Mpv, const char*, mpv_error_string, (int error), (error), "media library not available")

QS_FORWARD(FluidSynth, fluid_settings_t*, new_fluid_settings, (void), (), nullptr)
QS_FORWARD_VOID(FluidSynth, delete_fluid_settings, (fluid_settings_t * settings), (settings))
QS_FORWARD(FluidSynth, int, fluid_settings_setint, (fluid_settings_t * settings, const char* name, int val),
           (settings, name, val), FLUID_FAILED)
QS_FORWARD(FluidSynth, int, fluid_settings_setnum, (fluid_settings_t * settings, const char* name, double val),
           (settings, name, val), FLUID_FAILED)
QS_FORWARD(FluidSynth, int, fluid_settings_setstr,
           (fluid_settings_t * settings, const char* name, const char* str), (settings, name, str), FLUID_FAILED)
QS_FORWARD(FluidSynth, fluid_synth_t*, new_fluid_synth, (fluid_settings_t * settings), (settings), nullptr)
QS_FORWARD_VOID(FluidSynth, delete_fluid_synth, (fluid_synth_t * synth), (synth))
QS_FORWARD(FluidSynth, int, fluid_synth_sfload, (fluid_synth_t * synth, const char* filename, int reset_presets),
           (synth, filename, reset_presets), FLUID_FAILED)
QS_FORWARD(FluidSynth, int, fluid_synth_system_reset, (fluid_synth_t * synth), (synth), FLUID_FAILED)
QS_FORWARD(FluidSynth, int, fluid_synth_get_active_voice_count, (fluid_synth_t * synth), (synth), 0)
QS_FORWARD(FluidSynth, int, fluid_synth_write_s16,
           (fluid_synth_t * synth, int len, void* lout, int loff, int lincr, void* rout, int roff, int rincr),
           (synth, len, lout, loff, lincr, rout, roff, rincr), FLUID_FAILED)
QS_FORWARD(FluidSynth, fluid_player_t*, new_fluid_player, (fluid_synth_t * synth), (synth), nullptr)
QS_FORWARD_VOID(FluidSynth, delete_fluid_player, (fluid_player_t * player), (player))
QS_FORWARD(FluidSynth, int, fluid_player_add_mem, (fluid_player_t * player, const void* buffer, size_t len),
           (player, buffer, len), FLUID_FAILED)
QS_FORWARD(FluidSynth, int, fluid_player_play, (fluid_player_t * player), (player), FLUID_FAILED)
QS_FORWARD(FluidSynth, int, fluid_player_get_status, (fluid_player_t * player), (player), FLUID_PLAYER_DONE)
QS_FORWARD(FluidSynth, fluid_log_function_t, fluid_set_log_function,
           (int level, fluid_log_function_t fun, void* data), (level, fun, data), nullptr)

QS_FORWARD(Gio, GSettingsSchemaSource*, g_settings_schema_source_get_default, (void), (), nullptr)
QS_FORWARD(Gio, GSettingsSchema*, g_settings_schema_source_lookup,
           (GSettingsSchemaSource * source, const gchar* schema_id, gboolean recursive), (source, schema_id, recursive),
           nullptr)
QS_FORWARD(Gio, gboolean, g_settings_schema_has_key, (GSettingsSchema * schema, const gchar* name), (schema, name),
           FALSE)
QS_FORWARD_VOID(Gio, g_settings_schema_unref, (GSettingsSchema * schema), (schema))
QS_FORWARD(Gio, GSettings*, g_settings_new_full,
           (GSettingsSchema * schema, GSettingsBackend* backend, const gchar* path), (schema, backend, path), nullptr)
QS_FORWARD_VOID(Gio, g_settings_delay, (GSettings * settings), (settings))
QS_FORWARD(Gio, gboolean, g_settings_set_string, (GSettings * settings, const gchar* key, const gchar* value),
           (settings, key, value), FALSE)
QS_FORWARD_VOID(Gio, g_settings_apply, (GSettings * settings), (settings))
QS_FORWARD_VOID(Gio, g_settings_sync, (void), ())
QS_FORWARD_VOID(Gio, g_object_unref, (gpointer object), (object))
