// The show editor on a large folder: from opening a folder of 12-megapixel JPEGs to the first
// screen of thumbnails and to all of them, the editor's resident memory with the folder open,
// and ImageMagick's `convert -thumbnail` over the same files in the same run (two at a time, as
// the editor has one worker per core here).
//
//   scripts/with-xvfb build/bench/qs_bench_editor_open [FILES [DISTINCT [FOLDER]]]
//
// The folder (default /tmp/qs-bench-editor) is made once and kept: DISTINCT different photos
// (default 400; smooth colour fields with grain, encoded at quality 90, 4:2:0, ~3 MB each), each
// written FILES / DISTINCT times as its own file (default 2 000 files). Decoding work is the same
// for every copy; the disk cache holds them all after the first run.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchJpeg.h"
#include "BenchUtil.h"
#include "editor/EditorWindow.h"
#include "editor/ThumbnailCache.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 4000, kHeight = 3000;

// A photo-like picture: colour fields that change slowly, with grain, distinct for each seed.
std::vector<uint8_t> Photo(uint32_t seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t noise = seed * 2654435761u + 1;
    const int cx = static_cast<int>(seed * 37 % kWidth), cy = static_cast<int>(seed * 53 % kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = rgb.data() + static_cast<size_t>(y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const int d = (std::abs(x - cx) + std::abs(y - cy)) / 16;
            row[x * 3 + 0] = static_cast<uint8_t>(std::clamp((x * 255 / kWidth + static_cast<int>(seed) * 11 + grain) & 0xFF, 0, 255));
            row[x * 3 + 1] = static_cast<uint8_t>(std::clamp((y * 255 / kHeight + d + grain) & 0xFF, 0, 255));
            row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(((x + y) * 128 / kWidth + static_cast<int>(seed) * 29 - grain) & 0xFF, 0, 255));
        }
    }
    return rgb;
}

std::vector<std::string> MakeFolder(const std::string& folder, int files, int distinct) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/photo-%05d.jpg", i);
        paths.push_back(folder + name);
    }
    const std::string stamp = folder + "/.made-" + std::to_string(files) + "-" + std::to_string(distinct);
    if (fs::exists(stamp)) return paths;
    std::fprintf(stderr, "making %d files from %d distinct 12-megapixel JPEGs in %s ...\n", files, distinct, folder.c_str());
    std::atomic<int> next{0};
    auto work = [&] {
        for (int d; (d = next++) < distinct;) {
            const std::vector<uint8_t> jpeg = qs::bench::EncodeJpeg(Photo(static_cast<uint32_t>(d + 1)), kWidth, kHeight, TJSAMP_420, 90);
            for (int i = d; i < files; i += distinct)
                std::ofstream(paths[static_cast<size_t>(i)], std::ios::binary)
                    .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    std::ofstream(stamp) << "made\n";
    return paths;
}

long ResidentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// ImageMagick over the same files: one `convert FILE -thumbnail EDGExEDGE OUT` per file, two at a time.
void ImageMagick(const std::vector<std::string>& files, int edge) {
    const std::string out = fs::temp_directory_path() / ("qs-bench-editor-im-" + std::to_string(::getpid()));
    fs::create_directories(out);
    const std::string size = std::to_string(edge) + "x" + std::to_string(edge);
    const double cpu0 = qs::bench::ChildrenCpuMs();
    QElapsedTimer wall;
    wall.start();
    size_t next = 0;
    int running = 0;
    while (next < files.size() || running > 0) {
        while (running < 2 && next < files.size()) {
            const std::string target = out + "/" + std::to_string(next) + ".jpg";
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execlp("convert", "convert", files[next].c_str(), "-thumbnail", size.c_str(), target.c_str(), nullptr);
                ::_exit(127);
            }
            ++next, ++running;
        }
        int status = 0;
        if (::wait(&status) > 0) --running;
    }
    std::printf("ImageMagick convert -thumbnail, %zu files, 2 at a time: %.0f ms wall, %.0f ms CPU\n", files.size(),
                static_cast<double>(wall.elapsed()), qs::bench::ChildrenCpuMs() - cpu0);
    fs::remove_all(out);
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int distinct = argc > 2 ? std::atoi(argv[2]) : 400;
    const std::string folder = argc > 3 ? argv[3] : "/tmp/qs-bench-editor";
    const std::vector<std::string> paths = MakeFolder(folder, files, distinct);
    QApplication app(argc, argv);

    const long rssBefore = ResidentKb("VmRSS:");
    const double cpu0 = qs::bench::ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();
    auto window = std::make_unique<qs::tool::EditorWindow>(QString::fromStdString(folder));
    window->show();
    const double opened = static_cast<double>(wall.elapsed());
    double firstScreen = -1, firstScreenCpu = 0, all = -1, allCpu = 0;
    int visible = 0;
    // How long the event loop was kept from a 2 ms timer while the thumbnails came in: what a click
    // or a key would wait at most.
    QElapsedTimer sinceTick;
    double longestHeld = 0;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sinceTick.isValid()) longestHeld = std::max(longestHeld, sinceTick.nsecsElapsed() / 1e6 - 2);
        sinceTick.start();
        QListView* grid = window->Grid();
        if (firstScreen < 0) {
            int shown = 0, made = 0;
            for (int row = 0; row < window->Document().rowCount(); ++row) {
                const QModelIndex index = window->Document().index(row);
                if (!grid->viewport()->rect().intersects(grid->visualRect(index))) {
                    if (shown > 0) break;
                    continue;
                }
                ++shown;
                made += window->Thumbnails().Has(index.data(qs::tool::ShowDocument::PathRole).toString());
            }
            if (shown > 0 && made == shown) {
                grid->viewport()->repaint();  // the thumbnails on the screen
                firstScreen = static_cast<double>(wall.elapsed());
                firstScreenCpu = qs::bench::ProcessCpuMs() - cpu0;
                visible = shown;
            }
        }
        if (window->Thumbnails().Made() >= window->Document().rowCount() && firstScreen >= 0) {
            all = static_cast<double>(wall.elapsed());
            allCpu = qs::bench::ProcessCpuMs() - cpu0;
            app.quit();
        }
    });
    poll.start();
    QTimer::singleShot(600000, &app, &QApplication::quit);
    app.exec();
    const long rss = ResidentKb("VmRSS:"), peak = ResidentKb("VmHWM:");

    std::printf("Show editor, folder of %d 12-megapixel JPEGs (%d distinct, cycled), %d worker threads, thumbnails %d px:\n",
                files, distinct, static_cast<int>(std::thread::hardware_concurrency()), window->Thumbnails().Edge());
    std::printf("  folder read and window shown: %.0f ms\n", opened);
    std::printf("  first screen of thumbnails (%d items): %.0f ms wall, %.0f ms CPU (target < 1000 ms)\n", visible, firstScreen, firstScreenCpu);
    std::printf("  all thumbnails: %.0f ms wall, %.0f ms CPU\n", all, allCpu);
    std::printf("  longest the window's event loop was held meanwhile: %.1f ms\n", longestHeld);
    std::printf("  resident memory with the folder open: %.1f MB (peak %.1f MB; %.1f MB before the window; target < 300 MB)\n",
                rss / 1024.0, peak / 1024.0, rssBefore / 1024.0);
    std::fflush(stdout);
    // The editor goes first: its workers go on to check every picture with build's check, and
    // would share the cores with ImageMagick.
    const int edge = window->Thumbnails().Edge();
    window.reset();
    ImageMagick(paths, edge);
    return all < 0 ? 1 : 0;
}
