#include "XScreensaverFile.h"

#include <cctype>
#include <vector>

namespace qs::tool {

namespace {

// The file is X resources: a line ending in an odd number of backslashes continues on the next
// line, and the `programs:` value holds entries that each end at the two characters "\n".
// xscreensaver writes one entry over several lines when it is long, so every edit here works on
// whole entries (offsets into the text) and leaves every other byte as it was.

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(const std::string& s, size_t i, size_t end) {
    while (i < end && IsBlank(s[i])) ++i;
    return i;
}

size_t LineEnd(const std::string& s, size_t i) { return std::min(s.find('\n', i), s.size()); }

size_t LineStart(const std::string& s, size_t i) {
    const size_t newline = i == 0 ? std::string::npos : s.rfind('\n', i - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

// Whether the line ending at `end` continues on the next one.
bool Continues(const std::string& s, size_t lineStart, size_t end) {
    size_t backslashes = 0;
    while (end > lineStart + backslashes && s[end - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1 && end < s.size();
}

// One entry of the list: [Start, TextEnd) its text from its first character; End is after its
// "\n" (TextEnd when the list ends without one).
struct Entry {
    size_t Start = 0, TextEnd = 0, End = 0;
    bool Terminated = false;
};

// One resource: the logical line from Head (a line start) to End (its last newline, or the
// file's end); its value starts at Value.
struct Resource {
    size_t Head = 0, Value = 0, End = 0;
};

std::optional<Resource> FindResource(const std::string& s, const std::string& key) {
    for (size_t start = 0; start < s.size();) {
        size_t end = LineEnd(s, start);
        while (Continues(s, LineStart(s, end), end)) end = LineEnd(s, end + 1);
        const size_t at = SkipBlanks(s, start, end);
        if (s.compare(at, key.size(), key) == 0) return Resource{start, at + key.size(), end};
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<Entry> EntriesOf(const std::string& s, const Resource& list) {
    std::vector<Entry> entries;
    std::optional<Entry> open;
    for (size_t i = list.Value; i < list.End;) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (next == '\n') {  // the value goes on on the next line
                i += 2;
                continue;
            }
            if (next == 'n') {  // the end of an entry; a blank one is not one
                if (open) {
                    open->End = i + 2;
                    open->Terminated = true;
                    entries.push_back(*open);
                    open.reset();
                }
                i += 2;
                continue;
            }
        }
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (!open) open = Entry{i, i, i, false};
        const size_t width = c == '\\' && i + 1 < list.End ? 2 : 1;  // an escaped character
        open->TextEnd = open->End = i + width;
        i += width;
    }
    if (open) entries.push_back(*open);
    return entries;
}

// The entry's text as xscreensaver reads it: its lines joined.
std::string Joined(const std::string& s, const Entry& e) {
    std::string text;
    for (size_t i = e.Start; i < e.TextEnd; ++i) {
        if (s[i] == '\\' && i + 1 < e.TextEnd && s[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += s[i];
    }
    return text;
}

size_t SkipSpace(const std::string& s, size_t i) { return SkipBlanks(s, i, s.size()); }

// The command of one entry: after the disabled mark "-", a visual ("GL:") and a "name".
std::string CommandOf(const std::string& entry) {
    size_t i = SkipSpace(entry, 0);
    if (i < entry.size() && entry[i] == '-') i = SkipSpace(entry, i + 1);
    const size_t word = i;
    while (i < entry.size() && std::isalnum(static_cast<unsigned char>(entry[i]))) ++i;
    i = (i > word && i < entry.size() && entry[i] == ':') ? SkipSpace(entry, i + 1) : word;
    if (i < entry.size() && entry[i] == '"') {
        const size_t close = entry.find('"', i + 1);
        if (close != std::string::npos) i = SkipSpace(entry, close + 1);
    }
    return entry.substr(i);
}

bool RunsCommand(const std::string& entry, const std::string& command) {
    const std::string rest = CommandOf(entry);
    if (rest.compare(0, command.size(), command) != 0) return false;
    return rest.size() == command.size() || IsBlank(rest[command.size()]);
}

std::optional<size_t> FindEntry(const std::string& s, const std::vector<Entry>& entries, const std::string& command) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (RunsCommand(Joined(s, entries[i]), command)) return i;
    return std::nullopt;
}

// Moves `selected:` (xscreensaver's index into the list, from 0) by `delta` when it names an
// entry at or after `from`.
void ShiftSelected(std::string& s, size_t from, int delta) {
    const std::optional<Resource> r = FindResource(s, "selected:");
    if (!r) return;
    const size_t digits = SkipBlanks(s, r->Value, r->End);
    size_t end = digits;
    while (end < r->End && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    if (end == digits || end - digits > 6) return;
    const int selected = std::stoi(s.substr(digits, end - digits));
    if (selected >= static_cast<int>(from)) s.replace(digits, end - digits, std::to_string(selected + delta));
}

bool OwnsItsFirstLine(const std::string& s, const Entry& e) {
    const size_t start = LineStart(s, e.Start);
    return SkipBlanks(s, start, e.Start) == e.Start;
}

// The entry as our line writes it, from its first character on (its indent is the line's).
std::string Trimmed(const std::string& entry) { return entry.substr(SkipSpace(entry, 0)); }

}  // namespace

std::string ProgramEntry(const std::string& title, const std::string& command) {
    return "  \"" + title + "\"\t\t" + command + "\t\t\\n";
}

std::string AddProgram(const std::string& file, const std::string& command, const std::string& entry) {
    std::string s = file;
    const std::optional<Resource> list = FindResource(s, "programs:");
    if (!list) {
        if (!s.empty() && s.back() != '\n') s += '\n';
        return s + "programs:\t\t\\\n" + entry + "\n";
    }
    const std::vector<Entry> entries = EntriesOf(s, *list);
    if (const std::optional<size_t> old = FindEntry(s, entries, command)) {
        // The whole entry, over however many lines it runs, becomes our one line; a disabled
        // mark stays.
        const Entry& e = entries[*old];
        const bool disabled = s[e.Start] == '-';
        s.replace(e.Start, e.End - e.Start, disabled ? "-" + entry.substr(1) : Trimmed(entry));
        return s;
    }
    if (entries.empty()) {
        const size_t headEnd = LineEnd(s, list->Head);
        if (headEnd < list->End) return s.insert(headEnd + 1, entry + "\\\n");
        // A list of one line without entries: it starts to continue into our entry.
        return s.insert(headEnd, "\t\\\n" + entry + (headEnd == s.size() ? "\n" : ""));
    }
    const Entry& last = entries.back();
    if (!last.Terminated) {
        // `programs: maze -root`: the last entry gets its end mark, ours follows on a line of its own.
        return s.insert(last.TextEnd, " \\n\\\n" + entry);
    }
    const size_t after = SkipBlanks(s, last.End, list->End);
    if (after + 1 < s.size() && s[after] == '\\' && s[after + 1] == '\n') {
        // The list goes on after its last entry (xscreensaver ends it with a blank line): ours
        // goes on the next line and nothing else changes.
        return s.insert(after + 2, entry + "\\\n");
    }
    if (OwnsItsFirstLine(s, last)) {
        // The last entry ends the list: ours goes in front of it, so that no line but ours
        // changes (the last entry then moves one place on).
        s.insert(LineStart(s, last.Start), entry + "\\\n");
        ShiftSelected(s, entries.size() - 1, 1);
        return s;
    }
    return s.insert(last.End, "\\\n" + entry);
}

std::optional<std::string> RemoveProgram(const std::string& file, const std::string& command) {
    std::string s = file;
    const std::optional<Resource> list = FindResource(s, "programs:");
    if (!list) return std::nullopt;
    const std::vector<Entry> entries = EntriesOf(s, *list);
    const std::optional<size_t> at = FindEntry(s, entries, command);
    if (!at) return std::nullopt;
    const Entry& e = entries[*at];
    const size_t lineStart = LineStart(s, e.Start);
    const size_t after = SkipBlanks(s, e.End, list->End);
    if (!OwnsItsFirstLine(s, e)) {
        // It shares its first line with the head or another entry: only its own text goes.
        s.erase(e.Start, e.End - e.Start);
    } else if (after + 1 < s.size() && s[after] == '\\' && s[after + 1] == '\n') {
        s.erase(lineStart, after + 2 - lineStart);  // its lines, all of them
    } else if (after == list->End && lineStart >= 2 && s[lineStart - 2] == '\\') {
        // Its lines end the list: the line before them ends it now.
        s.erase(lineStart - 2, after - (lineStart - 2));
    } else {
        s.erase(e.Start, e.End - e.Start);
    }
    ShiftSelected(s, *at + 1, -1);
    return s;
}

std::string UserFileFromDefaults(const std::string& appDefaults) {
    std::string out =
        "# XScreenSaver preferences: the system's list of screen savers, written by quillcrate.\n"
        "# Every other setting keeps the system's default until xscreensaver-settings saves it here.\n"
        "\n";
    const std::optional<Resource> list = FindResource(appDefaults, "*programs:");
    if (!list) return out + "programs:\n";
    std::string programs = appDefaults.substr(list->Head, list->End - list->Head);
    programs.erase(programs.find('*'), 1);
    return out + programs + "\n";
}

}  // namespace qs::tool
