#pragma once
#include <algorithm>
#include <cctype>
#include <string_view>

namespace qs {

// Whether a and b are the same text when the case of letters is ignored (file extensions).
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace qs
