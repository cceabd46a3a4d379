/*
 * Appends JSON text to one string as the calls arrive. Each value first passes through Key, which
 * writes the separator and indentation due before it. depth_ and first_ carry the position from
 * call to call, so each Begin needs its End.
 */
#include "Json.h"

#include <cstdio>

namespace qs::tool {

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void JsonWriter::Key(std::string_view key) {
    if (depth_ > 0) {
        out_ += first_ ? "\n" : ",\n";
        out_.append(2 * depth_, ' ');
    }
    first_ = false;
    if (!key.empty()) out_ += JsonString(key) + ": ";
}

void JsonWriter::Open(char bracket, std::string_view key) {
    Key(key);
    out_ += bracket;
    ++depth_;
    first_ = true;
}

void JsonWriter::Close(char bracket) {
    --depth_;
    // An empty container closes on the line it opened, as [] or {}.
    if (!first_) {
        out_ += '\n';
        out_.append(2 * depth_, ' ');
    }
    out_ += bracket;
    // The closed container is itself an element of its parent, so the next key there needs a
    // comma.
    first_ = false;
}

void JsonWriter::BeginObject(std::string_view key) { Open('{', key); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray(std::string_view key) { Open('[', key); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Number(std::string_view key, int64_t value) {
    Key(key);
    out_ += std::to_string(value);
}

void JsonWriter::Text(std::string_view key, std::string_view bytes) {
    Key(key);
    out_ += JsonString(bytes);
}

void JsonWriter::Bytes(std::string_view key, std::string_view bytes) {
    Key(key);
    out_ += '[';
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out_ += ", ";
        out_ += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    out_ += ']';
}

}  // namespace qs::tool
