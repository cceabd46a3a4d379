// The parent side of metafile decoding against scripted helpers: a hanging, greedy, crashing or
// babbling child fails the picture within the limits, and a well-behaved one hands back pixels.
#include "display/MetafileDecoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "TestFiles.h"

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

class MetafileDecoderTest : public ::testing::Test {
protected:
    // A helper program: a shell script that ignores the switch it is started with.
    std::string Helper(const std::string& body) {
        const std::string path = dir_.File("helper" + std::to_string(++helpers_));
        const std::string text = "#!/bin/sh\n" + body + "\n";
        test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        ::chmod(path.c_str(), 0700);
        return path;
    }
    std::string Picture() {
        test::WriteFileBytes(dir_.File("p.wmf"), test::PatternBytes(100));
        return dir_.File("p.wmf");
    }
    // The message of the PictureError the decode throws (empty when it does not).
    std::string Failure(const std::string& helper, ChildLimits limits = {}) {
        MetafileDecoder decoder(helper, limits);
        try {
            decoder.Decode(Picture(), PictureFormat::Metafile, {});
        } catch (const PictureError& e) {
            return e.what();
        }
        return {};
    }

    test::TempDir dir_;
    int helpers_ = 0;
};

// 1 x 1 natural size, then one red pixel, after reading the request (100 bytes + 8 header + 8 size).
constexpr const char* kOnePixel =
    "head -c 108 >/dev/null; printf '\\000\\000\\000\\000\\001\\000\\000\\000\\001\\000\\000\\000';"
    "head -c 8 >/dev/null; printf '\\000\\000\\000\\000\\000\\000\\377\\377'";

TEST_F(MetafileDecoderTest, AWellBehavedChildHandsBackPixels) {
    MetafileDecoder decoder(Helper(kOnePixel));
    const DecodedPicture p = decoder.Decode(Picture(), PictureFormat::Metafile, {});
    EXPECT_EQ(p.Natural.Width, 1);
    ASSERT_EQ(p.Pixels.Width(), 1);
    EXPECT_EQ(p.Pixels.Pixel(0, 0), 0xFFFF0000u);
}

TEST_F(MetafileDecoderTest, MisbehavingChildrenFailThePictureWithTheReason) {
    const ChildLimits tight{int64_t{256} << 20, std::chrono::milliseconds(1500)};
    struct Case {
        const char* Script;
        const char* Reason;
    };
    const Case cases[] = {
        {"exec sleep 30", "time limit"},
        {"head -c 108 >/dev/null; while :; do :; done", "time limit"},
        {"kill -SEGV $$", "signal 11"},
        {"exit 3", "status 3"},
        {"head -c 108 >/dev/null; printf 'nonsense'", "nonsense"},
        {"head -c 108 >/dev/null; printf '\\001\\000\\000\\000\\005\\000\\000\\000oops!'", "oops!"},
        // Asks for a 2 GB string: the memory limit stops it.
        {"head -c 108 >/dev/null; x=$(head -c 2000000000 /dev/zero | tr '\\000' a); echo ${#x}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        const auto start = Clock::now();
        const std::string failure = Failure(Helper(c.Script), tight);
        EXPECT_FALSE(failure.empty());
        EXPECT_NE(failure.find(c.Reason), std::string::npos) << failure;
        EXPECT_NE(failure.find("p.wmf"), std::string::npos) << failure;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));  // generous: a stuck child would take 30 s
    }
}

TEST_F(MetafileDecoderTest, ANaturalSizeBeyondTheLimitIsRefused) {
    const std::string failure = Failure(Helper(
        "head -c 108 >/dev/null; printf '\\000\\000\\000\\000\\377\\377\\000\\000\\377\\377\\000\\000'; sleep 5"));
    EXPECT_NE(failure.find("too large"), std::string::npos) << failure;
}

TEST_F(MetafileDecoderTest, WithoutHelperMetafilesCannotBeRead) {
    EXPECT_NE(Failure("").find("no metafile decoder"), std::string::npos);
    EXPECT_NE(Failure("relative/helper").find("cannot start"), std::string::npos);
}

}  // namespace
}  // namespace qs
