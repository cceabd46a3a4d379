// Video through the real libmpv software renderer into a target of our own: frames come at the
// target's size (scaled), opaque, on this thread, about as many as the clip has (paced by the clip,
// not by how fast they can be drawn), and none once the target is taken away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QThread>
#include <clocale>
#include <set>
#include <string>
#include <vector>

#include "EnvGuard.h"
#include "Pump.h"
#include "RunProcess.h"
#include "TestFiles.h"
#include "platform/MpvMediaPlayer.h"

namespace qs {
namespace {

class RecordingTarget : public VideoTarget {
public:
    RecordingTarget(int w, int h) : width(w), height(h) {}
    int Width() const override { return width; }
    int Height() const override { return height; }
    void PutFrame(const Bitmap32& frame) override {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        EXPECT_EQ(frame.Width(), width);
        EXPECT_EQ(frame.Height(), height);
        bool opaque = true;
        for (int y = 0; y < frame.Height(); y += 7)
            for (int x = 0; x < frame.Width(); x += 7) opaque &= (frame.Pixel(x, y) >> 24) == 0xFF;
        EXPECT_TRUE(opaque);
        ++frames;
        distinct.insert(std::vector<uint32_t>(frame.Bits(), frame.Bits() + frame.Width() * frame.Height()));
    }
    int width, height;
    int frames = 0;
    std::set<std::vector<uint32_t>> distinct;
};

TEST(MpvVideoFrames, AClipPlaysIntoTheTargetAtItsSizeAndPace) {
    test::TempDir dir;
    test::EnvGuard runtime("XDG_RUNTIME_DIR", dir.Path());
    ::chmod(dir.Path().c_str(), 0700);
    // 1.6 s at 10 frames a second: 16 frames.
    const std::string clip = dir.File("clip.avi");
    const test::ProcessResult made =
        test::RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1.6",
                          "-c:v", "mpeg4", "-q:v", "3", "-y", clip});
    ASSERT_EQ(made.status, 0) << made.err;

    MpvMediaPlayer player{MpvPlayerOptions{"null", true}};
    std::vector<NotifyValue> notes;
    player.SetOnNotify([&notes](NotifyValue v) { notes.push_back(v); });
    player.SetFileName(clip);
    player.Open();
    EXPECT_EQ(player.NaturalVideoRect(), (Rect{0, 0, 160, 120}));
    RecordingTarget target(250, 90);  // another size and shape: mpv scales to it
    player.SetDisplay(&target);
    player.Play();
    ASSERT_TRUE(test::PumpUntil([&notes] { return !notes.empty(); }, 15000));
    EXPECT_EQ(notes, std::vector<NotifyValue>{NotifyValue::Successful});
    // Each frame when it is due: not hundreds, and the pattern moved from frame to frame.
    EXPECT_GE(target.frames, 8);
    EXPECT_LE(target.frames, 24);
    EXPECT_GE(target.distinct.size(), 8u);

    // Without a target nothing is drawn, and the clip still plays to its end.
    const int before = target.frames;
    notes.clear();
    player.SetDisplay(nullptr);
    player.Rewind();
    player.Play();
    ASSERT_TRUE(test::PumpUntil([&notes] { return !notes.empty(); }, 15000));
    EXPECT_EQ(notes, std::vector<NotifyValue>{NotifyValue::Successful});
    EXPECT_EQ(target.frames, before);
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv refuses any other numeric locale
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
