/*
 * Time moves here only through FakeClock::Advance, which finds the armed timer with the earliest
 * due time, sets the clock to it and runs its handler, until no timer is due within the span.
 * Handlers drive the run loop, which calls RecordingWorld, and that notes each load and request
 * for the test to read afterwards. The clock keeps plain pointers, so a timer must be registered
 * with Add to fire at all and must stay alive while the clock advances.
 */
#pragma once
// A fake clock with timers, and a recording world, for driving the run loop without a window.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/MediaPanel.h"
#include "host/RunLoop.h"
#include "host/Timer.h"
#include "EngineFlags.h"
#include "trans/Transition.h"

namespace qs::testing {

class FakeClock;

class FakeTimer : public Timer {
public:
    explicit FakeTimer(FakeClock& clock) : clock_(clock) {}
    void SetInterval(int ms) override;
    int Interval() const override { return interval_; }
    void SetEnabled(bool on) override;
    bool Enabled() const override { return enabled_; }
    void SetOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }

    int64_t Due() const { return due_; }
    // A timer with an interval of 0 counts as off. Without this, its due time would stay at the
    // current moment and Advance would loop without end.
    bool Armed() const { return enabled_ && interval_ > 0; }
    void Fire();

private:
    FakeClock& clock_;
    int interval_ = 5000;
    bool enabled_ = false;
    // Absolute time on the clock, not a remaining span; it has meaning only while the timer is
    // enabled.
    int64_t due_ = 0;
    std::function<void()> handler_;
};

class FakeClock {
public:
    int64_t Now() const { return now_; }
    void Add(FakeTimer* timer) { timers_.push_back(timer); }

    // Moves the clock forward by ms, firing each timer when its countdown ends (repeatedly).
    void Advance(int64_t ms) {
        // With an interval of 3000, Advance(33000) fires the handler 11 times, the last time
        // exactly at the end.
        const int64_t end = now_ + ms;
        for (;;) {
            FakeTimer* next = nullptr;
            // Searched afresh after each firing, because a handler may switch timers or change
            // intervals. On equal due times the timer added first wins.
            for (FakeTimer* t : timers_)
                if (t->Armed() && t->Due() <= end && (!next || t->Due() < next->Due())) next = t;
            if (!next) break;
            // A due time that already lies behind must not turn the clock back.
            now_ = std::max(now_, next->Due());
            next->Fire();
        }
        now_ = end;
    }

private:
    int64_t now_ = 0;
    std::vector<FakeTimer*> timers_;
};

inline void FakeTimer::SetInterval(int ms) {
    // Setting the same interval leaves a running countdown alone. A different one restarts it from
    // now: 1000 ms into a countdown, a change to 5000 makes it due at 6000.
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) due_ = clock_.Now() + interval_;
}

inline void FakeTimer::SetEnabled(bool on) {
    // Enabling a timer that already runs does not restart it; a fresh countdown needs it switched
    // off and on, or a new interval.
    if (on == enabled_) return;
    enabled_ = on;
    if (on) due_ = clock_.Now() + interval_;
}

inline void FakeTimer::Fire() {
    // The next due time is set before the handler runs, so whatever the handler does to the
    // interval or the enabled state has the last word.
    due_ = clock_.Now() + interval_;
    if (handler_) handler_();
}

// Records what the loop asked for. LoadImage shows the item at once (no transition) unless a
// transition starter is installed.
class RecordingWorld : public ShowWorld {
public:
    explicit RecordingWorld(ItemFields& fields) : fields_(fields) {}

    // An index below 0 is recorded but changes no fields. A desktop snapshot leaves CurrentItem as
    // it was and marks the picture after it as direct. Other loads use up ShowDirect; if no
    // transition starts, onTransitionEnd is dropped uncalled.
    void LoadImage(int32_t index, bool desktopStart, std::function<void()> onTransitionEnd) override {
        loads.push_back({index, desktopStart});
        if (index < 0) return;
        if (desktopStart) {
            fields_.ShowDirect = true;
            return;
        }
        fields_.CurrentItem = index;
        fields_.CurrentPicture = index;
        const bool direct = fields_.ShowDirect;
        fields_.ShowDirect = false;
        if (!direct && startTransition && !selectionCleared) startTransition(index, std::move(onTransitionEnd));
    }
    void CloseWindow() override { ++closes; }
    bool VerifyPassword() override {
        ++passwordChecks;
        return passwordAnswer;
    }
    void SetCursorShown(bool shown) override { cursorShown.push_back(shown); }
    ScreenPoint CursorPos() const override { return cursor; }
    void DisplayExitBanner() override { ++exitBanners; }
    void SetCurrentImageAsWallpaper() override { ++wallpapers; }
    void ClearEffectSelection() override { selectionCleared = true; }
    void RequestTermination() override { ++terminations; }
    void StopPlayers() override {
        // Counted before the throw, so refused stops are included.
        ++playerStops;
        if (stopPlayersThrows) throw std::runtime_error("player refused to close");
    }

    // Indices of the items loaded (desktop snapshots left out).
    std::vector<int32_t> ItemsShown() const {
        std::vector<int32_t> out;
        for (const auto& l : loads)
            if (!l.desktop && l.index >= 0) out.push_back(l.index);
        return out;
    }

    struct Load {
        int32_t index;
        bool desktop;
    };
    std::vector<Load> loads;
    int closes = 0;
    int passwordChecks = 0;
    bool passwordAnswer = true;
    std::vector<bool> cursorShown;
    ScreenPoint cursor;
    int exitBanners = 0;
    int wallpapers = 0;
    bool selectionCleared = false;
    int terminations = 0;
    int playerStops = 0;
    bool stopPlayersThrows = false;
    // When set, a LoadImage that would play a transition calls this instead of showing directly.
    std::function<void(int32_t, std::function<void()>)> startTransition;

private:
    // The same object the test hands to the loop; through it the loop sees what a load changed.
    ItemFields& fields_;
};

inline RunLoop::RandomFn SeededRandom(uint32_t seed) {
    // The engine is shared because std::function may be copied: copies then continue one sequence
    // instead of repeating it. The standard leaves the distribution's algorithm open, so tests
    // should not rely on the exact numbers of a seed.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(*engine); };
}

inline RunShow ShowOf(int count, bool intro = false) {
    RunShow show;
    show.Items.resize(count);
    show.IntroItem = intro;
    return show;
}

// The media panel of a video or Flash item, remembering where it was put and whether it shows.
class RecordingPanel final : public MediaPanel {
public:
    void SetBounds(const Rect& b) override { bounds = b; }
    Rect Bounds() const override { return bounds; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    uint64_t WindowId() override { return 77; }
    Rect bounds;
    bool shown = false;
};

}  // namespace qs::testing
