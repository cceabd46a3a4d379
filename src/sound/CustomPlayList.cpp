/*
 * Keeps a playlist as string values item0, item1, ... under the key for its title. The first
 * missing number ends the list, so saving must leave no gap before the last line.
 */
#include "sound/CustomPlayList.h"

#include <cstdio>

#include "package/Settings.h"

namespace qs {

namespace {

std::string ItemName(size_t index) { return "item" + std::to_string(index); }

// Every value of the run item0, item1, ... up to the first missing one.
std::vector<std::string> ReadRun(const FileStore& store, const std::string& title) {
    std::vector<std::string> run;
    const std::optional<StoreKey> key = store.ReadKey(PlayListKeyPath(title));
    // A missing key gives an empty list, just as a key without item0 does.
    if (!key) return run;
    for (size_t n = 0;; ++n) {
        const std::string name = ItemName(n);
        const StoreValue* value = key->Find(name);
        if (!value) break;
        if (value->Type != StoreValueType::Sz)
            throw PlayListError("playlist value '" + name + "' is " + StoreValueTypeName(value->Type) + ", not " +
                                StoreValueTypeName(StoreValueType::Sz));
        run.push_back(value->Sz);
    }
    return run;
}

}  // namespace

std::vector<std::string> LoadCustomPlayListNoWindow(const FileStore& store, const std::string& title) {
    return ReadRun(store, title);
}

std::vector<std::string> LoadCustomPlayList(const FileStore& store, const std::string& title) {
    std::vector<std::string> lines;
    // Empty items are dropped but do not end the run: "a", "", "b" loads as two lines here, as
    // three through LoadCustomPlayListNoWindow.
    for (std::string& text : ReadRun(store, title))
        if (!text.empty()) lines.push_back(std::move(text));
    return lines;
}

bool SaveCustomPlayList(FileStore& store, const std::string& title, const std::vector<std::string>& lines) {
    try {
        store.UpdateKey(PlayListKeyPath(title), [&lines](StoreKey& key) {
            for (size_t i = 0; i < lines.size(); ++i) key.Set(ItemName(i), StoreValue::FromSz(lines[i]));
            // Ends the run after a shorter save: three lines over five erase item3, and the
            // leftover item4 is no longer reached by ReadRun.
            key.Erase(ItemName(lines.size()));
        });
        return true;
    } catch (const StoreError& e) {
        std::fprintf(stderr, "quillsaver: the playlist was not stored: %s\n", e.what());
        return false;
    }
}

}  // namespace qs
