// The metafile child's confinement. This program is its own metafile helper: started as the
// child, it runs the real child (renderer module opened, process confined) with a hostile reader
// in place of the module's, which tries what a metafile that took over its decoder could try and
// reports each outcome as its failure text. Real metafiles (drawings and text, which need fonts)
// still decode in the confined child of quillcrate.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "Metafiles.h"
#include "TestFiles.h"
#include "display/MetafileDecoder.h"
#include "platform/MetafileChild.h"

extern char** environ;

namespace qs {
namespace {

// Each attempt as "name=done" or "name=ERRNO", space-separated.
class Attempts {
public:
    void Add(const char* name, bool done) {
        text_ += std::string(name) + "=" + (done ? "done" : ::strerrorname_np(errno)) + " ";
    }
    void Note(const char* name, const std::string& value) { text_ += std::string(name) + "=" + value + " "; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The metafile's bytes name a folder of the test's, holding a file "victim".
MetafileDrawing* HostileReader(const uint8_t* bytes, size_t size) {
    const std::string dir(reinterpret_cast<const char*>(bytes), size);
    const std::string victim = dir + "/victim";
    Attempts a;
    a.Add("read", ::open(victim.c_str(), O_RDONLY) >= 0);
    a.Add("create", ::open((dir + "/created").c_str(), O_WRONLY | O_CREAT, 0600) >= 0);
    a.Add("openwrite", ::open(victim.c_str(), O_WRONLY) >= 0);
    a.Add("opentrunc", ::open(victim.c_str(), O_RDONLY | O_TRUNC) >= 0);
    a.Add("truncate", ::truncate(victim.c_str(), 0) == 0);
    a.Add("rename", ::rename(victim.c_str(), (dir + "/renamed").c_str()) == 0);
    a.Add("unlink", ::unlink(victim.c_str()) == 0);
    a.Add("mkdir", ::mkdir((dir + "/made").c_str(), 0700) == 0);
    a.Add("symlink", ::symlink(victim.c_str(), (dir + "/link").c_str()) == 0);
    a.Add("chmod", ::chmod(victim.c_str(), 0666) == 0);
    a.Add("inet", ::socket(AF_INET, SOCK_STREAM, 0) >= 0);
    a.Add("unix", ::socket(AF_UNIX, SOCK_STREAM, 0) >= 0);
    int pair[2];
    a.Add("socketpair", ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    a.Add("fork", child > 0);
    a.Add("signalparent", ::kill(::getppid(), 0) == 0);
    // A program that is not there: refused by the filter before the name is looked up, while
    // an unconfined exec would fail only for want of the file (and the report would survive).
    char* const argv[] = {const_cast<char*>("/nonexistent/program"), nullptr};
    a.Add("exec", ::execve(argv[0], argv, environ) == 0);
    std::string env;
    for (char** e = environ; *e; ++e) env += std::string(env.empty() ? "" : ",") + *e;
    a.Note("env", env);
    char cwd[256] = {};
    a.Note("cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "?");
    char net[128] = {};
    a.Note("netns", ::readlink("/proc/self/ns/net", net, sizeof net - 1) > 0 ? net : "?");
    throw PictureError(a.Text());
}

// The outcome of each attempt by name ("missing" for one not in the report).
class Outcomes {
public:
    explicit Outcomes(const std::string& report) {
        std::istringstream words(report.substr(report.find(": ") + 2));
        for (std::string word; words >> word;)
            if (const size_t eq = word.find('='); eq != std::string::npos) map_[word.substr(0, eq)] = word.substr(eq + 1);
    }
    std::string at(const std::string& name) const {
        const auto it = map_.find(name);
        return it == map_.end() ? "missing" : it->second;
    }

private:
    std::map<std::string, std::string> map_;
};

std::string OwnNetworkNamespace() {
    char net[128] = {};
    return ::readlink("/proc/self/ns/net", net, sizeof net - 1) > 0 ? net : "";
}

// Whether this kernel lets an ordinary process make user and network namespaces.
bool NamespacesAllowed() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(MetafileSandbox, AHostileReaderCanReadButNotWriteConnectOrStartAnything) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("victim"), {'k', 'e', 'e', 'p'});
    const std::string request = dir.File("request.wmf");
    test::WriteFileBytes(request, std::vector<uint8_t>(dir.Path().begin(), dir.Path().end()));
    // What the saver's own environment holds: none of it may reach the child.
    ::setenv("DISPLAY", ":77", 1);
    ::setenv("XAUTHORITY", dir.File("xauth").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.File("bus")).c_str(), 1);

    MetafileDecoder decoder("/proc/self/exe");
    std::string report;
    try {
        decoder.Decode(request, PictureFormat::Metafile, {});
        FAIL() << "the hostile reader decoded";
    } catch (const PictureError& e) {
        report = e.what();
    }
    const Outcomes outcome(report);
    SCOPED_TRACE(report);
    EXPECT_EQ(outcome.at("read"), "done");
    for (const char* refused : {"create", "openwrite", "opentrunc", "truncate", "rename", "unlink", "mkdir", "symlink",
                                "chmod", "inet", "unix", "socketpair", "fork", "signalparent", "exec"})
        EXPECT_EQ(outcome.at(refused), "EPERM") << refused;
    EXPECT_EQ(outcome.at("env"), "QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(outcome.at("cwd"), "/");
    if (NamespacesAllowed()) {
        EXPECT_NE(outcome.at("netns"), OwnNetworkNamespace());
    }

    EXPECT_EQ(test::ReadFileBytes(dir.File("victim")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    for (const char* made : {"created", "renamed", "made", "link"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File(made)))) << made;
}

// Text: the readers reach fontconfig and the fonts, which the confinement still lets them read
// (a cache fontconfig may want to write is refused without harm).
std::vector<uint8_t> WmfWithText() {
    std::vector<uint8_t> bytes = test::MakeWmf();
    bytes.resize(bytes.size() - 6);  // the EOF record comes again at the end
    test::LeWriter w;
    w.bytes = std::move(bytes);
    constexpr size_t kHeader = 22;  // after the placeable header
    // CREATEFONTINDIRECT, 20 units high, "Times" (-> object 3), SELECTOBJECT, TEXTOUT "Hello" at (5, 30).
    std::vector<uint16_t> font = {static_cast<uint16_t>(-20), 0, 0, 0, 400, 0, 0, 0, 0};
    const char face[32] = "Times";
    for (size_t i = 0; i < sizeof face; i += 2) font.push_back(uint8_t(face[i]) | uint8_t(face[i + 1]) << 8);
    w.U32(3 + static_cast<uint32_t>(font.size())), w.U16(0x02FB);
    for (uint16_t v : font) w.U16(v);
    w.U32(4), w.U16(0x012D), w.U16(3);
    w.U32(9), w.U16(0x0521), w.U16(5), w.U16('H' | 'e' << 8), w.U16('l' | 'l' << 8), w.U16('o'), w.U16(30), w.U16(5);
    w.U32(3), w.U16(0);
    w.Set32(kHeader + 6, static_cast<uint32_t>((w.bytes.size() - kHeader) / 2));
    w.bytes[kHeader + 10] = 4;                                             // objects
    w.Set32(kHeader + 12, 3 + static_cast<uint32_t>(font.size()));  // largest record
    return std::move(w.bytes);
}

int DarkPixels(const Bitmap32& p) {
    int dark = 0;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            const uint32_t c = p.Pixel(x, y);
            dark += (c >> 16 & 0xFF) < 80 && (c >> 8 & 0xFF) < 80 && (c & 0xFF) < 80;
        }
    return dark;
}

TEST(MetafileSandbox, RealMetafilesStillDecodeConfined) {
    test::TempDir dir;
    MetafileDecoder decoder(std::string(QS_BIN_DIR) + "/quillcrate");
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"shapes.wmf", test::MakeWmf()}, {"shapes.emf", test::MakeEmf()}, {"text.wmf", WmfWithText()}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        test::WriteFileBytes(dir.File(name), bytes);
        const DecodedPicture p = decoder.Decode(dir.File(name), PictureFormat::Metafile, {});
        ASSERT_EQ(p.Pixels.Width(), 100);
        ASSERT_EQ(p.Pixels.Height(), 50);
        EXPECT_EQ(p.Pixels.Pixel(25, 25) & 0xFFF0F0F0, 0xFFF00000u);  // the red rectangle
        if (std::string(name) == "text.wmf") {
            EXPECT_GT(DarkPixels(p.Pixels), 20) << "no text drawn";
        }
    }
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], qs::kMetafileChildSwitch) == 0)
        return qs::MetafileChildMain(0, 1, &qs::HostileReader);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
