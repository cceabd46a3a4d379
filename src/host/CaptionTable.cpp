/*
 * Parses the translation text once into two parallel lists and answers caption lookups by a linear
 * search through them. Build splits the text into lines and keeps the pairs of one section; Lookup
 * brings a caption into the table's "#13" form, compares, and turns the found value back to LF.
 */
#include "host/CaptionTable.h"

namespace qs {

namespace {

constexpr const char* kSection = "Screen Saver";
constexpr const char* kLineBreakCode = "#13";

// The search resumes after the inserted text, so a replacement is never scanned again. from must
// not be empty, or the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

// Line breaks as the package's texts write them: CR LF, LF or a lone CR.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // A last line without a break still counts, while a trailing break adds no empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

CaptionTable CaptionTable::Build(const std::string& translationTable) {
    CaptionTable table;
    std::optional<std::string> header;
    for (const std::string& line : SplitLines(translationTable)) {
        size_t eq = line.find('=');
        // Any line without '=' becomes the current header, even a blank one, so a blank line ends
        // the section.
        if (eq == std::string::npos) {
            header = line;
            continue;
        }
        // Before the first header the optional is empty and equals nothing, so such pairs are
        // skipped.
        if (header != kSection) continue;
        // The first '=' divides the line: "a=b=c" gives key "a" and value "b=c".
        table.keys_.push_back(line.substr(0, eq));
        table.values_.push_back(line.substr(eq + 1));
    }
    return table;
}

std::string CaptionTable::Lookup(const std::string& text) const {
    // The English captions hold their line breaks as LF; "#13" stands for one in the table.
    std::string key = ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\n", kLineBreakCode);
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return ReplaceAll(values_[i], kLineBreakCode, "\n");
    }
    return text;
}

std::string LookupCaption(const std::optional<CaptionTable>& table, const std::string& text) {
    return table ? table->Lookup(text) : text;
}

}  // namespace qs
