/*
 * Turns the program's names, its arguments and the XSCREENSAVER_WINDOW text into one
 * LaunchRequest. The decision falls in a fixed order: a presentation file name wins over every
 * argument, then xscreensaver's long switches are tried, and last the one-letter switches through
 * a small table. Window numbers are parsed strictly and then narrowed to usable ids, so bad text
 * ends as an absent window rather than an error.
 */
#include "host/LaunchMode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace qs {

namespace {

// Letter must be upper case, because ModeForLetter compares it with the upper-cased result of
// ModeLetter.
struct LetterMode {
    const char* Letter;
    LaunchMode Mode;
};

// Every letter not listed opens the settings.
constexpr std::array<LetterMode, 3> kLetterModes{{
    {"P", LaunchMode::Preview},
    {"S", LaunchMode::Saver},
    {"A", LaunchMode::Password},
}};

// The cast to unsigned char is needed because toupper is undefined for negative char values other
// than EOF.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The size test comes first, since the unsigned subtraction would wrap for a name shorter than the
// tail.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A window id we may draw into: a positive X11 id.
std::optional<uint64_t> UsableWindow(std::optional<int64_t> id) {
    // The upper bound keeps the id within 32 bits; 0 and negative numbers such as -1 are refused
    // too.
    if (!id || *id <= 0 || *id > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<uint64_t>(*id);
}

}  // namespace

const char* LaunchModeName(LaunchMode mode) {
    switch (mode) {
        case LaunchMode::Saver: return "saver";
        case LaunchMode::Preview: return "preview";
        case LaunchMode::Settings: return "settings";
        case LaunchMode::Password: return "password";
        case LaunchMode::Presentation: return "presentation";
    }
    return "?";
}

std::string ModeLetter(const std::vector<std::string>& args) {
    // A lone "-" has no character after the switch sign, so it yields no letter and ModeForLetter
    // falls back to the settings.
    if (args.empty() || args[0].size() < 2) return "";
    return Upper(args[0].substr(1, 1));
}

LaunchMode ModeForLetter(const std::string& letter) {
    for (const auto& entry : kLetterModes)
        if (letter == entry.Letter) return entry.Mode;
    return LaunchMode::Settings;
}

bool IsPresentationName(const std::string& path) {
    std::string name = Upper(BaseName(path));
    return EndsWith(name, ".EXE") || EndsWith(name, ".BIN");
}

std::optional<int64_t> ParseWindowId(const std::string& text) {
    // strtoll skips leading white space by itself, so such text has to be refused before the call.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    // A bare "0x" is too short to count as hexadecimal; it is read as decimal, stops at the x and
    // is refused.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(begin, &end, hex ? 16 : 10);
    // Refuses overflow (errno), text without digits, and trailing characters: "12ab" stops at the
    // a.
    if (errno != 0 || end == begin || *end != '\0') return std::nullopt;
    // strtoll would take a sign after the prefix, so "0x-5" is turned away here.
    if (hex && (begin[0] == '-' || begin[0] == '+')) return std::nullopt;
    return static_cast<int64_t>(v);
}

LaunchRequest DecideLaunch(const std::string& invokedName, const std::string& realPath,
                           const std::vector<std::string>& args, const char* xscreensaverWindow) {
    LaunchRequest req;
    std::optional<uint64_t> hostWindow =
        xscreensaverWindow ? UsableWindow(ParseWindowId(xscreensaverWindow)) : std::nullopt;

    if (IsPresentationName(invokedName) || IsPresentationName(realPath)) {
        req.Mode = LaunchMode::Presentation;
        req.Letter = ModeLetter(args);
        return req;
    }

    const std::string first = args.empty() ? std::string() : args[0];
    if (first == "--root" || first == "-root") {
        req.Mode = LaunchMode::Saver;
        req.Letter = "S";
        req.TargetWindow = hostWindow;
        return req;
    }
    if (first == "--window-id" || first == "-window-id") {
        req.Mode = LaunchMode::Preview;
        req.Letter = "P";
        // The raw number is kept even when it names no window: "-5" gives SecondArgument -5, while
        // TargetWindow falls back to the host's window.
        req.SecondArgument = args.size() > 1 ? ParseWindowId(args[1]).value_or(0) : 0;
        req.TargetWindow = args.size() > 1 ? UsableWindow(ParseWindowId(args[1])) : std::nullopt;
        if (!req.TargetWindow) req.TargetWindow = hostWindow;
        return req;
    }

    req.Letter = ModeLetter(args);
    req.Mode = ModeForLetter(req.Letter);
    if (req.Mode == LaunchMode::Preview || req.Mode == LaunchMode::Password) {
        std::optional<int64_t> second = args.size() > 1 ? ParseWindowId(args[1]) : std::nullopt;
        req.SecondArgument = second.value_or(0);
        // A second argument that is not a number, or -1, leaves the preview unparented.
        if (req.Mode == LaunchMode::Preview) req.TargetWindow = second && *second != -1 ? UsableWindow(second) : std::nullopt;
    }
    // Runs last, so that a window given to the preview wins over the host's. Settings and password
    // requests keep no target.
    if (req.Mode == LaunchMode::Saver || (req.Mode == LaunchMode::Preview && !req.TargetWindow))
        req.TargetWindow = hostWindow;
    return req;
}

}  // namespace qs
