/*
 * Hands a synthesised melody to mpv as a read-only stream under a private URI. An offer stores the
 * stream in a table shared by the whole process and puts its number in the URI; when mpv loads
 * that URI, OpenStream takes the stream out, and the read, seek and close callbacks work on it
 * from then on. The offer must therefore live until mpv has opened the URI. The table's mutex
 * guards the handover between threads.
 */
#include "platform/MpvMidiStream.h"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace qs {

namespace {

constexpr char kProtocol[] = "qsmidi";

// Offered streams by number, until mpv opens them (on one of its own threads).
struct Offers {
    std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<MidiSynthStream>> streams;
    uint64_t last = 0;
};

Offers& TheOffers() {
    static Offers offers;
    return offers;
}

// One opened stream. A cancelled one (mpv gives up on it, as when a player stops) answers no more.
struct Opened {
    std::shared_ptr<MidiSynthStream> stream;
    // Atomic because mpv may cancel from another thread than the one reading. It is not reset once
    // set.
    std::atomic<bool> cancelled{false};
};

int64_t ReadStream(void* cookie, char* buffer, uint64_t size) {
    auto* opened = static_cast<Opened*>(cookie);
    if (opened->cancelled) return -1;
    try {
        // Exceptions are caught here and in SeekStream because they must not unwind through mpv's
        // C code.
        return static_cast<int64_t>(opened->stream->Read(buffer, static_cast<size_t>(size)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: MIDI synthesis: %s\n", e.what());
        return -1;
    }
}

int64_t SeekStream(void* cookie, int64_t offset) {
    auto* opened = static_cast<Opened*>(cookie);
    if (opened->cancelled || offset < 0) return MPV_ERROR_GENERIC;
    try {
        opened->stream->Seek(static_cast<uint64_t>(offset));
        return static_cast<int64_t>(opened->stream->Position());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillsaver: MIDI synthesis: %s\n", e.what());
        return MPV_ERROR_GENERIC;
    }
}

// Tells mpv that the length is not known.
int64_t StreamSize(void*) { return MPV_ERROR_UNSUPPORTED; }
void CloseStream(void* cookie) { delete static_cast<Opened*>(cookie); }
void CancelStream(void* cookie) { static_cast<Opened*>(cookie)->cancelled = true; }

int OpenStream(void*, char* uri, mpv_stream_cb_info* info) {
    const std::string text(uri);
    const std::string prefix = std::string(kProtocol) + "://";
    if (text.rfind(prefix, 0) != 0) return MPV_ERROR_LOADING_FAILED;
    uint64_t id = 0;
    try {
        size_t used = 0;
        id = std::stoull(text.substr(prefix.size()), &used);
        // stoull stops at the first non-digit: "12abc" gives 12 with used = 2 of 5 characters, and
        // is refused.
        if (used != text.size() - prefix.size()) return MPV_ERROR_LOADING_FAILED;
    } catch (const std::exception&) {
        return MPV_ERROR_LOADING_FAILED;
    }
    Offers& offers = TheOffers();
    std::shared_ptr<MidiSynthStream> stream;
    {
        std::lock_guard lock(offers.mutex);
        const auto it = offers.streams.find(id);
        if (it == offers.streams.end()) return MPV_ERROR_LOADING_FAILED;
        // Taking the entry out makes an offer good for one open; a second open of the same URI
        // fails.
        stream = std::move(it->second);
        offers.streams.erase(it);
    }
    // From here mpv holds the object through the cookie, and CloseStream deletes it.
    auto* opened = new Opened;
    opened->stream = std::move(stream);
    info->cookie = opened;
    info->read_fn = ReadStream;
    info->seek_fn = SeekStream;
    info->size_fn = StreamSize;
    info->close_fn = CloseStream;
    info->cancel_fn = CancelStream;
    return 0;
}

}  // namespace

void AddMidiProtocol(mpv_handle* mpv) {
    // A refusal is printed, not thrown, so the handle stays usable for other media.
    if (mpv_stream_cb_add_ro(mpv, kProtocol, nullptr, OpenStream) < 0)
        std::fprintf(stderr, "quillsaver: MIDI melodies cannot be played: mpv refused their stream\n");
}

MidiStreamOffer::MidiStreamOffer(std::shared_ptr<MidiSynthStream> stream) {
    Offers& offers = TheOffers();
    std::lock_guard lock(offers.mutex);
    // Numbers start at 1 and go up, so a late open of an old URI cannot reach a newer stream.
    id_ = ++offers.last;
    offers.streams[id_] = std::move(stream);
    uri_ = std::string(kProtocol) + "://" + std::to_string(id_);
}

// Withdraws a stream that mpv did not open; after an open the entry is gone and nothing is left to
// do. `left` is declared before the lock, so it is destroyed after the mutex is released.
MidiStreamOffer::~MidiStreamOffer() {
    std::shared_ptr<MidiSynthStream> left;  // freed outside the lock
    Offers& offers = TheOffers();
    std::lock_guard lock(offers.mutex);
    const auto it = offers.streams.find(id_);
    if (it == offers.streams.end()) return;
    left = std::move(it->second);
    offers.streams.erase(it);
}

}  // namespace qs
