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

namespace qs {

namespace {

constexpr const char* kHeaderLine = "lumoquill-store 1";
constexpr const char* kFileName = "user.store";
constexpr const char* kLockName = "user.store.lock";
constexpr const char* kTempPrefix = "user.store.tmp.";
// Far above any real store; keeps a hostile file from exhausting memory.
constexpr off_t kMaxFileSize = off_t{512} << 20;

std::string ErrnoText(int err) { return std::strerror(err); }

// Closes a descriptor on every path out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void AppendQuoted(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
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

// Reads one line of the file and its words; strict, so damage is found rather than skipped.
class LineParser {
public:
    LineParser(const std::string& line, int lineNo) : line_(line), lineNo_(lineNo) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw StoreError("damaged store file, line " + std::to_string(lineNo_) + ": " + what);
    }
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
                text += static_cast<char>(HexDigit(line_[pos_]) * 16 + HexDigit(line_[pos_ + 1]));
                pos_ += 2;
            } else {
                Fail("bad escape");
            }
        }
    }
    uint32_t Number() {
        std::string word = Word();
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

    const std::string& line_;
    int lineNo_;
    size_t pos_ = 0;
};

void CheckOwnFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        throw StoreError("cannot use the settings folder " + folder + ": " + ErrnoText(errno));
    if (S_ISLNK(st.st_mode)) throw StoreError("the settings folder " + folder + " is a symlink; refused");
    if (!S_ISDIR(st.st_mode)) throw StoreError("the settings folder " + folder + " is not a folder");
    if (st.st_uid != ::geteuid())
        throw StoreError("the settings folder " + folder + " belongs to another user; refused");
}

void MakeFolders(const std::string& folder) {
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
        if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) == 0)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

const char* StoreValueTypeName(StoreValueType type) {
    return type == StoreValueType::Dword ? "REG_DWORD" : "REG_SZ";
}

const StoreValue* StoreKey::Find(const std::string& name) const {
    for (const auto& [n, v] : values_)
        if (n == name) return &v;
    return nullptr;
}

void StoreKey::Set(const std::string& name, StoreValue value) {
    for (auto& [n, v] : values_) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(name, std::move(value));
}

bool StoreKey::Erase(const std::string& name) {
    auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& p) { return p.first == name; });
    if (it == values_.end()) return false;
    values_.erase(it);
    return true;
}

std::string SerializeStore(const StoreContents& contents) {
    std::string out = kHeaderLine;
    out += '\n';
    for (const auto& [key, values] : contents) {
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
    }
    out += "end\n";
    return out;
}

StoreContents ParseStore(const std::string& text) {
    StoreContents contents;
    StoreKey* current = nullptr;
    bool ended = false;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        ++lineNo;
        if (nl == std::string::npos) LineParser("", lineNo).Fail("line without its line break");
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        LineParser p(line, lineNo);
        if (ended) p.Fail("text after the end line");
        if (lineNo == 1) {
            if (line != kHeaderLine) p.Fail("not a lumoquill store file");
            continue;
        }
        std::string word = p.Word();
        if (word == "end") {
            p.End();
            ended = true;
        } else if (word == "key") {
            p.Space();
            std::string key = p.Quoted();
            p.End();
            auto [it, inserted] = contents.try_emplace(key);
            if (!inserted) p.Fail("key listed twice");
            current = &it->second;
        } else if (word == "dword" || word == "sz") {
            if (!current) p.Fail("value before any key");
            p.Space();
            std::string name = p.Quoted();
            p.Space();
            StoreValue value = word == "dword" ? StoreValue::FromDword(p.Number()) : StoreValue::FromSz(p.Quoted());
            p.End();
            if (current->Find(name)) p.Fail("value listed twice");
            current->Set(name, std::move(value));
        } else {
            p.Fail("unknown entry '" + word + "'");
        }
    }
    if (lineNo == 0) throw StoreError("damaged store file: empty");
    if (!ended) throw StoreError("damaged store file: cut off after line " + std::to_string(lineNo));
    return contents;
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
    if (folder_.empty()) throw StoreError("no settings folder");
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) != 0 && errno == ENOENT) return {};
    CheckOwnFolder(folder_);
    std::string path = FilePath();
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return {};
        if (errno == ELOOP) throw StoreError("the settings file " + path + " is a symlink; refused");
        throw StoreError("cannot read " + path + ": " + ErrnoText(errno));
    }
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw StoreError("the settings file " + path + " is not a regular file");
    if (st.st_size > kMaxFileSize) throw StoreError("the settings file " + path + " is too large");
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::read(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw StoreError("cannot read " + path + ": " + ErrnoText(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    text.resize(done);
    try {
        return ParseStore(text);
    } catch (const StoreError& e) {
        throw StoreError(path + ": " + e.what());
    }
}

std::optional<StoreKey> FileStore::ReadKey(const std::string& key) const {
    StoreContents all = ReadAll();
    auto it = all.find(key);
    if (it == all.end()) return std::nullopt;
    return it->second;
}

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

    StoreContents all = ReadAll();
    edit(all[key]);
    std::string text = SerializeStore(all);

    std::string path = FilePath();
    std::string temp = folder_ + "/" + kTempPrefix + std::to_string(::getpid());
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) throw StoreError("cannot create " + temp + ": " + ErrnoText(errno));
    try {
        WriteAll(out.Get(), text, temp);
        if (::fsync(out.Get()) != 0) throw StoreError("cannot flush " + temp + ": " + ErrnoText(errno));
        ::close(out.Release());
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw StoreError("cannot replace " + path + ": " + ErrnoText(errno));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    Fd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
}

}  // namespace qs
