#pragma once
// A media player that records its commands; the test delivers end notifications by hand, as the
// event loop would after the call that caused them.
#include <set>
#include <string>
#include <vector>

#include "sound/MediaPlayer.h"

namespace qs::test {

class FakePlayer : public MediaPlayer {
public:
    void SetFileName(std::string path) override { fileName_ = std::move(path); }
    const std::string& FileName() const override { return fileName_; }
    void Open() override {
        Log("Open " + fileName_);
        open_ = !failing.count(fileName_);
        if (!open_) throw MediaError("cannot open " + fileName_);
    }
    void Play() override {
        Log("Play");
        if (open_) played.push_back(fileName_);
    }
    void Close() override {
        Log(notify_ ? "Close" : "Close (quiet)");
        open_ = false;
    }
    void Rewind() override { Log("Rewind"); }
    void SetNotify(bool on) override { notify_ = on; }
    void SetOnNotify(NotifyHandler handler) override { handler_ = std::move(handler); }
    NotifyValue LastNotifyValue() const override { return last_; }
    void SetDisplay(VideoTarget*) override {}
    Rect NaturalVideoRect() const override { return {}; }
    void SetVolume(int volume) override { Log("Volume " + std::to_string(volume)); }

    // The notification of the last Play arrives.
    void End(NotifyValue value = NotifyValue::Successful) {
        last_ = value;
        if (handler_) handler_(value);
    }

    std::vector<std::string> log;     // every command in order
    std::vector<std::string> played;  // the file of every Play on an open file
    std::set<std::string> failing;    // files whose Open throws

private:
    void Log(std::string entry) {
        log.push_back(std::move(entry));
        notify_ = true;  // the switch holds for one command
    }

    std::string fileName_;
    bool open_ = false;
    bool notify_ = true;
    NotifyValue last_ = NotifyValue::Successful;
    NotifyHandler handler_;
};

}  // namespace qs::test
