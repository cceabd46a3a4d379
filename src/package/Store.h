#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qs {

// The per-user typed store that stands in for the registry: keys named by registry-like paths
// ("\Software\Lumoquill\<Title>"), each holding named values of type REG_DWORD or REG_SZ.

enum class StoreValueType { Dword, Sz };

// Registry names of the types, used in error messages and in the file.
const char* StoreValueTypeName(StoreValueType type);

struct StoreValue {
    StoreValueType Type = StoreValueType::Dword;
    uint32_t Dword = 0;
    std::string Sz;  // single-byte text; any byte value, 0 included

    static StoreValue FromDword(uint32_t v) { return {StoreValueType::Dword, v, {}}; }
    static StoreValue FromSz(std::string s) { return {StoreValueType::Sz, 0, std::move(s)}; }
    bool operator==(const StoreValue&) const = default;
};

// The values of one key, in the order they were first written (like a registry key listing).
class StoreKey {
public:
    const StoreValue* Find(const std::string& name) const;
    void Set(const std::string& name, StoreValue value);
    // Returns whether the value existed.
    bool Erase(const std::string& name);
    const std::vector<std::pair<std::string, StoreValue>>& Values() const { return values_; }
    bool operator==(const StoreKey&) const = default;

private:
    std::vector<std::pair<std::string, StoreValue>> values_;
};

// Everything the store file holds: key path -> values. Key paths compare case-sensitively.
using StoreContents = std::map<std::string, StoreKey>;

// Any failure of the store: a damaged or unreadable file, a refused path, a failed write.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text form of the store file. Keys, names and texts are quoted with escapes, so no byte of a
// key (which comes from an untrusted package title) can break the layout. Parse throws
// StoreError naming the line that is damaged; a file without its closing "end" line is damaged.
std::string SerializeStore(const StoreContents& contents);
StoreContents ParseStore(const std::string& text);

// The store as one file in a folder of its own. All keys live in that one file, so a key name
// never becomes part of a path.
//
// Reads take a snapshot of the file; writes lock the folder's lock file (flock), read the file
// again, apply the change and replace the file atomically (temporary file in the same folder,
// fsync, rename). A process killed mid-write leaves the previous file intact. Symlinks in place of
// the folder, the file or the lock file are refused. Not thread-safe within one process; callers
// use it from the UI thread.
class FileStore {
public:
    // folder: the store's own folder, created (0700) with its missing parents on the first write.
    explicit FileStore(std::string folder);

    // $XDG_CONFIG_HOME/lumoquill, or ~/.config/lumoquill when XDG_CONFIG_HOME is unset or relative.
    // Throws StoreError when neither can be formed.
    static std::string DefaultFolder();

    const std::string& Folder() const { return folder_; }
    std::string FilePath() const;

    // The whole store; empty when the file does not exist yet. Throws StoreError when the file
    // is damaged or cannot be read.
    StoreContents ReadAll() const;
    // The values of one key; nullopt when the key does not exist.
    std::optional<StoreKey> ReadKey(const std::string& key) const;

    // Creates the key when missing, lets edit change its values and writes the store. Throws
    // StoreError when the store cannot be read or written; the file then stays as it was.
    void UpdateKey(const std::string& key, const std::function<void(StoreKey&)>& edit);

private:
    std::string folder_;
};

}  // namespace qs
