#pragma once
// Edits of the `programs:` list in xscreensaver's per-user file (~/.xscreensaver). The file is the
// user's: every line we do not own is kept byte for byte. Entries are read as xscreensaver reads
// them (continued lines joined, each ending at "\n"), so one that xscreensaver wrapped over several
// lines is found, replaced and removed whole. Plain text in, plain text out.
#include <optional>
#include <string>

namespace qs::tool {

// One line of the list as we write it: `  "Title"  command  \n` (without the trailing
// continuation backslash, which depends on the line's place in the list).
std::string ProgramEntry(const std::string& title, const std::string& command);

// The file with the entry whose command starts with `command` replaced by `entry` (its disabled
// mark "-" kept), or `entry` added as the list's last real entry (in front of a last entry that
// ends the list on a line of its own). A file without a `programs:`
// resource gets one at its end. When the new entry shifts the entry that `selected:` names, that
// index follows it so the user's choice stays the same.
std::string AddProgram(const std::string& file, const std::string& command, const std::string& entry);

// The file without the entry whose command starts with `command`; nullopt when there is none.
std::optional<std::string> RemoveProgram(const std::string& file, const std::string& command);

// A new per-user file from xscreensaver's system defaults (an app-defaults resource file): its
// `programs:` list without the leading "*", so every saver of the system stays on offer.
std::string UserFileFromDefaults(const std::string& appDefaults);

}  // namespace qs::tool
