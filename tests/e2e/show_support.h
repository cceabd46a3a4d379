#pragma once
// Helpers of the show's end-to-end tests: generated pictures, a show built with the package
// builder around the real player, the player as a child process, screen read-back and xdotool.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "package/PackageBuilder.h"

extern char** environ;

namespace qs::e2e {

using namespace std::chrono_literals;

// Qt's image plugins (JPEG) need an application object.
inline void EnsureQtCore() {
    static int argc = 1;
    static char name[] = "qs_e2e";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A solid picture as JPEG bytes (best quality: a flat colour decodes within a step or two).
inline std::vector<uint8_t> SolidJpeg(int width, int height, QRgb rgb) {
    EnsureQtCore();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(rgb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 100)) throw std::runtime_error("cannot write JPEG");
    return {bytes.begin(), bytes.end()};
}

// A colour value of the package (red in the lowest byte).
constexpr int32_t ColorValue(int r, int g, int b) { return r | g << 8 | b << 16; }

inline bool Near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Runs a program, waits for it, returns its exit status (-1 when it could not run).
inline int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole screen as it shows now.
inline QImage Screenshot(const std::string& path) {
    EnsureQtCore();
    if (Run({"import", "-silent", "-window", "root", "png:" + path}) != 0) return {};
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

inline void XdoTool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    Run(all);
}

// The player as a child process.
class Player {
public:
    Player(const std::string& show, const std::vector<std::string>& args) {
        std::vector<std::string> all{show};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, show.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Player() {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    // Waits up to `limit` for the end; true when the program has ended.
    bool WaitForExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    void Terminate() {
        if (Running()) ::kill(pid_, SIGTERM);
    }
    int ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// Polls the screen until `ok` holds for a screenshot (or `limit` passes); returns the last one.
inline QImage WaitForScreen(const std::string& path, const std::function<bool(const QImage&)>& ok,
                            std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    QImage shot;
    do {
        shot = Screenshot(path);
        if (!shot.isNull() && ok(shot)) return shot;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return shot;
}

// Files left in the player's private temporary folder.
inline std::vector<std::string> TempFolderFiles() {
    std::vector<std::string> names;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime) return names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(runtime) + "/lumoquill", ec))
        names.push_back(entry.path().filename().string());
    return names;
}

inline std::string OutputDir() {
    const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/show";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace qs::e2e
