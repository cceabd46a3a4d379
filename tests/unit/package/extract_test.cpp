#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "TestFiles.h"
#include "package/Extract.h"
#include "package/PackageBuilder.h"

namespace qs {
namespace {

using test::TempDir;

// A source file with the given bytes after a prefix, as an item sits inside a show.
struct Source {
    TempDir dir;
    std::string path = dir.File("source");
    int64_t offset = 0;

    Source(const std::vector<uint8_t>& item, size_t prefix = 1000, size_t suffix = 300) {
        auto bytes = test::NoiseBytes(prefix, 11);
        offset = static_cast<int64_t>(bytes.size());
        bytes.insert(bytes.end(), item.begin(), item.end());
        const auto tail = test::NoiseBytes(suffix, 12);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        test::WriteFileBytes(path, bytes);
    }
};

TEST(Extract, StoredItemOfThreeBlocksIsCopiedExactly) {
    const auto item = test::NoiseBytes(1048577);
    Source src(item);
    const std::string dest = src.dir.File("SSIMG.bin");
    const ExtractResult r = ExtractItem(src.path, dest, false, 1048577, 0, src.offset);
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Written, 1048577);
    EXPECT_EQ(test::ReadFileBytes(dest), item);
}

TEST(Extract, StoredItemOfZeroBytesGivesAnEmptyFile) {
    Source src(test::NoiseBytes(10));
    const std::string dest = src.dir.File("empty");
    EXPECT_TRUE(ExtractItem(src.path, dest, false, 0, 0, src.offset).Ok);
    EXPECT_TRUE(test::ReadFileBytes(dest).empty());
}

TEST(Extract, StoredItemRunningPastTheEndKeepsWholeBlocks) {
    Source src(test::NoiseBytes(600000), 0, 0);
    const std::string dest = src.dir.File("partial");
    const ExtractResult r = ExtractItem(src.path, dest, false, 2000000, 0, 0);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(int64_t(test::ReadFileBytes(dest).size()), kExtractBlockSize);
}

TEST(Extract, CompressedItemInflates) {
    const auto item = test::PatternBytes(3 * kExtractBlockSize + 17);  // several output blocks
    const auto packed = ZlibCompress(item);
    Source src(packed);
    const std::string dest = src.dir.File("SSIMG.txt");
    const ExtractResult r = ExtractItem(src.path, dest, true, int64_t(item.size()), int64_t(packed.size()), src.offset);
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(test::ReadFileBytes(dest), item);
}

TEST(Extract, PackedLargerThanUnpackedInflates) {
    const auto item = test::NoiseBytes(70000);
    const auto packed = ZlibCompress(item);
    ASSERT_GT(packed.size(), item.size());
    Source src(packed);
    const std::string dest = src.dir.File("noise");
    EXPECT_TRUE(ExtractItem(src.path, dest, true, int64_t(item.size()), int64_t(packed.size()), src.offset).Ok);
    EXPECT_EQ(test::ReadFileBytes(dest), item);
}

TEST(Extract, DamagedStreamLeavesAShorterFile) {
    // Half noise, half text: Huffman-coded blocks, where damage turns into an invalid code.
    auto item = test::NoiseBytes(200000);
    const auto text = test::PatternBytes(200000);
    item.insert(item.end(), text.begin(), text.end());
    auto packed = ZlibCompress(item);
    for (size_t i = packed.size() - 200; i < packed.size() - 100; ++i) packed[i] ^= 0x5A;
    Source src(packed);
    const std::string dest = src.dir.File("damaged");
    const ExtractResult r = ExtractItem(src.path, dest, true, int64_t(item.size()), int64_t(packed.size()), src.offset);
    EXPECT_FALSE(r.Ok);
    const auto got = test::ReadFileBytes(dest);
    EXPECT_LT(got.size(), item.size());
    EXPECT_EQ(int64_t(got.size()), r.Written);
    // Whatever came out before the damage is the item's true beginning.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::min<size_t>(got.size(), 200000), item.begin()));
    // The player's form is silent and leaves the same file.
    ExtractToFile(src.path, dest, true, int64_t(item.size()), int64_t(packed.size()), src.offset);
    EXPECT_EQ(test::ReadFileBytes(dest).size(), got.size());
}

TEST(Extract, TruncatedStreamStopsWhereTheDataEnds) {
    const auto item = test::PatternBytes(100000);
    auto packed = ZlibCompress(item);
    packed.resize(packed.size() / 2);
    Source src(packed, 10, 0);
    const ExtractResult r =
        ExtractItem(src.path, src.dir.File("cut"), true, int64_t(item.size()), int64_t(packed.size()), src.offset);
    EXPECT_FALSE(r.Ok);
    EXPECT_LT(r.Written, int64_t(item.size()));
}

TEST(Extract, InflationStopsAtTheUnpackedSize) {
    const auto item = test::PatternBytes(50000);
    const auto packed = ZlibCompress(item);
    Source src(packed);
    const std::string dest = src.dir.File("capped");
    EXPECT_TRUE(ExtractItem(src.path, dest, true, 1000, int64_t(packed.size()), src.offset).Ok);
    EXPECT_EQ(test::ReadFileBytes(dest), std::vector<uint8_t>(item.begin(), item.begin() + 1000));
}

TEST(Extract, SecondCallReplacesTheFile) {
    Source src(test::NoiseBytes(5000));
    const std::string dest = src.dir.File("SSSND.mp3");
    ExtractToFile(src.path, dest, false, 5000, 0, src.offset);
    ExtractToFile(src.path, dest, false, 10, 0, src.offset);
    EXPECT_EQ(test::ReadFileBytes(dest).size(), 10u);
}

TEST(Extract, DoesNotFollowASymlinkAtTheDestination) {
    Source src(test::NoiseBytes(100));
    const std::string victim = src.dir.File("victim");
    test::WriteFileBytes(victim, {1, 2, 3});
    const std::string dest = src.dir.File("SSIMG.jpg");
    ASSERT_EQ(::symlink(victim.c_str(), dest.c_str()), 0);
    ExtractToFile(src.path, dest, false, 100, 0, src.offset);
    EXPECT_EQ(test::ReadFileBytes(victim), (std::vector<uint8_t>{1, 2, 3}));
    struct stat st {};
    ASSERT_EQ(::lstat(dest.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test::ReadFileBytes(dest).size(), 100u);
}

TEST(Extract, DoesNotWriteThroughAHardLink) {
    Source src(test::NoiseBytes(100));
    const std::string other = src.dir.File("other");
    test::WriteFileBytes(other, {9, 9});
    const std::string dest = src.dir.File("SSBG.png");
    ASSERT_EQ(::link(other.c_str(), dest.c_str()), 0);
    ExtractToFile(src.path, dest, false, 100, 0, src.offset);
    EXPECT_EQ(test::ReadFileBytes(other), (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(test::ReadFileBytes(dest).size(), 100u);
}

TEST(Extract, LeavesAFolderOrAFifoAtTheDestinationAlone) {
    Source src(test::NoiseBytes(100));
    const std::string folder = src.dir.File("folder");
    const std::string fifo = src.dir.File("fifo");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& dest : {folder, fifo}) {
        EXPECT_FALSE(ExtractItem(src.path, dest, false, 100, 0, src.offset).Ok) << dest;
        struct stat st {};
        ASSERT_EQ(::lstat(dest.c_str(), &st), 0) << dest;
        EXPECT_FALSE(S_ISREG(st.st_mode)) << dest;
    }
}

TEST(Extract, MissingSourceCreatesNothing) {
    TempDir dir;
    const std::string dest = dir.File("x");
    EXPECT_FALSE(ExtractItem(dir.File("missing"), dest, false, 10, 0, 0).Ok);
    EXPECT_NE(::access(dest.c_str(), F_OK), 0);
}

// A large item of zeros at offset 0 of its own file: stored (a sparse file, nothing to write
// first) or as the zlib stream of those zeros (a few hundred KB, made without holding the item).
struct LargeItem {
    TempDir dir;
    std::string path = dir.File("large-source");
    int64_t unpacked = 0, packed = 0;
    bool compressed = false;

    LargeItem(int64_t size, bool zlib) : unpacked(size), compressed(zlib) {
        if (!zlib) {
            test::WriteFileBytes(path, {});
            if (::truncate(path.c_str(), size) != 0) throw std::runtime_error("truncate failed");
            packed = 0;
            return;
        }
        z_stream z{};
        if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("deflateInit failed");
        const std::vector<uint8_t> zeros(1 << 20, 0);
        std::vector<uint8_t> out, chunk(1 << 16);
        for (int64_t left = size; left >= 0;) {
            const auto n = static_cast<uInt>(std::min<int64_t>(left, zeros.size()));
            left -= n;
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = n;
            const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = chunk.data();
                z.avail_out = static_cast<uInt>(chunk.size());
                deflate(&z, flush);
                out.insert(out.end(), chunk.data(), z.next_out);
            } while (z.avail_out == 0);
            if (flush == Z_FINISH) break;
        }
        deflateEnd(&z);
        packed = static_cast<int64_t>(out.size());
        test::WriteFileBytes(path, out);
    }

    ExtractResult Extract(const std::string& dest, const std::atomic<bool>* cancel) const {
        return ExtractItem(path, dest, compressed, unpacked, packed, 0, cancel);
    }
};

int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Stopping asked for before the first block: nothing is written, and the result says why.
TEST(Extract, CancelledBeforeTheStartWritesNothing) {
    for (const bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "compressed" : "stored");
        const LargeItem item(8 * kExtractBlockSize, zlib);
        const std::string dest = item.dir.File("SSIMG.avi");
        const std::atomic<bool> cancel{true};
        const ExtractResult r = item.Extract(dest, &cancel);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Cancelled);
        EXPECT_EQ(r.Written, 0);
        EXPECT_EQ(FileSize(dest), 0);
    }
}

// Extracts the item on a thread, asks it to stop once its first block is in the file, and checks
// that at most one more block reached the file after the asking.
void ExpectStopWithinABlock(const LargeItem& item, const std::atomic<bool>* cancel, const std::function<void()>& ask) {
    const std::string dest = item.dir.File("SSIMG.avi");
    std::atomic<bool> done{false};
    ExtractResult r;
    std::thread worker([&] {
        r = item.Extract(dest, cancel);
        done.store(true);
    });
    while (!done.load() && FileSize(dest) < kExtractBlockSize) std::this_thread::yield();
    ask();
    // At least what had been written when the stop was asked for.
    const int64_t writtenWhenAsked = FileSize(dest);
    worker.join();
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Error, "cancelled");
    EXPECT_EQ(FileSize(dest), r.Written);
    EXPECT_LE(r.Written - writtenWhenAsked, kExtractBlockSize) << "written after the stop was asked for";
    EXPECT_LT(r.Written, item.unpacked);
}

// A caller waiting for a 512 MB item (a large video) is released within one block of asking,
// not at the end of the item: once the flag is set, at most one more block reaches the file.
TEST(Extract, CancelDuringALargeItemStopsWithinABlock) {
    constexpr int64_t kSize = int64_t{512} << 20;
    for (const bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "compressed" : "stored");
        const LargeItem item(kSize, zlib);
        std::atomic<bool> cancel{false};
        ExpectStopWithinABlock(item, &cancel, [&cancel] { cancel.store(true); });
    }
}

// A termination signal stops every extraction, also one that has no flag of its own (an item the
// user-interface thread extracts itself), and every later one. The stop is for good, so it is
// asked for in a child process; the child's failures are printed and make it exit with 1.
TEST(ExtractDeathTest, StopAllExtractionsStopsExtractionsWithoutAFlag) {
    constexpr int64_t kSize = int64_t{64} << 20;
    const LargeItem stored(kSize, false), compressed(kSize, true);
    EXPECT_EXIT(
        {
            ExpectStopWithinABlock(stored, nullptr, [] { StopAllExtractions(); });
            EXPECT_TRUE(ExtractionsStopped());
            const ExtractResult later = compressed.Extract(compressed.dir.File("later"), nullptr);
            EXPECT_TRUE(later.Cancelled);
            EXPECT_EQ(later.Written, 0);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(ExtractionsStopped()) << "the stop reached the test process";
}

// The whole road: build a show, read it, extract every kind of item and section.
TEST(Extract, EveryItemOfABuiltShowComesBackExactly) {
    TempDir dir;
    PackageBuilder builder;
    const auto picture = test::SolidBmp(16, 8, 0x336699);
    const auto clip = test::NoiseBytes(3000);
    const auto mask = test::PatternBytes(900);
    const auto sound = test::NoiseBytes(400);
    const auto melody = test::PatternBytes(7000);
    const auto back = test::SolidBmp(4, 4, 0xFF0000);
    const auto preview = test::SolidBmp(2, 2, 0x00FF00);
    ItemEntry entry;
    entry.Extension = ".bmp";
    builder.AddImage(entry, picture);
    entry.Extension = ".avi";
    builder.AddImage(entry, clip, Compression::Never);
    builder.AddMask(0, mask);
    builder.AddSound(".wav", sound);
    builder.AddMelody(".mid", melody);
    builder.SetSection(Section::BackPicture, back, ".bmp");
    builder.SetSection(Section::PreviewPicture, preview);
    test::WriteFileBytes(dir.File("player"), test::NoiseBytes(2048));
    builder.WriteShow(dir.File("show"), dir.File("player"));

    auto p = ReadPackage(dir.File("show"));
    ASSERT_TRUE(p) << p.error().Message();
    const std::string show = dir.File("show");
    auto extracted = [&](const DataLocation& at) {
        const std::string dest = dir.File("out");
        ExtractToFile(show, dest, at);
        return test::ReadFileBytes(dest);
    };
    EXPECT_EQ(extracted(LocateImage(*p, p->Images[0])), picture);
    EXPECT_EQ(extracted(LocateImage(*p, p->Images[1])), clip);
    EXPECT_EQ(extracted(LocateMask(*p, p->Masks[0])), mask);
    EXPECT_EQ(extracted(LocateSound(*p, p->Sounds[0])), sound);
    EXPECT_EQ(extracted(LocateMelody(*p, p->Melodies[0])), melody);
    EXPECT_EQ(extracted(LocateSection(*p, Section::BackPicture)), back);
    EXPECT_EQ(extracted(LocateSection(*p, Section::PreviewPicture)), preview);
}

}  // namespace
}  // namespace qs
