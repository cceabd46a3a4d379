/*
 * Keeps named settings as quoted text lines in one file and turns that text into keys and values
 * and back. Reading goes from ReadText through ParseStore, where StoreParser hands each line to a
 * LineParser and files what cannot be read under the current key or as stray. UpdateKey takes the
 * folder's lock, reads the file again, lets the caller edit one key and passes the text from
 * SerializeStore to ReplaceFile; that order keeps two writers from losing each other's changes.
 * Damage found in parsing travels with the contents, while failures of the file system surface as
 * StoreError.
 */
#include "package/Store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "package/PosixFile.h"

namespace qs {

namespace {

// Written first by SerializeStore and compared whole by the parser, so changing this text makes
// existing files read as damaged.
constexpr const char* kHeaderLine = "lumoquill-store 1";
constexpr const char* kFileName = "user.store";
constexpr const char* kLockName = "user.store.lock";
constexpr const char* kTempPrefix = "user.store.tmp.";
constexpr const char* kDamagedCopyName = "user.store.damaged";
// Far above any real store; keeps a hostile file from exhausting memory.
constexpr off_t kMaxFileSize = off_t{512} << 20;

// Closes a descriptor on every path out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    // Copying is off because two owners of one descriptor would both close it.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    // Gives up ownership so the destructor closes nothing. ReplaceFile closes early this way;
    // closing the same number twice could hit a descriptor opened in between.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Leaves only printable ASCII in the output, so a line break inside a name cannot split a line of
// the file. Byte 0x0A becomes \x0a and a quote becomes \", which is what LineParser::Quoted turns
// back.
void AppendQuoted(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // The unsigned type matters: with a signed char, byte 0xE9 would be negative and could not
    // index the hex table. Here it gives e (14) and 9.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// One line of the file that cannot be read; the parser confines it to the key it stands in.
struct LineDamage {
    std::string What;
};

// Reads one line of the file and its words; strict, so damage is found rather than skipped.
class LineParser {
public:
    explicit LineParser(const std::string& line) : line_(line) {}

    [[noreturn]] void Fail(const std::string& what) const { throw LineDamage{what}; }
    // Stops on the space without consuming it, so Space() has to follow before the next part. Two
    // spaces in a row therefore yield an empty word.
    std::string Word() {
        size_t end = line_.find(' ', pos_);
        if (end == std::string::npos) end = line_.size();
        std::string word = line_.substr(pos_, end - pos_);
        pos_ = end;
        return word;
    }
    void Space() {
        if (pos_ >= line_.size() || line_[pos_] != ' ') Fail("expected a space");
        ++pos_;
    }
    std::string Quoted() {
        if (pos_ >= line_.size() || line_[pos_] != '"') Fail("expected a quoted text");
        ++pos_;
        std::string text;
        while (true) {
            if (pos_ >= line_.size()) Fail("unterminated text");
            char c = line_[pos_++];
            if (c == '"') return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (pos_ >= line_.size()) Fail("unterminated escape");
            char e = line_[pos_++];
            if (e == '"' || e == '\\') {
                text += e;
            } else if (e == 'x' && pos_ + 2 <= line_.size()) {
                // Both digits are needed, in lower case as AppendQuoted writes them: \xe9 gives 14
                // * 16 + 9 = 233. Upper-case digits fail.
                text += static_cast<char>(HexDigit(line_[pos_]) * 16 + HexDigit(line_[pos_ + 1]));
                pos_ += 2;
            } else {
                Fail("bad escape");
            }
        }
    }
    uint32_t Number() {
        std::string word = Word();
        // At most ten digits pass, so stoull cannot overflow; the check below then rejects values
        // such as 4294967296, one above the 32-bit maximum. Signs and spaces fail here too.
        if (word.empty() || word.size() > 10 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
            Fail("bad number");
        unsigned long long v = std::stoull(word);
        if (v > 0xFFFFFFFFull) Fail("number out of range");
        return static_cast<uint32_t>(v);
    }
    void End() {
        if (pos_ != line_.size()) Fail("unexpected text at the end of the line");
    }

private:
    int HexDigit(char c) const {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        Fail("bad hex digit");
    }

    // A reference, not a copy: the line must outlive its parser.
    const std::string& line_;
    size_t pos_ = 0;
};

void CheckOwnFolder(const std::string& folder) {
    struct stat st {};
    // lstat looks at the entry itself. stat would follow a symlink and the refusal below would
    // never trigger.
    if (::lstat(folder.c_str(), &st) != 0)
        throw StoreError("cannot use the settings folder " + folder + ": " + ErrnoText(errno));
    if (S_ISLNK(st.st_mode)) throw StoreError("the settings folder " + folder + " is a symlink; refused");
    if (!S_ISDIR(st.st_mode)) throw StoreError("the settings folder " + folder + " is not a folder");
    if (st.st_uid != ::geteuid())
        throw StoreError("the settings folder " + folder + " belongs to another user; refused");
}

void MakeFolders(const std::string& folder) {
    // Creates each parent in turn, starting at 1 to skip the leading slash: "/a/b" makes "/a",
    // then "/a/b". An existing part is fine, and just the last one is checked for ownership and
    // kind.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw StoreError("cannot create the settings folder " + part + ": " + ErrnoText(errno));
    }
    CheckOwnFolder(folder);
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what is done. An
        // interrupted call is repeated, and a count of zero is treated as failure to avoid looping
        // forever.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StoreError("cannot write " + path + ": " + ErrnoText(errno));
        done += static_cast<size_t>(n);
    }
}

// Temporary files of writers that were killed before their rename; only called under the lock.
void RemoveStaleTemps(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        // Matches the prefix alone, whatever process id follows. A leftover bearing this process's
        // own id would otherwise make the exclusive create in ReplaceFile fail.
        if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) == 0)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

const char* StoreValueTypeName(StoreValueType type) {
    return type == StoreValueType::Dword ? "REG_DWORD" : "REG_SZ";
}

// The pointer leads into the key's vector, so a later Set or Erase can invalidate it.
const StoreValue* StoreKey::Find(const std::string& name) const {
    for (const auto& [n, v] : values_)
        if (EqualAsciiNoCase(n, name)) return &v;
    return nullptr;
}

// An existing value keeps its position and the spelling of its name: setting "MUTE" where "Mute"
// is stored changes the value alone. New names go to the end.
void StoreKey::Set(const std::string& name, StoreValue value) {
    for (auto& [n, v] : values_) {
        if (EqualAsciiNoCase(n, name)) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(name, std::move(value));
}

bool StoreKey::Erase(const std::string& name) {
    auto it = std::find_if(values_.begin(), values_.end(),
                           [&](const auto& p) { return EqualAsciiNoCase(p.first, name); });
    if (it == values_.end()) return false;
    values_.erase(it);
    return true;
}

void StoreKey::MarkDamaged(std::string line, std::string why) {
    if (damage_.empty()) damage_ = std::move(why);
    damagedLines_.push_back(std::move(line));
}

void StoreKey::ClearDamage() {
    damagedLines_.clear();
    damage_.clear();
}

bool StoreContents::Damaged() const {
    return FileDamaged || !StrayLines.empty() ||
           std::any_of(Keys.begin(), Keys.end(), [](const auto& k) { return k.second.Damaged(); });
}

// FileDamaged is not written, since the output always has a good first line and an end. Damaged
// and stray lines do survive: each is quoted once, and parsing removes that one level, so repeated
// rewrites do not pile up escapes.
std::string SerializeStore(const StoreContents& contents) {
    std::string out = kHeaderLine;
    out += '\n';
    auto damaged = [&out](const std::string& line) {
        out += "damaged ";
        AppendQuoted(out, line);
        out += '\n';
    };
    // Stray lines go before the first key, where they can belong to none.
    for (const std::string& line : contents.StrayLines) damaged(line);
    for (const auto& [key, values] : contents.Keys) {
        out += "key ";
        AppendQuoted(out, key);
        out += '\n';
        for (const auto& [name, value] : values.Values()) {
            if (value.Type == StoreValueType::Dword) {
                out += "dword ";
                AppendQuoted(out, name);
                out += ' ' + std::to_string(value.Dword) + '\n';
            } else {
                out += "sz ";
                AppendQuoted(out, name);
                out += ' ';
                AppendQuoted(out, value.Sz);
                out += '\n';
            }
        }
        // These must come before the next key line, because the parser gives a damaged entry to
        // the key it stands under.
        for (const std::string& line : values.DamagedLines()) damaged(line);
    }
    out += "end\n";
    return out;
}

namespace {

// Reads the file line by line. A line that cannot be read damages the key it stands in; a key
// line that cannot be read (or names a key already read) makes the lines up to the next good key
// stray, since they belong to a key nobody can name.
class StoreParser {
public:
    StoreContents Parse(const std::string& text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            ++lineNo_;
            if (nl == std::string::npos) {
                Damage(text.substr(pos), "line without its line break");
                contents_.FileDamaged = true;
                break;
            }
            std::string line = text.substr(pos, nl - pos);
            pos = nl + 1;
            if (ended_) {
                // Nothing belongs after the end; the copy of the damaged file keeps it.
                contents_.FileDamaged = true;
                continue;
            }
            if (lineNo_ == 1) {
                // A wrong first line that is not empty still goes to ReadLine below, so a file
                // that lost its header but starts with a key line keeps that key.
                if (line != kHeaderLine) contents_.FileDamaged = true;
                if (line == kHeaderLine || line.empty()) continue;
            }
            try {
                ReadLine(line);
            } catch (const LineDamage& d) {
                Damage(line, d.What);
            }
        }
        if (!ended_) {
            // A cut-off file may have lost values of the key it was writing.
            contents_.FileDamaged = true;
            // A key that already has damage needs no second mark. The empty line stands for text
            // that was lost.
            if (current_ && !current_->Damaged()) current_->MarkDamaged("", Where("the file is cut off"));
        }
        return std::move(contents_);
    }

private:
    void ReadLine(const std::string& line) {
        LineParser p(line);
        const std::string word = p.Word();
        if (word == "end") {
            p.End();
            ended_ = true;
        } else if (word == "key") {
            ReadKeyLine(p);
        } else if (word == "dword" || word == "sz") {
            if (!current_) p.Fail("value before any key");
            p.Space();
            std::string name = p.Quoted();
            p.Space();
            // The whole line is parsed before anything is stored, so a line that fails halfway
            // leaves the key's values untouched.
            StoreValue value = word == "dword" ? StoreValue::FromDword(p.Number()) : StoreValue::FromSz(p.Quoted());
            p.End();
            // The first value wins. Names compare without case, so "loop" after "Loop" counts as a
            // repeat and is kept as a damaged line.
            if (current_->Find(name)) p.Fail("value listed twice");
            current_->Set(name, std::move(value));
        } else if (word == "damaged") {
            // A line found damaged earlier and written back as it stood.
            p.Space();
            std::string earlier = p.Quoted();
            p.End();
            Damage(earlier, "damaged line kept from an earlier file");
        } else {
            p.Fail("unknown entry '" + word + "'");
        }
    }

    void ReadKeyLine(LineParser& p) {
        current_ = nullptr;  // until the key line reads, what follows is stray
        p.Space();
        std::string key = p.Quoted();
        p.End();
        // Keys also compare without case. For a repeat, the first key keeps its values and is
        // marked damaged, while this line and the values after it become stray because current_ is
        // still null.
        auto [it, inserted] = contents_.Keys.try_emplace(key);
        if (!inserted) {
            it->second.MarkDamaged("", Where("key listed twice"));
            p.Fail("key listed twice");
        }
        current_ = &it->second;
    }

    std::string Where(const std::string& what) const { return "line " + std::to_string(lineNo_) + ": " + what; }

    void Damage(std::string line, const std::string& what) {
        if (current_) current_->MarkDamaged(std::move(line), Where(what));
        else contents_.StrayLines.push_back(std::move(line));
    }

    StoreContents contents_;
    // Points into contents_.Keys; map entries do not move when others are inserted, so it stays
    // valid while parsing. Null means that lines read now belong to no key.
    StoreKey* current_ = nullptr;
    bool ended_ = false;
    int lineNo_ = 0;
};

}  // namespace

StoreContents ParseStore(const std::string& text) {
    // An empty file counts as damaged, unlike a missing one, which ReadAll and UpdateKey take as
    // an empty store.
    if (text.empty()) {
        StoreContents contents;
        contents.FileDamaged = true;
        return contents;
    }
    return StoreParser().Parse(text);
}

FileStore::FileStore(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string FileStore::DefaultFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/lumoquill";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/lumoquill";
    throw StoreError("no settings folder: neither XDG_CONFIG_HOME nor HOME is an absolute path");
}

std::string FileStore::FilePath() const { return folder_ + "/" + kFileName; }

StoreContents FileStore::ReadAll() const {
    std::optional<std::string> text = ReadText();
    return text ? ParseStore(*text) : StoreContents{};
}

// A missing folder or file gives nullopt; other obstacles throw, so a store that cannot be read is
// not mistaken for a new one.
std::optional<std::string> FileStore::ReadText() const {
    if (folder_.empty()) return std::nullopt;
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    CheckOwnFolder(folder_);
    std::string path = FilePath();
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP) throw StoreError("the settings file " + path + " is a symlink; refused");
        throw StoreError("cannot read " + path + ": " + ErrnoText(errno));
    }
    // Checks the opened descriptor rather than the path, so the answer concerns the very file that
    // is read below.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw StoreError("the settings file " + path + " is not a regular file");
    if (st.st_size > kMaxFileSize) throw StoreError("the settings file " + path + " is too large");
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::read(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw StoreError("cannot read " + path + ": " + ErrnoText(errno));
        // The file may have shrunk since its size was taken; the resize after the loop drops the
        // unread tail of zero bytes.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    text.resize(done);
    return text;
}

std::optional<StoreKey> FileStore::ReadKey(const std::string& key) const {
    StoreContents all = ReadAll();
    auto it = all.Keys.find(key);
    if (it == all.Keys.end()) return std::nullopt;
    return it->second;
}

std::string FileStore::DamagedCopyPath() const { return folder_ + "/" + kDamagedCopyName; }

// The lock is held until the function returns and its descriptor closes. It sits on a file of its
// own because ReplaceFile swaps the store file for a new one, and a lock on the old one would not
// stop the next writer. If edit throws, the store file is left unwritten.
void FileStore::UpdateKey(const std::string& key, const std::function<void(StoreKey&)>& edit) {
    if (folder_.empty()) throw StoreError("no settings folder");
    MakeFolders(folder_);
    std::string lockPath = folder_ + "/" + kLockName;
    Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.Get() < 0) throw StoreError("cannot open the lock file " + lockPath + ": " + ErrnoText(errno));
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) throw StoreError("cannot lock " + lockPath + ": " + ErrnoText(errno));
    }
    RemoveStaleTemps(folder_);

    // Read under the lock, so changes another process finished earlier are kept.
    const std::optional<std::string> before = ReadText();
    StoreContents all = before ? ParseStore(*before) : StoreContents{};
    // Damage implies that a text was read, so before has a value here. The copy takes the raw
    // bytes and must precede the rewrite, which drops what the parser did not keep.
    if (all.Damaged()) ReplaceFile(DamagedCopyPath(), *before);
    StoreKey& target = all.Keys[key];
    // Clears this key alone; damaged lines of other keys and stray lines are written back.
    target.ClearDamage();
    edit(target);
    ReplaceFile(FilePath(), SerializeStore(all));
}

void FileStore::ReplaceFile(const std::string& path, const std::string& text) const {
    std::string temp = folder_ + "/" + kTempPrefix + std::to_string(::getpid());
    // O_EXCL refuses an existing entry of that name. UpdateKey may call this twice in a row with
    // the same temporary name, which works because the first rename has moved it away.
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) throw StoreError("cannot create " + temp + ": " + ErrnoText(errno));
    try {
        WriteAll(out.Get(), text, temp);
        // Flushing before the rename keeps the final name from pointing at data that has not
        // reached the disk.
        if (::fsync(out.Get()) != 0) throw StoreError("cannot flush " + temp + ": " + ErrnoText(errno));
        ::close(out.Release());
        // rename replaces a symlink at path itself, never what it points to.
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw StoreError("cannot replace " + path + ": " + ErrnoText(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    Fd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Makes the rename itself durable. A failure is ignored because the new file is already in
    // place.
    if (dir.Get() >= 0) ::fsync(dir.Get());
}

}  // namespace qs
