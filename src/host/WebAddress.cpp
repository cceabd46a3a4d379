#include "host/WebAddress.h"

#include <array>
#include <cctype>

#include "core/TextCase.h"

namespace qs {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsOpenableAddress(std::string_view address) {
    static constexpr std::array<std::string_view, 3> kSchemes{"http://", "https://", "mailto:"};
    for (char c : address) {
        // Control characters have no place in an address (a line break could pass a second line on).
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    for (std::string_view scheme : kSchemes)
        if (StartsWithNoCase(address, scheme) && address.size() > scheme.size()) return true;
    return false;
}

std::string WithHttpPrefix(const std::string& address) {
    if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")) return address;
    return "http://" + address;
}

}  // namespace qs
