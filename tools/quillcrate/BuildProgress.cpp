/*
 * Draws a one-line progress bar on standard error for a build that runs in stages. Begin resets
 * the counters for a stage, then Step adds finished pieces or Written sets an absolute position,
 * and both pass through Draw, which limits the redraw rate. Print slips ordinary lines in above
 * the bar, and Finish removes it or, off a terminal, writes a summary. The public calls take
 * mutex_, so threads can report at once.
 */
#include "BuildProgress.h"

#include <cstdio>

namespace qs::tool {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

double Megabytes(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Rounds to the nearest second before splitting, so 59.6 gives "1:00" and 3599.6 gives "1:00:00".
std::string ClockText(double seconds) {
    const auto s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

BuildProgress::BuildProgress(bool terminal, int threads) : terminal_(terminal), threads_(threads) {}

void BuildProgress::Begin(const std::string& what, int64_t total, int64_t bytes) {
    const std::lock_guard lock(mutex_);
    what_ = what;
    total_ = total;
    bytes_ = bytes;
    done_ = doneBytes_ = 0;
    stageStart_ = Clock::now();
    Draw(true);
}

void BuildProgress::Step(int64_t bytes) {
    const std::lock_guard lock(mutex_);
    ++done_;
    doneBytes_ += bytes;
    // Only the "items" stage feeds the total that Finish reports; Begin leaves it alone.
    allBytes_ += what_ == "items" ? bytes : 0;
    Draw(done_ == total_);
}

void BuildProgress::Written(int64_t done) {
    const std::lock_guard lock(mutex_);
    done_ = doneBytes_ = done;
    Draw(done == bytes_);
}

// The caller must hold mutex_. Force skips the time limit, so a stage's first and last states are
// not dropped.
void BuildProgress::Draw(bool force) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - lastDraw_ < kRedrawEvery) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - stageStart_).count();
    // Bytes take precedence over the count; with neither, the bar is full. Progress must not pass
    // the total, or the padding count below turns negative.
    const double fraction = bytes_ > 0 ? static_cast<double>(doneBytes_) / static_cast<double>(bytes_)
                            : total_ > 0 ? static_cast<double>(done_) / static_cast<double>(total_) : 1.0;
    const int filled = static_cast<int>(fraction * kBarWidth);
    const double rate = seconds > 0 ? Megabytes(doneBytes_) / seconds : 0;
    std::string left = "";
    // Assumes a steady pace: a quarter done after 10 s gives 10 / 0.25 - 10, "0:30 left".
    if (fraction > 0.02 && fraction < 1 && seconds > 0.5) left = "  " + ClockText(seconds / fraction - seconds) + " left";
    const std::string count = what_ == "written" ? "" : std::to_string(done_) + "/" + std::to_string(total_) + " " + what_ + "  ";
    const int decimals = bytes_ < 100'000'000 ? 1 : 0;  // a small show still moves on the bar
    std::fprintf(stderr, "\r\033[K[%s%s] %s%.*f/%.*f MB  %.1f MB/s%s", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, ' ').c_str(), count.c_str(), decimals, Megabytes(doneBytes_), decimals,
                 Megabytes(bytes_), rate, left.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void BuildProgress::Print(const std::string& line, std::FILE* to) {
    const std::lock_guard lock(mutex_);
    if (terminal_ && drawn_) std::fprintf(stderr, "\r\033[K");
    // Flushed first so the erase lands before the line when both streams share a terminal.
    std::fflush(stderr);
    std::fprintf(to, "%s\n", line.c_str());
    std::fflush(to);
    if (terminal_ && drawn_) Draw(true);
}

void BuildProgress::Finish(int pictures) {
    const std::lock_guard lock(mutex_);
    // Counts from start_, since stageStart_ restarts with each stage.
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    if (terminal_) {
        if (drawn_) std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        return;
    }
    std::fprintf(stderr, "quillcrate: %d items (%.1f MB) prepared on %d thread%s, show built in %.1f s\n", pictures,
                 Megabytes(allBytes_), threads_, threads_ == 1 ? "" : "s", seconds);
}

}  // namespace qs::tool
