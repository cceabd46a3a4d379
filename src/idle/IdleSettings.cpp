/*
 * Turns the idle host's settings into TOML text and back, and finds and reads the file that holds
 * them. ReadIdleSettings gathers the bytes, leaves every check of the content to ParseIdleSettings
 * and puts the path in front of its message, so an error names both the file and the key or line.
 * FormatIdleSettings checks nothing itself: its text reads back only when the show path is
 * absolute and the minutes are in range.
 */
#include "idle/IdleSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <toml++/toml.h>

namespace qs::idle {

namespace {

// A day is far beyond any screen saver's wait; it also keeps the milliseconds in 32 bits.
constexpr double kMostMinutes = 24 * 60;

// Leaves quoting and escaping to toml++, so a path holding a quote or backslash still reads back
// as the same string.
std::string Quoted(const std::string& text) {
    std::ostringstream out;
    out << toml::value<std::string>(text);
    return out.str();
}

}  // namespace

std::string FormatIdleSettings(const IdleSettings& s) {
    std::ostringstream minutes;
    // A whole number prints without a point: 5.0 becomes "5", a TOML integer, which
    // value<double>() accepts when parsing.
    minutes << s.Minutes;
    return "# quillsaver-idle: the show started when the session is idle, and after how long.\n"
           "# Written by quillcrate install; quillsaver-idle reads it when it starts.\n"
           "show = " + Quoted(s.Show) + "\n"
           "minutes = " + minutes.str() + "\n";
}

IdleSettings ParseIdleSettings(const std::string& text) {
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& e) {
        std::ostringstream what;
        what << "line " << e.source().begin.line << ": " << e.description();
        throw std::runtime_error(what.str());
    }
    IdleSettings s;
    const auto show = table["show"].value<std::string>();
    if (!show || show->empty() || (*show)[0] != '/') throw std::runtime_error("show: an absolute path is needed");
    s.Show = *show;
    if (const toml::node* minutes = table.get("minutes")) {
        const auto value = minutes->value<double>();
        // NaN compares false with both bounds, so without isfinite it would pass as a valid time.
        if (!value || !std::isfinite(*value) || *value <= 0 || *value > kMostMinutes)
            throw std::runtime_error("minutes: a number above 0 and at most 1440 is needed");
        s.Minutes = *value;
    }
    return s;
}

std::string IdleSettingsPath() {
    std::string base;
    // A relative value counts as unset, so the search moves on to HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/lumoquill/idle.toml";
}

std::optional<IdleSettings> ReadIdleSettings(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        // O_NOFOLLOW's ELOOP reads as a loop of links; say plainly what was refused.
        throw std::runtime_error(path + ": " + (errno == ELOOP ? "a symbolic link, not read" : std::strerror(errno)));
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    // An interrupted read gives -1 with EINTR and is simply repeated; the inner test keeps that -1
    // from becoming a length.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (n < 0) throw std::runtime_error(path + ": " + std::strerror(error));
    try {
        return ParseIdleSettings(text);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace qs::idle
