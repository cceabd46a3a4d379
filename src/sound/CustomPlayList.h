#pragma once
#include <string>
#include <vector>

#include "package/Store.h"

namespace qs {

// The personal playlist in the per-user store: key PlayListKeyPath(title), values "item0",
// "item1", ... (REG_SZ, one full path each, in playing order). The list is the run of values from
// item0 up to the first missing index; values after a gap are never read.

// A stored "item" value that is not text.
class PlayListError : public StoreError {
public:
    using StoreError::StoreError;
};

// For playback: every value of the run, empty texts included. An empty list when the key does not
// exist. Throws StoreError when the store cannot be read, PlayListError for a value that is not text.
std::vector<std::string> LoadCustomPlayListNoWindow(const FileStore& store, const std::string& title);

// For the editor: the values of the run that are not empty. Throws as above.
std::vector<std::string> LoadCustomPlayList(const FileStore& store, const std::string& title);

// Writes lines as item0 .. itemN-1 and deletes itemN when it exists; no other value is touched,
// so values after it stay and are never read. Returns false (the store unchanged) when the store
// cannot be written: the edit is lost, as a key that cannot be opened loses it.
bool SaveCustomPlayList(FileStore& store, const std::string& title, const std::vector<std::string>& lines);

}  // namespace qs
