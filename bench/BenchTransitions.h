#pragma once
// What the transition benchmarks of the real player share (under X11 and under Wayland): the two
// photo-sized pictures they show, the choice of each effect family's slowest kind, the player's
// trace lines, and clocks.
#include <poll.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "BenchUtil.h"
#include "XScreen.h"
#include "trans/BitmapSurface.h"
#include "trans/EffectFamilies.h"
#include "trans/QueueDispatcher.h"
#include "trans/Transition.h"

namespace qs::bench {

inline double MonotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A 6000 x 4000 JPEG of a gradient under fine noise (a photo's size and entropy) with a solid block
// in the centre.
inline std::vector<uint8_t> MakePhotoJpeg(uint32_t seed, Rgb centre) {
    const int w = 6000, h = 4000;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint32_t x = seed | 1;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < w; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + i) * 3];
            const bool block = std::abs(i - w / 2) < 400 && std::abs(y - h / 2) < 400;
            const int noise = static_cast<int>(x % 16) - 8;
            const int tint = seed == 1 ? 0 : 120;
            p[0] = block ? centre.r : static_cast<uint8_t>(std::clamp((i * 255 / w + tint) % 256 + noise, 0, 255));
            p[1] = block ? centre.g : static_cast<uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
            p[2] = block ? centre.b : static_cast<uint8_t>(std::clamp(128 + tint / 2 + noise, 0, 255));
        }
    }
    return qs::bench::EncodeJpeg(rgb, w, h, TJSAMP_420, 90);
}

// The next line of the player's standard error, or "" when none came before deadline (monotonic ms).
inline std::string ReadLine(int fd, std::string& buffer, double deadline) {
    for (;;) {
        const size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return line;
        }
        const double left = deadline - MonotonicMs();
        if (left <= 0) return "";
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left) + 1) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

inline double Field(const std::string& line, const char* name) {
    const size_t at = line.find(std::string(" ") + name + "=");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + std::strlen(name) + 2);
}

// CPU time of a whole process (user + system), in ms; -1 when unknown.
inline double ProcessCpuMs(pid_t pid) {
    if (pid <= 0) return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::atof(f.c_str());
        if (i == 15) stime = std::atof(f.c_str());
    }
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline qs::Bitmap32 Noise(int w, int h, uint32_t seed) {
    qs::Bitmap32 b(w, h);
    uint32_t x = seed | 1;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b.SetPixel(i, y, 0xFF000000u | (x & 0xFFFFFF));
        }
    return b;
}

// Each built family's kind that costs the most CPU per transition at w x h (engine and copies, no
// pacing, a few steps): the kinds the real-player run then plays.
inline std::vector<int> SlowestPerFamily(int w, int h, int steps) {
    qs::QueueDispatcher dispatcher;
    qs::BitmapSurface surface(Noise(w, h, 7));
    const qs::Bitmap32 picture = Noise(w, h, 9);
    std::vector<int> chosen;
    for (const qs::EffectFamily& family : qs::EffectFamilies()) {
        if (!family.Play) continue;
        int best = family.FirstId;
        double bestMs = -1;
        for (int id = family.FirstId; id <= family.LastId; ++id) {
            const double t0 = ProcessCpuMs();
            qs::StartTransition(surface, dispatcher, picture, id, 0, steps, false, {});
            dispatcher.PumpUntil([] { return !qs::TransitionBusy; }, std::chrono::seconds(120));
            dispatcher.ProcessEvents();
            const double ms = ProcessCpuMs() - t0;
            if (ms > bestMs) bestMs = ms, best = id;
        }
        chosen.push_back(best);
    }
    return chosen;
}

}  // namespace qs::bench
