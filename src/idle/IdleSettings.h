#pragma once
// The idle host's settings file, $XDG_CONFIG_HOME/lumoquill/idle.toml, written by
// `quillcrate install` and read by quillsaver-idle at start:
//     show = "/home/ann/.local/share/lumoquill/shows/holiday"
//     minutes = 5
#include <optional>
#include <string>

namespace qs::idle {

struct IdleSettings {
    std::string Show;    // absolute path of the show to start
    double Minutes = 5;  // idle time before it starts
};

constexpr double kDefaultSeconds = 300;

// The file's text for these settings (stable: the same settings give the same bytes).
std::string FormatIdleSettings(const IdleSettings& settings);

// Parses the file's text; throws std::runtime_error naming the key that is wrong.
IdleSettings ParseIdleSettings(const std::string& text);

// $XDG_CONFIG_HOME/lumoquill/idle.toml (or ~/.config/...); empty when neither is absolute.
std::string IdleSettingsPath();

// Reads the file when there is one (nullopt when it does not exist); throws on a bad file.
std::optional<IdleSettings> ReadIdleSettings(const std::string& path);

}  // namespace qs::idle
