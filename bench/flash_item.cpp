// How much a Flash item adds to the item change: the running saver shows a red picture, a movie
// (written here, 2 s, stop action at its end), a blue picture, each picture for 3 s, round and
// round. One pixel of the screen is sampled every few milliseconds; the item change is the time
// from when an item should leave (its display time after it came) to when the next one shows.
// For the movie it is counted to its first frame on the screen (each change is printed: the
// first one also waits for the player made at the run's start, when that is not ready 3 s in);
// the picture-to-picture change of the same run is the reference. Also printed: the memory of the
// player's processes, and samples that showed the movie's last frame before its first. Needs
// DISPLAY (bench/flash-run starts a private Xvfb). Prints its figures; asserts nothing.
//
//   qs_bench_flash_item [--rounds N] [--player PATH]
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "Player.h"
#include "SwfFiles.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Seen { Red, Blue, Movie, Other };

// The rectangle of the movie's later frames.
bool LaterFrame(QRgb c) { return std::abs(qRed(c) - 255) < 24 && qGreen(c) < 24 && std::abs(qBlue(c) - 255) < 24; }

Seen Classify(QRgb c) {
    const auto near = [c](int r, int g, int b) {
        return std::abs(qRed(c) - r) < 24 && std::abs(qGreen(c) - g) < 24 && std::abs(qBlue(c) - b) < 24;
    };
    if (near(220, 30, 30)) return Seen::Red;
    if (near(20, 40, 230)) return Seen::Blue;
    if (near(0x20, 0xC0, 0x40)) return Seen::Movie;
    return Seen::Other;
}

std::vector<uint8_t> Jpeg(QRgb colour) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return {bytes.begin(), bytes.end()};
}

// Resident memory (kB) of process pid and all its descendants (the web engine's processes).
long TreeRssKb(pid_t pid) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> tree{pid};
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& [child, parent] : parents)
            if (parent == tree[i]) tree.push_back(child);
    long total = 0;
    for (pid_t p : tree) {
        std::ifstream status("/proc/" + std::to_string(p) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) total += std::atol(line.c_str() + 6);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 4;
    std::string player = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "bin/quillsaver").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--rounds") rounds = std::atoi(argv[i + 1]);
        else if (opt == "--player") player = argv[i + 1];
    }
    QGuiApplication app(argc, argv);
    qs::test::TempDir dir;
    qs::PackageBuilder b;
    b.Strings.Title = "Flash bench";
    b.Header.DisplaySeconds = 3;
    b.Header.SizeMode = 1;
    b.Header.EffectSpeed = 10;
    b.Header.Mute = 1;
    b.Header.ExitMouseMove = 0;
    b.Header.DisableTwoMonitors = 1;
    qs::ItemEntry picture;
    picture.Extension = ".jpg";
    picture.ItemSizeMode = 1;
    qs::ItemEntry movie;
    movie.Extension = ".swf";
    movie.ItemSizeMode = 1;  // the movie fills the screen
    qs::test::SwfMovie m;
    // Its rectangles step right frame by frame: the point sampled below is the movie's background
    // on its first frame and under the last frame's rectangle, so a last frame left on the screen
    // from the movie's previous showing does not count as its first frame.
    m.frames.assign(20, 0xFF00FF);
    b.AddImage(picture, Jpeg(qRgb(220, 30, 30)));
    b.AddImage(movie, qs::test::SwfMovieBytes(m));
    b.AddImage(picture, Jpeg(qRgb(20, 40, 230)));
    const std::string show = dir.File("flash-bench");
    b.WriteShow(show, player);
    std::filesystem::create_directory_symlink(std::filesystem::path(player).parent_path() / "ruffle", dir.File("ruffle"));
    std::filesystem::create_symlink(std::filesystem::path(player).parent_path() / "quillsaver-flash.so",
                                    dir.File("quillsaver-flash.so"));

    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    qs::test::Player saver({show, "/s"}, {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu", "QT_QUICK_BACKEND=software"});
    QScreen* screen = QGuiApplication::primaryScreen();
    // (60, 22) of the 200 x 150 movie: its background on the first frame, the last frame's rectangle.
    const QPoint point(screen->geometry().width() * 30 / 100, screen->geometry().height() * 15 / 100);

    std::vector<double> toMovie, toPicture;  // ms beyond the display time
    int staleSamples = 0;
    Seen last = Seen::Other;
    Clock::time_point came[4];
    bool have[4] = {};
    const auto end = Clock::now() + std::chrono::seconds(12 * rounds + 30);
    while (Clock::now() < end && (static_cast<int>(toMovie.size()) < rounds || static_cast<int>(toPicture.size()) < rounds)) {
        const QRgb c = screen->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixel(0, 0);
        const Seen now = Classify(c);
        // A later frame before the first one: what the player showed last time.
        if (last == Seen::Red && LaterFrame(c)) ++staleSamples;
        const auto t = Clock::now();
        if (now != last && now != Seen::Other) {
            // The item before left 3 s after it came (the movie left at its own end: not counted).
            if (now == Seen::Movie && have[static_cast<int>(Seen::Red)])
                toMovie.push_back(std::chrono::duration<double, std::milli>(t - came[static_cast<int>(Seen::Red)]).count() - 3000);
            if (now == Seen::Red && have[static_cast<int>(Seen::Blue)])
                toPicture.push_back(std::chrono::duration<double, std::milli>(t - came[static_cast<int>(Seen::Blue)]).count() - 3000);
            came[static_cast<int>(now)] = t;
            have[static_cast<int>(now)] = true;
            last = now;
        }
        std::this_thread::sleep_for(5ms);
    }
    const long rssKb = TreeRssKb(saver.Pid());
    saver.Terminate();
    saver.WaitForExit(10s);
    if (toMovie.empty() || toPicture.empty()) {
        std::printf("flash item change: not measured (movie changes %zu, picture changes %zu)\n", toMovie.size(),
                    toPicture.size());
        return 1;
    }
    const double movieMs = qs::bench::Median(toMovie), pictureMs = qs::bench::Median(toPicture);
    std::printf("item change to the movie's first frame: median %.0f ms over %zu changes (", movieMs, toMovie.size());
    for (size_t i = 0; i < toMovie.size(); ++i) std::printf("%s%.0f", i ? ", " : "", toMovie[i]);
    std::printf(" ms)\n");
    std::printf("item change picture to picture (reference): median %.0f ms over %zu changes\n", pictureMs,
                toPicture.size());
    std::printf("added by the Flash item: %.0f ms\n", movieMs - pictureMs);
    std::printf("resident memory of the player and its web engine processes at the end: %ld MB\n", rssKb / 1024);
    std::printf("samples showing the movie's last frame before its first: %d\n", staleSamples);
    return 0;
}
