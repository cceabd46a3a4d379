#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/TextCase.h"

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
// Value names compare without regard to the case of ASCII letters, as registry names do.
//
// A key can be damaged: lines of the file inside it could not be read. Its readable values are
// still here; the unreadable lines are kept as they stood and written back unchanged, so the damage
// stays visible until the key itself is written (ClearDamage).
class StoreKey {
public:
    const StoreValue* Find(const std::string& name) const;
    void Set(const std::string& name, StoreValue value);
    // Returns whether the value existed.
    bool Erase(const std::string& name);
    const std::vector<std::pair<std::string, StoreValue>>& Values() const { return values_; }

    bool Damaged() const { return !damagedLines_.empty(); }
    // Where and how the first damage was found ("line 7: bad number"); empty when not damaged.
    const std::string& Damage() const { return damage_; }
    const std::vector<std::string>& DamagedLines() const { return damagedLines_; }
    void MarkDamaged(std::string line, std::string why);
    void ClearDamage();

    bool operator==(const StoreKey& other) const {
        return values_ == other.values_ && damagedLines_ == other.damagedLines_;
    }

private:
    std::vector<std::pair<std::string, StoreValue>> values_;
    std::vector<std::string> damagedLines_;
    std::string damage_;
};

// Key path -> values; key paths compare without regard to the case of ASCII letters.
using StoreKeys = std::map<std::string, StoreKey, LessAsciiNoCase>;

// Everything the store file holds. Lines that belong to no key that could be read (before the
// first key, after a key line that is itself damaged) are stray: kept and written back as they
// stood. FileDamaged: damage outside any key (a wrong first line, text after the end, a cut end).
struct StoreContents {
    StoreKeys Keys;
    std::vector<std::string> StrayLines;
    bool FileDamaged = false;

    bool Damaged() const;
    bool operator==(const StoreContents&) const = default;
};

// Any failure of the store: a damaged or unreadable file, a refused path, a failed write.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text form of the store file. Keys, names and texts are quoted with escapes, so no byte of a
// key (which comes from an untrusted package title) can break the layout. Parsing never throws:
// each line that cannot be read damages only the key it stands in (or is stray), so one damaged
// line leaves every other key readable. Damaged lines are written back as "damaged" entries that
// quote them, which read as damage again.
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
    // False for a store without a folder (no usable HOME): it reads empty, so the packaged
    // defaults stand, and refuses every write.
    bool Usable() const { return !folder_.empty(); }
    std::string FilePath() const;

    // The whole store; empty when the file does not exist yet. Throws StoreError when the file
    // cannot be read (damage inside it is reported in the contents, not thrown).
    StoreContents ReadAll() const;
    // The values of one key, damage included; nullopt when the key does not exist.
    std::optional<StoreKey> ReadKey(const std::string& key) const;

    // Creates the key when missing, clears its damage, lets edit change its values and writes the
    // store. A damaged file is first copied to DamagedCopyPath(), so nothing the writer could not
    // read is lost. Throws StoreError when the store cannot be read or written; the file then
    // stays as it was.
    void UpdateKey(const std::string& key, const std::function<void(StoreKey&)>& edit);
    std::string DamagedCopyPath() const;

private:
    // The file's bytes; nullopt when there is no file yet.
    std::optional<std::string> ReadText() const;
    // Atomically (temporary file, fsync, rename); only under the lock.
    void ReplaceFile(const std::string& path, const std::string& text) const;

    std::string folder_;
};

}  // namespace qs
