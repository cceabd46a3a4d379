#pragma once
// What quillcrate build shows while it works: on a terminal a bar redrawn a few times a second
// (items, MB, rate, time left); elsewhere one summary line at the end. Any thread may report.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace qs::tool {

class BuildProgress {
public:
    explicit BuildProgress(bool terminal, int threads);

    // A stage of `total` steps over `bytes` bytes ("pictures", "checked", "written").
    void Begin(const std::string& what, int64_t total, int64_t bytes);
    // One more step done, of `bytes` bytes.
    void Step(int64_t bytes);
    // The written bytes so far, for the writing stage.
    void Written(int64_t done);
    // A line of the build's report (stdout or stderr), printed above the bar.
    void Print(const std::string& line, std::FILE* to);
    // Ends the bar (terminal) or prints the summary line (elsewhere).
    void Finish(int pictures);

private:
    void Draw(bool force);

    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    const bool terminal_;
    const int threads_;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point stageStart_ = start_, lastDraw_{};
    std::string what_;
    int64_t total_ = 0, done_ = 0, bytes_ = 0, doneBytes_ = 0, allBytes_ = 0;
    bool drawn_ = false;
};

}  // namespace qs::tool
