/*
 * Moves user settings between the packaged header and strings, the stored key of a title and the
 * UserSettings struct. One table links the stored name and type, the struct member and the
 * packaged default, and the conversions loop over it. Values pass through a StoreValue on the way,
 * so the rules for numbers, flags and text stand once, in ToStoreValue and FromStoreValue. Reading
 * starts from the packaged defaults and lays the stored values over them.
 */
#include "package/Settings.h"

namespace qs {

namespace {

using D = StoreValueType;
using U = UserSettings;
using H = PackageHeader;

// The store type must suit the struct member, Dword for numbers and flags and Sz for text, because
// the conversions choose by the member's type. std::monostate marks a setting that has no packaged
// default.
const std::array<SettingDef, 16> kSettings{{
    {"Seconds", D::Dword, &U::Seconds, &H::DisplaySeconds, "edSeconds"},
    {"Stretch", D::Dword, &U::Stretch, &H::SizeMode,
     "rbSizeResize rbSizeResizeBig rbSizeStretch rbSizeNone rbPosCenter rbPosRandom"},
    {"DisplayOrder", D::Dword, &U::DisplayOrder, &H::DisplayOrder, "rbSequential rbRandom rbMixed"},
    {"DesktopStart", D::Dword, &U::DesktopStart, &H::DesktopStart, "cbDesktop"},
    {"Loop", D::Dword, &U::Loop, &H::Loop, "cbLoop"},
    {"Mute", D::Dword, &U::Mute, &H::Mute, "cbMute"},
    {"ShuffleMelody", D::Dword, &U::ShuffleMelody, &H::ShuffleMelody, "cbShuffle"},
    {"Effect", D::Sz, &U::Effect, &PackageStrings::DefaultEffects, "lbEffects"},
    {"EffectSpeed", D::Dword, &U::EffectSpeed, &H::EffectSpeed, "tbEffectSpeed"},
    {"PlayOneRandom", D::Dword, &U::PlayOneRandom, &H::PlayOneRandom, "cbPlayOneRandom"},
    {"ExitMouseMove", D::Dword, &U::ExitMouseMove, &H::ExitMouseMove, "cbExitMouseMove"},
    {"ExitMouseButton", D::Dword, &U::ExitMouseButton, &H::ExitMouseButton, "cbExitMouseButton"},
    {"ExitKeyboard", D::Dword, &U::ExitKeyboard, &H::ExitKeyboard, "cbExitKeyboard"},
    {"ExitESC", D::Dword, &U::ExitESC, &H::ExitEsc, "cbExitEscape"},
    {"UseCustomPlaylist", D::Dword, &U::UseCustomPlaylist, std::monostate{}, "rbPlayMyOwn rbPlayBuiltIn"},
    {"DisableTwoMonitors", D::Dword, &U::DisableTwoMonitors, &H::DisableTwoMonitors, "cbDisableDualMonitor"},
}};

// Gathers the call operators of several lambdas in one object, so std::visit selects the lambda by
// the type of the member pointer. An alternative that no lambda accepts fails to compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Negative numbers survive the trip: -1 is stored as 0xFFFFFFFF and FromStoreValue turns it back
// into -1.
StoreValue ToStoreValue(const SettingDef& def, const UserSettings& s) {
    return std::visit(Overload{
                          [&](int32_t U::*f) { return StoreValue::FromDword(static_cast<uint32_t>(s.*f)); },
                          [&](bool U::*f) { return StoreValue::FromDword(s.*f ? 1u : 0u); },
                          [&](std::string U::*f) { return StoreValue::FromSz(s.*f); },
                      },
                      def.Field);
}

// Does not compare the value's type with the row, so the caller must have done so. Any nonzero
// DWORD counts as true for a flag.
void FromStoreValue(const SettingDef& def, const StoreValue& v, UserSettings& s) {
    std::visit(Overload{
                   [&](int32_t U::*f) { s.*f = static_cast<int32_t>(v.Dword); },
                   [&](bool U::*f) { s.*f = v.Dword != 0; },
                   [&](std::string U::*f) { s.*f = v.Sz; },
               },
               def.Field);
}

}  // namespace

const std::array<SettingDef, 16>& SettingDefs() { return kSettings; }

std::string SettingsKeyPath(const std::string& title) { return "\\Software\\Lumoquill\\" + title; }
std::string PlayListKeyPath(const std::string& title) { return SettingsKeyPath(title) + "\\PlayList"; }

UserSettings PackagedDefaults(const PackageHeader& header, const PackageStrings& strings) {
    UserSettings s;
    for (const SettingDef& def : kSettings) {
        // Going through a StoreValue lets a header byte fill a flag by the same rule as a stored
        // value. A row without a packaged default starts from zero.
        std::visit(Overload{
                       [&](std::monostate) { FromStoreValue(def, StoreValue::FromDword(0), s); },
                       [&](int32_t H::*f) { FromStoreValue(def, StoreValue::FromDword(static_cast<uint32_t>(header.*f)), s); },
                       [&](uint8_t H::*f) { FromStoreValue(def, StoreValue::FromDword(header.*f), s); },
                       [&](std::string PackageStrings::*f) { FromStoreValue(def, StoreValue::FromSz(strings.*f), s); },
                   },
                   def.Default);
    }
    return s;
}

// A null key means nothing is stored and leaves the settings as they are. If a row throws, the
// rows before it have already been assigned, so the settings should then be discarded.
void MergeStoredSettings(const StoreKey* key, UserSettings& settings) {
    if (!key) return;
    // Values that could not be read may be any of the sixteen: as with a wrong type, the title's
    // settings are not to be trusted.
    if (key->Damaged()) throw SettingsError("the stored settings are damaged (" + key->Damage() + ")");
    for (const SettingDef& def : kSettings) {
        const StoreValue* v = key->Find(def.Name);
        // A missing value is no error; the packaged default stays in place.
        if (!v) continue;
        if (v->Type != def.Type) {
            throw SettingsError(std::string("the stored value '") + def.Name + "' has type " +
                                StoreValueTypeName(v->Type) + ", expected " + StoreValueTypeName(def.Type));
        }
        FromStoreValue(def, *v, settings);
    }
}

UserSettings ReadUserSettings(const FileStore& store, const std::string& title, const PackageHeader& header,
                              const PackageStrings& strings) {
    UserSettings s = PackagedDefaults(header, strings);
    std::optional<StoreKey> key = store.ReadKey(SettingsKeyPath(title));
    MergeStoredSettings(key ? &*key : nullptr, s);
    return s;
}

// The reverse of PackagedDefaults for the header alone. UseCustomPlaylist has no header field and
// the effects belong to PackageStrings, so neither is carried over.
void ApplyToHeader(const UserSettings& settings, PackageHeader& header) {
    for (const SettingDef& def : kSettings) {
        StoreValue v = ToStoreValue(def, settings);
        std::visit(Overload{
                       [&](std::monostate) {},
                       [&](int32_t H::*f) { header.*f = static_cast<int32_t>(v.Dword); },
                       [&](uint8_t H::*f) { header.*f = v.Dword != 0 ? 1 : 0; },
                       [&](std::string PackageStrings::*) {},
                   },
                   def.Default);
    }
}

void WriteUserSettings(FileStore& store, const std::string& title, const UserSettings& settings) {
    try {
        // All rows are set within a single UpdateKey call, defaults included, so later reads take
        // these values instead of the packaged ones.
        store.UpdateKey(SettingsKeyPath(title), [&](StoreKey& key) {
            for (const SettingDef& def : kSettings) key.Set(def.Name, ToStoreValue(def, settings));
        });
    } catch (const StoreError& e) {
        // The message names the first row, "Seconds", whichever value was being set; the cause is
        // in the appended text.
        throw StoreError(std::string("Failed to set data for '") + kSettings[0].Name + "' (" + e.what() + ")");
    }
}

// Leaves Esc as the one exit enabled among these four. It overrides what was read, so it must run
// after ReadUserSettings, and saving the same struct afterwards would store the forced values.
void ForcePresentationExitConditions(UserSettings& settings) {
    settings.ExitMouseMove = false;
    settings.ExitMouseButton = false;
    settings.ExitKeyboard = false;
    settings.ExitESC = true;
}

}  // namespace qs
