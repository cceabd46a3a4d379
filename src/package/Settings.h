#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

#include "package/PackageRecords.h"
#include "package/Store.h"

namespace qs {

// The sixteen per-user settings after the stored values have overridden the packaged defaults.
// Each field carries its store value name.
struct UserSettings {
    int32_t Seconds = 0;
    int32_t Stretch = 0;       // size-and-position code 0..5
    int32_t DisplayOrder = 0;  // 0 sequential, 1 random, 2 shuffle
    bool DesktopStart = false;
    bool Loop = false;
    bool Mute = false;
    bool ShuffleMelody = false;
    std::string Effect;  // effect selection bytes
    int32_t EffectSpeed = 0;
    bool PlayOneRandom = false;
    bool ExitMouseMove = false;
    bool ExitMouseButton = false;
    bool ExitKeyboard = false;
    bool ExitESC = false;
    bool UseCustomPlaylist = false;
    bool DisableTwoMonitors = false;

    bool operator==(const UserSettings&) const = default;
};

// One row of the settings table: the store value name, where the effective value lives, where the
// packaged default comes from, and the dialog control(s) that show it.
struct SettingDef {
    const char* Name;
    StoreValueType Type;
    // The effective value in UserSettings.
    std::variant<int32_t UserSettings::*, bool UserSettings::*, std::string UserSettings::*> Field;
    // The packaged default: a header field, the DefaultEffects string, or none (false).
    std::variant<std::monostate, int32_t PackageHeader::*, uint8_t PackageHeader::*, std::string PackageStrings::*> Default;
    const char* Control;
};

// The table, in the order the values are read and written.
const std::array<SettingDef, 16>& SettingDefs();

// "\Software\Lumoquill\" + title, and its personal playlist subkey.
std::string SettingsKeyPath(const std::string& title);
std::string PlayListKeyPath(const std::string& title);

// A stored value of the wrong type. The message names the value and both types.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

UserSettings PackagedDefaults(const PackageHeader& header, const PackageStrings& strings);

// Each value of key that exists replaces its field; key may be null (no key: defaults stand).
// Throws SettingsError for a value whose type differs from the table's, and for a damaged key.
void MergeStoredSettings(const StoreKey* key, UserSettings& settings);

// Defaults merged with the title's key of the store. Throws StoreError or SettingsError.
UserSettings ReadUserSettings(const FileStore& store, const std::string& title, const PackageHeader& header,
                              const PackageStrings& strings);

// Writes the effective values over the header's default fields, so the parts of the show that read
// the header see them (the effect selection and the playlist choice have no header field).
void ApplyToHeader(const UserSettings& settings, PackageHeader& header);

// All sixteen values into the title's key, in table order, creating the key. Throws StoreError
// with "Failed to set data for '<first value>'" when the store cannot be written.
void WriteUserSettings(FileStore& store, const std::string& title, const UserSettings& settings);

// The presentation ends only by Escape (and its panel's close action), whatever is stored.
void ForcePresentationExitConditions(UserSettings& settings);

}  // namespace qs
