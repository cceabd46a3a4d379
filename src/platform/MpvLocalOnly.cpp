#include "platform/MpvLocalOnly.h"

#include <mpv/client.h>

#include <cstdio>

namespace qs {
namespace {

struct OptionValue {
    const char* name;
    const char* value;
};

// Checked against libmpv 0.35 with a listener on 127.0.0.1 (tests/gui/mpv_local_only_test.cpp).
constexpr OptionValue kLocalOnly[] = {
    // Playlists (M3U, PLS), EDL, CUE, ordered chapters, archives, and lavf's own nested opens
    // (HLS, DASH) are all references to other files or addresses: follow none.
    {"access-references", "no"},
    // lavf demuxers that open their own connections without asking mpv (SDP binds RTP sockets and
    // waits for data): only the file protocol, which is also all the opened stream ever needs.
    {"demuxer-lavf-o", "protocol_whitelist=file"},
    {"load-unsafe-playlists", "no"},
    {"ordered-chapters", "no"},
    // Nothing looked for beside the file by its name.
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"autoload-files", "no"},
    // No helper programs or scripts: ytdl would start youtube-dl on an address it was handed.
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"osc", "no"},
    // Neither the user's mpv.conf and input.conf nor mpv's own key and mouse bindings.
    {"config", "no"},
    {"input-default-bindings", "no"},
    {"input-builtin-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
};

}  // namespace

bool SetLocalOnlyOptions(mpv_handle* mpv) {
    bool all = true;
    for (const auto& option : kLocalOnly) {
        const int error = mpv_set_option_string(mpv, option.name, option.value);
        if (error >= 0) continue;
        std::fprintf(stderr, "quillsaver: mpv option %s=%s refused: %s\n", option.name, option.value,
                     mpv_error_string(error));
        all = false;
    }
    return all;
}

}  // namespace qs
