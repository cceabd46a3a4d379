#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Translations of the configuration windows' fixed English captions, from the package's
// TranslationTable text. Only "key=value" lines under the header line "Screen Saver" count; a line
// break inside a key or value is written "#13". Keys compare case-sensitively; the first equal key wins.
class CaptionTable {
public:
    static CaptionTable Build(const std::string& translationTable);

    // The translation of text (line breaks compared as "#13"), or text itself without one.
    std::string Lookup(const std::string& text) const;

    size_t Size() const { return keys_.size(); }

private:
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
};

// LookupCaption against the table built for this process; text unchanged when none was built.
std::string LookupCaption(const std::optional<CaptionTable>& table, const std::string& text);

}  // namespace qs
