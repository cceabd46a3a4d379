// Ending a show while a 500 MB video is being inflated, ahead of its turn on the worker or at its
// turn on the user-interface thread: the extraction is given up within a block, so the saver
// closes at once instead of after the item.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "Player.h"
#include "TempLeftovers.h"
#include "display/Colors.h"
#include "package/PosixFile.h"
#include "package/TempFiles.h"
#include "show_support.h"

namespace qs {
namespace {

using namespace qs::e2e;
using test::Player;

constexpr int64_t kVideoBytes = int64_t{500} << 20;

// Which thread inflates the video when the signal comes.
enum class InflatedBy { Worker, UserInterface };

void PrintTo(InflatedBy by, std::ostream* os) { *os << (by == InflatedBy::Worker ? "the worker" : "the user-interface thread"); }

// A picture that stays a minute and a 500 MB "video" (zeros, one zlib stream of ~0.5 MB). Picture
// first: while it shows, the worker inflates the video into the temporary folder. Video first:
// nothing is prepared ahead of the first item, so the user-interface thread inflates it itself.
std::string LargeVideoShow(const test::TempDir& dir, InflatedBy by) {
    PackageBuilder b;
    b.Strings.Title = "Extraction E2E";
    b.Strings.DefaultEffects = std::string(1, '\x01');
    b.Header.DisplaySeconds = 60;
    b.Header.EffectSpeed = 10;
    b.Header.Mute = 1;
    b.Header.VideoSoundOff = 1;
    b.Header.DisableTwoMonitors = 1;
    b.Header.LogoTransparentColor = kNoColor;
    const auto addPicture = [&b] {
        ItemEntry picture;
        picture.Extension = ".jpg";
        b.AddImage(picture, SolidJpeg(320, 240, qRgb(30, 90, 200)));
    };
    if (by == InflatedBy::Worker) addPicture();
    const std::string zeros = dir.File("zeros.avi");
    test::WriteFileBytes(zeros, {});
    if (::truncate(zeros.c_str(), kVideoBytes) != 0) throw std::runtime_error("cannot make " + zeros);
    ItemEntry video;
    video.Extension = ".avi";
    b.AddImage(video, Payload::FromFile(zeros, Compression::Always));
    if (by == InflatedBy::UserInterface) addPicture();
    const std::string show = dir.File("large-video-show");
    b.WriteShow(show, std::string(QS_BIN_DIR) + "/quillsaver");
    return show;
}

int64_t SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// The item file is held open from its first bytes on, so its size can be read after the saver
// has closed and removed it: that size is where the extraction stopped.
class StopDuringExtraction : public ::testing::TestWithParam<InflatedBy> {};

TEST_P(StopDuringExtraction, SigtermWhileALargeVideoIsInflatedEndsTheShowAtOnce) {
    test::TempDir dir, config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    const std::string show = LargeVideoShow(dir, GetParam());
    const std::string itemFile = TempFilePath(TempName::Image, ".avi");
    ASSERT_FALSE(itemFile.empty());
    ::unlink(itemFile.c_str());

    Player player({show, "/s"});
    ASSERT_TRUE(player.Started());
    UniqueFd held;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (player.Running() && std::chrono::steady_clock::now() < giveUp) {
        held = UniqueFd(::open(itemFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (held.Valid() && SizeOf(held.Get()) > 0) break;
        held = UniqueFd();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(held.Valid()) << "the video was never extracted";
    const int64_t atSignal = SizeOf(held.Get());
    ASSERT_LT(atSignal, kVideoBytes) << "the extraction ended before the test saw it";

    const auto signalled = std::chrono::steady_clock::now();
    player.Terminate();
    ASSERT_TRUE(player.WaitForExit(60s));
    const double closeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    const int64_t atEnd = SizeOf(held.Get());
    std::printf("extracted %lld MB when signalled, %lld MB when closed; closed %.3f s after the signal\n",
                static_cast<long long>(atSignal >> 20), static_cast<long long>(atEnd >> 20), closeSeconds);
    ::testing::Test::RecordProperty("close_ms", static_cast<int>(closeSeconds * 1000));

    EXPECT_EQ(player.ExitStatus(), 0);
    EXPECT_LT(atEnd, kVideoBytes) << "the saver closed only after the whole item was extracted";
    EXPECT_LT(closeSeconds, 0.5) << "the saver took that long to close";
    EXPECT_THAT(test::LeftoverTempFiles(), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Threads, StopDuringExtraction,
                         ::testing::Values(InflatedBy::Worker, InflatedBy::UserInterface),
                         [](const ::testing::TestParamInfo<InflatedBy>& info) {
                             return info.param == InflatedBy::Worker ? "AheadOfItsTurnOnTheWorker"
                                                                     : "AtItsTurnOnTheUserInterfaceThread";
                         });

}  // namespace
}  // namespace qs
