#pragma once
// A small JSON writer for quillcrate's listings. Texts of the package are single-byte: every byte
// above 0x7F and every control character is written as the escape of its single-byte value.
#include <cstdint>
#include <string>
#include <string_view>

namespace qs::tool {

std::string JsonString(std::string_view bytes);

// Builds one JSON value with indentation; the caller opens and closes objects and arrays in order.
class JsonWriter {
public:
    void BeginObject(std::string_view key = {});
    void EndObject();
    void BeginArray(std::string_view key = {});
    void EndArray();
    void Number(std::string_view key, int64_t value);
    void Text(std::string_view key, std::string_view bytes);
    // An array of byte values: how effect selections are shown.
    void Bytes(std::string_view key, std::string_view bytes);

    const std::string& Result() const { return out_; }

private:
    void Key(std::string_view key);
    void Open(char bracket, std::string_view key);
    void Close(char bracket);

    std::string out_;
    int depth_ = 0;
    bool first_ = true;
};

}  // namespace qs::tool
