#include "XScreensaverFile.h"

#include <cctype>
#include <vector>

namespace qs::tool {

namespace {

// The file as lines without their '\n'; `finalNewline` says whether the last one had it.
struct Lines {
    std::vector<std::string> Text;
    bool FinalNewline = true;
};

Lines Split(const std::string& file) {
    Lines lines;
    size_t start = 0;
    while (start < file.size()) {
        const size_t end = file.find('\n', start);
        if (end == std::string::npos) {
            lines.Text.push_back(file.substr(start));
            lines.FinalNewline = false;
            break;
        }
        lines.Text.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Join(const Lines& lines) {
    std::string out;
    for (size_t i = 0; i < lines.Text.size(); ++i) {
        out += lines.Text[i];
        if (i + 1 < lines.Text.size() || lines.FinalNewline) out += '\n';
    }
    return out;
}

bool Continues(const std::string& line) { return !line.empty() && line.back() == '\\'; }

size_t SkipSpace(const std::string& s, size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

// Where the list runs: the `programs:` line and the last line of its continuation.
struct ProgramsList {
    size_t Head = 0;
    size_t Last = 0;
};

std::optional<ProgramsList> FindList(const Lines& lines, bool starred) {
    const std::string key = starred ? "*programs:" : "programs:";
    for (size_t i = 0; i < lines.Text.size(); ++i) {
        const std::string& line = lines.Text[i];
        if (line.compare(SkipSpace(line, 0), key.size(), key) != 0) continue;
        size_t last = i;
        while (Continues(lines.Text[last]) && last + 1 < lines.Text.size()) ++last;
        return ProgramsList{i, last};
    }
    return std::nullopt;
}

// The command of one list line: after the disabled mark "-", a visual ("GL:") and a "name".
std::string CommandOf(const std::string& line) {
    size_t i = SkipSpace(line, 0);
    if (i < line.size() && line[i] == '-') i = SkipSpace(line, i + 1);
    const size_t word = i;
    while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
    i = (i > word && i < line.size() && line[i] == ':') ? SkipSpace(line, i + 1) : word;
    if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close != std::string::npos) i = SkipSpace(line, close + 1);
    }
    return line.substr(i);
}

bool RunsCommand(const std::string& line, const std::string& command) {
    const std::string rest = CommandOf(line);
    if (rest.compare(0, command.size(), command) != 0) return false;
    return rest.size() == command.size() || rest[command.size()] == ' ' || rest[command.size()] == '\t' ||
           rest[command.size()] == '\\';
}

// A list line that holds an entry, not only white space and the "\n" separator.
bool IsEntry(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') continue;
        if (c == '\\' && (i + 1 == line.size() || line[i + 1] == 'n')) {
            i += (i + 1 < line.size()) ? 1 : 0;
            continue;
        }
        return true;
    }
    return false;
}

std::optional<size_t> FindEntry(const Lines& lines, const ProgramsList& list, const std::string& command) {
    for (size_t i = list.Head + 1; i <= list.Last && i < lines.Text.size(); ++i)
        if (RunsCommand(lines.Text[i], command)) return i;
    return std::nullopt;
}

// xscreensaver numbers the entries of the list from 0, skipping blank ones.
int EntryIndex(const Lines& lines, const ProgramsList& list, size_t line) {
    int index = 0;
    for (size_t i = list.Head + 1; i < line; ++i) index += IsEntry(lines.Text[i]) ? 1 : 0;
    return index;
}

// Moves `selected:` by `delta` when it names an entry at or after `from`.
void ShiftSelected(Lines& lines, int from, int delta) {
    for (std::string& line : lines.Text) {
        const size_t key = SkipSpace(line, 0);
        if (line.compare(key, 9, "selected:") != 0) continue;
        size_t digits = SkipSpace(line, key + 9), end = digits;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        if (end == digits || end - digits > 6) return;
        const int selected = std::stoi(line.substr(digits, end - digits));
        if (selected >= from) line.replace(digits, end - digits, std::to_string(selected + delta));
        return;
    }
}

}  // namespace

std::string ProgramEntry(const std::string& title, const std::string& command) {
    return "  \"" + title + "\"\t\t" + command + "\t\t\\n";
}

std::string AddProgram(const std::string& file, const std::string& command, const std::string& entry) {
    Lines lines = Split(file);
    const std::optional<ProgramsList> list = FindList(lines, false);
    if (!list) {
        if (!lines.Text.empty() && !lines.FinalNewline) lines.FinalNewline = true;
        lines.Text.push_back("programs:\t\t\\");
        lines.Text.push_back(entry);
        lines.FinalNewline = true;
        return Join(lines);
    }
    if (const std::optional<size_t> old = FindEntry(lines, *list, command)) {
        std::string& line = lines.Text[*old];
        const bool disabled = line[SkipSpace(line, 0)] == '-';
        std::string fresh = entry;
        if (disabled) fresh[0] = '-';
        line = fresh + (Continues(line) ? "\\" : "");
        return Join(lines);
    }
    if (list->Last == list->Head) {
        // An empty list: the head line starts to continue into our one entry.
        lines.Text[list->Head] += "\\";
        lines.Text.insert(lines.Text.begin() + static_cast<long>(list->Head) + 1, entry);
        return Join(lines);
    }
    size_t lastEntry = list->Last;
    while (lastEntry > list->Head + 1 && !IsEntry(lines.Text[lastEntry])) --lastEntry;
    // Behind the last entry when it continues; otherwise in front of it, so that no line but
    // ours changes (the entries after ours then move one place on).
    const size_t at = Continues(lines.Text[lastEntry]) ? lastEntry + 1 : lastEntry;
    const int index = EntryIndex(lines, *list, at);
    if (at == lastEntry) ShiftSelected(lines, index, 1);
    lines.Text.insert(lines.Text.begin() + static_cast<long>(at), entry + "\\");
    return Join(lines);
}

std::optional<std::string> RemoveProgram(const std::string& file, const std::string& command) {
    Lines lines = Split(file);
    const std::optional<ProgramsList> list = FindList(lines, false);
    if (!list) return std::nullopt;
    const std::optional<size_t> at = FindEntry(lines, *list, command);
    if (!at) return std::nullopt;
    const int index = EntryIndex(lines, *list, *at);
    if (!Continues(lines.Text[*at])) {
        // The list's last line goes: the line before it ends the list now.
        std::string& before = lines.Text[*at - 1];
        if (Continues(before)) before.pop_back();
    }
    lines.Text.erase(lines.Text.begin() + static_cast<long>(*at));
    ShiftSelected(lines, index + 1, -1);
    return Join(lines);
}

std::string UserFileFromDefaults(const std::string& appDefaults) {
    const Lines defaults = Split(appDefaults);
    Lines out;
    out.Text.push_back("# XScreenSaver preferences: the system's list of screen savers, written by quillcrate.");
    out.Text.push_back("# Every other setting keeps the system's default until xscreensaver-settings saves it here.");
    out.Text.push_back("");
    if (const std::optional<ProgramsList> list = FindList(defaults, true)) {
        for (size_t i = list->Head; i <= list->Last; ++i) out.Text.push_back(defaults.Text[i]);
        std::string& head = out.Text[3];
        head.erase(0, head.find('*') + 1);
    } else {
        out.Text.push_back("programs:");
    }
    return Join(out);
}

}  // namespace qs::tool
