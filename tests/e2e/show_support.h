#pragma once
// Helpers of the show's end-to-end tests: generated pictures for shows built with the package
// builder around the real player, screen read-back and xdotool.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"
#include "TestFiles.h"
#include "package/PackageBuilder.h"

namespace qs::e2e {

using namespace std::chrono_literals;

// Qt's image plugins (JPEG) need an application object.
inline void EnsureQtCore() {
    static int argc = 1;
    static char name[] = "qs_e2e";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A picture as JPEG bytes (best quality: a flat colour decodes within a step or two).
inline std::vector<uint8_t> JpegOf(const QImage& image) {
    EnsureQtCore();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 100)) throw std::runtime_error("cannot write JPEG");
    return {bytes.begin(), bytes.end()};
}

inline std::vector<uint8_t> SolidJpeg(int width, int height, QRgb rgb) {
    EnsureQtCore();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(rgb);
    return JpegOf(image);
}

inline bool Near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The share of samples of area (every 8th pixel both ways, and its last row and column, so that a
// strip left at an edge counts) near colour; 0 for an empty image.
inline double Share(const QImage& s, const QRect& area, QRgb colour) {
    if (s.isNull() || area.isEmpty()) return 0;
    int hits = 0, total = 0;
    auto sample = [&](int x, int y) { ++total, hits += Near(s.pixel(x, y), colour); };
    for (int y = area.top(); y <= area.bottom(); y += 8)
        for (int x = area.left(); x <= area.right(); x += 8) sample(x, y);
    for (int x = area.left(); x <= area.right(); ++x) sample(x, area.bottom());
    for (int y = area.top(); y <= area.bottom(); ++y) sample(area.right(), y);
    return static_cast<double>(hits) / total;
}
inline double Share(const QImage& s, QRgb colour) { return Share(s, s.rect(), colour); }

// The whole screen as it shows now.
inline QImage Screenshot(const std::string& path) {
    EnsureQtCore();
    if (test::RunProcess({"import", "-silent", "-window", "root", "png:" + path}).status != 0) return {};
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

inline void XdoTool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    test::RunProcess(all);
}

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

inline std::string OutputDir() {
    const std::string dir = std::string(QS_TEST_OUTPUT_DIR) + "/show";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace qs::e2e
