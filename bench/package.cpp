// Package figures: extraction of a 200 MB stored item against cp, of a 50 MB compressed item
// against zlib-flate -uncompress, the time to read header, strings and tables of a package with
// 10 000 items, and the peak memory of a process extracting the 200 MB item.
// Usage: qs_bench_package [WORK_DIR]   (default: $TMPDIR or /tmp; about 1 GB is written there
// and removed at the end)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "package/Extract.h"
#include "package/Package.h"
#include "package/PackageBuilder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepeats = 3;

struct ChildRun {
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs a program to its end under /usr/bin/time, stdin/stdout optionally from/to files; wall time
// and peak resident memory. time is a small process, so its child's peak is the program's own
// (the peak of a process started straight from this big one would include ours).
ChildRun Run(const std::vector<std::string>& args, const std::string& in = {}, const std::string& out = {}) {
    char memFile[] = "/tmp/qs-bench-mem-XXXXXX";
    ::close(::mkstemp(memFile));
    std::vector<std::string> all{"/usr/bin/time", "-f", "%M", "-o", memFile};
    all.insert(all.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    long kb = 0;
    if (std::FILE* f = std::fopen(memFile, "r")) {
        if (std::fscanf(f, "%ld", &kb) != 1) kb = 0;
        std::fclose(f);
    }
    ::unlink(memFile);
    return {seconds, kb};
}

ChildRun Best(const std::function<ChildRun()>& run) {
    ChildRun best{1e9, 0};
    for (int i = 0; i < kRepeats; ++i) {
        const ChildRun r = run();
        best.seconds = std::min(best.seconds, r.seconds);
        best.maxRssKb = std::max(best.maxRssKb, r.maxRssKb);
    }
    return best;
}

// Writes size bytes of data that zlib shrinks to roughly a third (words with noise between).
void WriteData(const std::string& path, int64_t size, bool compressible) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<uint8_t> block(1 << 20);
    uint32_t x = 12345;
    for (int64_t done = 0; done < size;) {
        for (size_t i = 0; i < block.size(); ++i) {
            x = x * 1103515245 + 12345;
            block[i] = compressible && (x >> 28) < 12 ? static_cast<uint8_t>("slide show "[i % 11])
                                                       : static_cast<uint8_t>(x >> 16);
        }
        const size_t n = static_cast<size_t>(std::min<int64_t>(block.size(), size - done));
        std::fwrite(block.data(), 1, n, f);
        done += static_cast<int64_t>(n);
    }
    std::fclose(f);
}

std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Child mode: extract one item, so that its peak memory is the extraction's own.
int ExtractChild(char** argv) {
    qs::ExtractToFile(argv[2], argv[3], std::string(argv[4]) == "1", std::atoll(argv[5]), std::atoll(argv[6]),
                      std::atoll(argv[7]));
    return 0;
}

std::vector<std::string> ExtractArgs(const std::string& show, const std::string& dest, const qs::DataLocation& at) {
    return {Self(), "--extract-child", show, dest, at.Compressed ? "1" : "0", std::to_string(at.UnpackedSize),
            std::to_string(at.PackedSize), std::to_string(at.Offset)};
}

qs::Package Read(const std::string& show) {
    auto p = qs::ReadPackage(show);
    if (!p) {
        std::fprintf(stderr, "%s\n", p.error().Message().c_str());
        std::exit(1);
    }
    return *p;
}

// Writes `show` holding the file `item` as its only item and returns where the item's data lies.
qs::DataLocation OneItemShow(const std::string& show, const std::string& item, const char* extension,
                             qs::Compression compression) {
    qs::PackageBuilder builder;
    qs::ItemEntry entry;
    entry.Extension = extension;
    builder.AddImage(entry, qs::Payload::FromFile(item, compression));
    builder.WriteShow(show);
    const qs::Package p = Read(show);
    return qs::LocateImage(p, p.Images[0]);
}

void StoredVersusCp(const std::string& dir) {
    const int64_t size = 200 << 20;
    const std::string item = dir + "/stored-item";
    WriteData(item, size, false);
    const std::string show = dir + "/stored.show";
    const qs::DataLocation at = OneItemShow(show, item, ".avi", qs::Compression::Never);

    const ChildRun ours = Best([&] { return Run(ExtractArgs(show, dir + "/out-ours", at)); });
    const ChildRun cp = Best([&] { return Run({"cp", item, dir + "/out-cp"}); });
    const ChildRun empty = Run(ExtractArgs(show, dir + "/out-empty", {at.Offset, 0, 0, false}));
    std::printf("stored 200 MB item:  extract %.3f s (%.0f MB/s), cp %.3f s, ratio extract/cp %.2f\n", ours.seconds,
                200 / ours.seconds, cp.seconds, ours.seconds / cp.seconds);
    std::printf("peak memory:         extracting 200 MB %ld KiB, extracting 0 bytes %ld KiB (process baseline)\n",
                ours.maxRssKb, empty.maxRssKb);
    std::filesystem::remove(item);
    std::filesystem::remove(show);
    std::filesystem::remove(dir + "/out-ours");
    std::filesystem::remove(dir + "/out-cp");
    std::filesystem::remove(dir + "/out-empty");
}

void CompressedVersusZlibFlate(const std::string& dir) {
    const int64_t size = 50 << 20;
    const std::string item = dir + "/compressible-item";
    WriteData(item, size, true);
    const std::string show = dir + "/compressed.show";
    const qs::DataLocation at = OneItemShow(show, item, ".wav", qs::Compression::Always);
    // The same zlib stream alone in a file, for zlib-flate.
    const std::string stream = dir + "/stream.zlib";
    qs::ExtractToFile(show, stream, false, at.PackedSize, 0, at.Offset);

    const ChildRun ours = Best([&] { return Run(ExtractArgs(show, dir + "/out-ours", at)); });
    const ChildRun flate = Best([&] { return Run({"zlib-flate", "-uncompress"}, stream, dir + "/out-flate"); });
    std::printf("compressed 50 MB item (%lld MB packed): extract %.3f s, zlib-flate %.3f s, ratio extract/zlib-flate %.2f\n",
                static_cast<long long>(at.PackedSize >> 20), ours.seconds, flate.seconds, ours.seconds / flate.seconds);
    std::printf("peak memory:         inflating 50 MB %ld KiB, zlib-flate %ld KiB\n", ours.maxRssKb, flate.maxRssKb);
    for (const char* name : {"/compressible-item", "/compressed.show", "/stream.zlib", "/out-ours", "/out-flate"})
        std::filesystem::remove(dir + name);
}

void ReadManyItems(const std::string& dir) {
    qs::PackageBuilder builder;
    qs::ItemEntry entry;
    entry.Extension = ".jpg";
    entry.CaptionText = "A caption of ordinary length for the item";
    for (int i = 0; i < 10000; ++i) builder.AddImage(entry, std::vector<uint8_t>(64, uint8_t(i)), qs::Compression::Never);
    builder.Strings.Title = "Ten thousand";
    const std::string show = dir + "/many.show";
    builder.WriteShow(show);
    Read(show);  // warm the page cache
    constexpr int kRuns = 20;
    const auto start = Clock::now();
    size_t items = 0;
    for (int i = 0; i < kRuns; ++i) items += Read(show).Images.size();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRuns;
    std::printf("read header, strings and tables of %zu items (%.1f MB package): %.2f ms\n", items / kRuns,
                std::filesystem::file_size(show) / 1048576.0, ms);
    std::filesystem::remove(show);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::string(argv[1]) == "--extract-child") return ExtractChild(argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string base = argc > 1 ? argv[1] : (tmp && tmp[0] == '/' ? tmp : "/tmp");
    std::string dir = base + "/qs-bench-package-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::fprintf(stderr, "cannot create a folder in %s\n", base.c_str());
        return 1;
    }
    std::printf("package benchmark (best of %d, files in %s)\n", kRepeats, dir.c_str());
    ReadManyItems(dir);
    StoredVersusCp(dir);
    CompressedVersusZlibFlate(dir);
    std::filesystem::remove_all(dir);
    return 0;
}
