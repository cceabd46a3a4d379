#include "host/WebAddress.h"

#include <array>
#include <cctype>

#include "core/TextCase.h"

namespace qs {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = AsciiLower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool IsEscape(std::string_view text, size_t i) {
    return i + 2 < text.size() && text[i] == '%' && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
}

// The text with its %XX escapes decoded (a field name may be written as "%61ttach").
std::string Decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsEscape(text, i)) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A field value or the recipients as the mail address grammar has them: escapes and bytes
// outside ASCII kept, any other ASCII character outside that grammar escaped, so that no '?',
// '&', '=' or '#' can start a field of its own in the mail program.
std::string Canonical(std::string_view text) {
    static constexpr std::string_view kPlain = "-._~!$'()*+,;:@";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsEscape(text, i)) {
            out += text.substr(i, 3);
            i += 2;
        } else if (c >= 0x80 || std::isalnum(c) || kPlain.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// mailto: with only the subject, body, cc and bcc fields, in their order; the fragment goes.
std::string SafeMailAddress(std::string_view address) {
    static constexpr std::array<std::string_view, 4> kFields{"subject", "body", "cc", "bcc"};
    constexpr size_t kScheme = 7;  // "mailto:"
    std::string_view rest = address.substr(kScheme);
    rest = rest.substr(0, rest.find('#'));
    const size_t question = rest.find('?');
    std::string out = "mailto:" + Canonical(rest.substr(0, question));
    if (question == std::string_view::npos) return out;
    char separator = '?';
    std::string_view query = rest.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const size_t equals = field.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string name = Decoded(field.substr(0, equals));
        for (std::string_view known : kFields) {
            if (!EqualAsciiNoCase(name, known)) continue;
            out += separator + std::string(known) + "=" + Canonical(field.substr(equals + 1));
            separator = '&';
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> OpenableAddress(std::string_view address) {
    if (!IsOpenableAddress(address)) return std::nullopt;
    if (StartsWithNoCase(address, "mailto:")) return SafeMailAddress(address);
    return std::string(address);
}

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
