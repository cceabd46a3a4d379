// Package media open as plain local files and nothing more: a melody or video whose bytes are a
// playlist, an EDL, a CUE sheet, an HLS or SDP description or an archive fails at once with a clear
// error, reaches no network address (a listener on 127.0.0.1 stands where it points) and opens no
// other file that it names.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <clocale>
#include <functional>
#include <ostream>
#include <string>

#include "EnvGuard.h"
#include "LoopbackListener.h"
#include "Pump.h"
#include "TestAudio.h"
#include "TestFiles.h"
#include "platform/MpvMediaPlayer.h"

namespace qs {
namespace {

// A UDP port nobody uses right now, for an SDP description (which would bind it and wait for data).
int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A zip archive holding one stored (uncompressed) file.
std::vector<uint8_t> StoredZip(const std::string& name, const std::vector<uint8_t>& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t value, int bytes) { test::PutLe(out, value, bytes); };
    auto header = [&](uint32_t signature, bool central) {
        put(signature, 4);
        if (central) put(20, 2);  // made by
        put(20, 2);               // version needed
        put(0, 2), put(0, 2);     // flags, method: stored
        put(0, 2), put(0x21, 2);  // time, date
        put(crc, 4), put(static_cast<uint32_t>(data.size()), 4), put(static_cast<uint32_t>(data.size()), 4);
        put(static_cast<uint32_t>(name.size()), 2), put(0, 2);  // name length, extra length
        if (central) put(0, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4);  // comment, disk, attrs, offset
        out.insert(out.end(), name.begin(), name.end());
    };
    header(0x04034b50, false);
    out.insert(out.end(), data.begin(), data.end());
    const auto centralStart = static_cast<uint32_t>(out.size());
    header(0x02014b50, true);
    const auto centralSize = static_cast<uint32_t>(out.size()) - centralStart;
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2);
    put(centralSize, 4), put(centralStart, 4), put(0, 2);
    return out;
}

struct ReferenceCase {
    const char* name;  // the item's file name: the extension of a playable format
    // The file's bytes; `url` is the listener's address, `dir` the folder the file is in.
    std::function<std::string(const std::string& url, const test::TempDir& dir)> bytes;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

const ReferenceCase kCases[] = {
    {"edl.mp3", [](const std::string& url, const test::TempDir&) { return "# mpv EDL v0\n" + url + "\n"; }},
    // An EDL naming a local file beside the show: it is not opened either.
    {"edl_local.mp3",
     [](const std::string&, const test::TempDir& dir) { return "# mpv EDL v0\n" + dir.File("tone.wav") + "\n"; }},
    {"m3u.wma", [](const std::string& url, const test::TempDir&) { return "#EXTM3U\n#EXTINF:1,a\n" + url + "\n"; }},
    {"pls.wav",
     [](const std::string& url, const test::TempDir&) {
         return "[playlist]\nFile1=" + url + "\nNumberOfEntries=1\nVersion=2\n";
     }},
    {"hls.mp3",
     [](const std::string& url, const test::TempDir&) {
         return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + url + "\n#EXT-X-ENDLIST\n";
     }},
    // A CUE sheet's FILE is looked for beside the sheet by its base name: tone.wav is there.
    {"cue.wav",
     [](const std::string& url, const test::TempDir&) {
         return "FILE \"" + url.substr(0, url.rfind('/') + 1) + "tone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
     }},
    // An archive is opened through libarchive and its files played in turn: here a playlist.
    {"zip.mp3",
     [](const std::string& url, const test::TempDir&) {
         const std::string list = "#EXTM3U\n" + url + "\n";
         const std::vector<uint8_t> zip = StoredZip("list.m3u", std::vector<uint8_t>(list.begin(), list.end()));
         return std::string(zip.begin(), zip.end());
     }},
    {"sdp.wma",
     [](const std::string&, const test::TempDir&) {
         const std::string port = std::to_string(FreeUdpPort());
         return "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=a\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " + port +
                " RTP/AVP 0\r\n";
     }},
};

class LocalOnlyTest : public ::testing::TestWithParam<ReferenceCase> {
protected:
    LocalOnlyTest() : runtime_("XDG_RUNTIME_DIR", dir_.Path()) { ::chmod(dir_.Path().c_str(), 0700); }

    // Opens path in a real player; whether Open raised. Fails the test when Open takes longer than
    // a local file can (the timeout that guards a hanging file system is 10 s).
    bool OpenRaises(const std::string& path) {
        player_.SetFileName(path);
        const auto start = std::chrono::steady_clock::now();
        bool raised = false;
        try {
            player_.Open();
        } catch (const MediaError& e) {
            raised = true;
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        test::PumpFor(300);  // a fetch started on mpv's threads would arrive meanwhile
        return raised;
    }

    test::TempDir dir_;
    test::EnvGuard runtime_;
    test::LoopbackListener listener_{std::chrono::seconds(30)};
    MpvMediaPlayer player_{MpvPlayerOptions{"null", true}};
};

TEST_P(LocalOnlyTest, AReferenceFileFailsAtOnceAndReachesNothing) {
    test::WriteSineWav(dir_.File("tone.wav"), 440, 0.5);
    const std::string path = dir_.File(GetParam().name);
    const std::string bytes = GetParam().bytes(listener_.Url("tone.wav"), dir_);
    test::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(OpenRaises(path));
    EXPECT_EQ(listener_.Connections(), 0);
    // The player is not left broken: a plain file plays after the refusal.
    player_.SetFileName(dir_.File("tone.wav"));
    EXPECT_NO_THROW(player_.Open());
}

INSTANTIATE_TEST_SUITE_P(References, LocalOnlyTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    n[n.find('.')] = '_';
    return n;
});

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv refuses any other numeric locale
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
