#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/MidiRender.h"

struct mpv_handle;

namespace qs {

// A synthesised melody reaches mpv as a stream of its own protocol ("qsmidi://N"), read as mpv
// plays it, instead of a file rendered ahead of time. Only streams offered by this program open
// under it, each once.
void AddMidiProtocol(mpv_handle* mpv);

// A stream waiting for mpv to open it under Uri(). mpv takes it over when it opens it; what it did
// not take goes with the offer.
class MidiStreamOffer {
public:
    explicit MidiStreamOffer(std::shared_ptr<MidiSynthStream> stream);
    ~MidiStreamOffer();
    MidiStreamOffer(const MidiStreamOffer&) = delete;
    MidiStreamOffer& operator=(const MidiStreamOffer&) = delete;

    const std::string& Uri() const { return uri_; }

private:
    uint64_t id_;
    std::string uri_;
};

}  // namespace qs
