#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs {

enum class LaunchMode { Saver, Preview, Settings, Password, Presentation };

const char* LaunchModeName(LaunchMode mode);

// The first argument upper-cased, its first character removed and cut after the next one:
// "/s" and "-S" give "S", "/c:123" gives "C", "" gives "".
std::string ModeLetter(const std::vector<std::string>& args);

// The mode a mode letter selects when the file name does not make a presentation.
LaunchMode ModeForLetter(const std::string& letter);

// A program file name ending in ".exe" or ".bin", any letter case, runs the presentation.
bool IsPresentationName(const std::string& path);

// Reads a window id the way the preview and password switches take theirs: decimal (possibly
// negative) or 0x-hexadecimal. nullopt when the text is not such a number.
std::optional<int64_t> ParseWindowId(const std::string& text);

// Everything the program start decides from its name, its arguments and its environment.
struct LaunchRequest {
    LaunchMode Mode = LaunchMode::Settings;
    // The mode letter that the host keeps for later questions (the password check asks "S").
    std::string Letter;
    // The window to draw into: the preview's parent, or xscreensaver's window for the saver.
    // Absent: the program maps a window of its own.
    std::optional<uint64_t> TargetWindow;
    // The raw second argument of /p or /a read as a number (0 when it is not one).
    int64_t SecondArgument = 0;
};

// invokedName: argv[0]; realPath: the executable's own path (/proc/self/exe). Either ending in
// .exe/.bin makes a presentation, so a renamed copy and a symlink named x.bin both count.
// xscreensaverWindow: the value of XSCREENSAVER_WINDOW, or nullptr when unset.
// xscreensaver's "--root"/"-root" and "--window-id ID"/"-window-id ID" are this platform's run and
// preview switches.
LaunchRequest DecideLaunch(const std::string& invokedName, const std::string& realPath,
                           const std::vector<std::string>& args, const char* xscreensaverWindow);

}  // namespace qs
