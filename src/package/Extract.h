#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "package/Package.h"

namespace qs {

// Size of the blocks a stored item is copied in, through one buffer.
inline constexpr int64_t kExtractBlockSize = 524288;

// What one extraction did, for callers that report it (quillcrate); the player ignores it.
struct ExtractResult {
    bool Ok = false;
    int64_t Written = 0;     // bytes in the destination file
    std::string Error;       // empty when Ok
    bool Cancelled = false;  // stopped because the caller asked it to
};

// Writes one item of the file at sourcePath to destPath: unpackedSize bytes copied from offset, or,
// when compressed, the zlib stream of packedSize bytes at offset inflated to at most unpackedSize
// bytes. Both ways stream through fixed buffers, never holding the item in memory. The destination
// is created 0600 (replaced when it exists) and never followed when it is a symlink: a symlink
// there is removed and a new file made. On failure destPath holds what was written up to it
// (missing, empty or partial). A stored item of size 0 gives an empty file. Any thread.
// Setting `cancel` (from any thread) stops the work before its next block of at most
// kExtractBlockSize bytes: a caller waiting for a large item is never held for the whole of it.
// StopAllExtractions does so for every extraction, whatever its `cancel`.
ExtractResult ExtractItem(const std::string& sourcePath, const std::string& destPath, bool compressed,
                          int64_t unpackedSize, int64_t packedSize, int64_t offset,
                          const std::atomic<bool>* cancel = nullptr);

// Stops every extraction of the process, running or to come, before its next block: the process is
// ending (a termination signal), and an item extracted by the user-interface thread itself must
// not hold up the close. Async-signal-safe; there is no undoing it.
void StopAllExtractions() noexcept;
bool ExtractionsStopped() noexcept;

// The player's form: failures are silent, the caller finds out when it loads the file.
void ExtractToFile(const std::string& sourcePath, const std::string& destPath, bool compressed,
                   int64_t unpackedSize, int64_t packedSize, int64_t offset);
void ExtractToFile(const std::string& sourcePath, const std::string& destPath, const DataLocation& at);

}  // namespace qs
