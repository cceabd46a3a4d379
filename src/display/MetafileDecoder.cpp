/*
 * Decodes a metafile by talking to a child process started for that one picture. Decode sends the
 * file, reads back the natural size, answers with the size it wants drawn and receives the pixels
 * straight into the bitmap. The order of sends and receives is the protocol itself, so a step
 * added or moved here must be matched in the child. Every failure along the way surfaces as a
 * PictureError that starts with the path.
 */
#include "display/MetafileDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "display/FileBytes.h"

namespace qs {
namespace {

// Shifts put the low byte first whatever the host's byte order, matching how Conversation::Word
// reassembles it.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Wraps the child's pipes so that a failed transfer throws instead of returning false. It keeps
// references only, so the child and the path must outlive it.
class Conversation {
public:
    Conversation(ChildProcess& child, const std::string& path) : child_(child), path_(path) {}

    void Send(const std::vector<uint8_t>& bytes) {
        if (!child_.Send(bytes)) Fail();
    }

    uint32_t Word() {
        uint8_t b[4];
        if (!child_.Receive(b)) Fail();
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }

    // The status word; a failure report becomes the PictureError.
    void ExpectOk() {
        const uint32_t status = Word();
        if (status == kMetafileOk) return;
        if (status != kMetafileFailed) throw PictureError(path_ + ": the metafile decoder answered nonsense");
        // The length comes from the child, so it is capped before it sizes the buffer. Text beyond
        // 1000 bytes stays unread, which is harmless because the throw ends the conversation.
        std::string text(std::min<uint32_t>(Word(), 1000), '\0');
        if (!child_.Receive({reinterpret_cast<uint8_t*>(text.data()), text.size()})) Fail();
        throw PictureError(path_ + ": " + text);
    }

    void Receive(std::span<uint8_t> data) {
        if (!child_.Receive(data)) Fail();
    }

private:
    [[noreturn]] void Fail() { throw PictureError(path_ + ": metafile decoder " + child_.EndReason()); }

    ChildProcess& child_;
    const std::string& path_;
};

}  // namespace

MetafileDecoder::MetafileDecoder(std::string helper, ChildLimits limits, std::function<std::string()> module)
    : helper_(std::move(helper)), limits_(limits), module_(std::move(module)) {}

DecodedPicture MetafileDecoder::Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) {
    if (format != PictureFormat::Metafile) throw PictureError(path + ": not a metafile");
    if (helper_.empty()) throw PictureError(path + ": no metafile decoder in this program");
    const std::vector<uint8_t> bytes = ReadPictureFile(path, kMaxMetafileBytes);

    std::unique_ptr<ChildProcess> child;
    // Covers module_ as well as the launch, so an exception from choosing the module is also
    // reported as a failed start.
    try {
        // The child's whole environment: nothing of the caller's (display, session bus, home).
        std::vector<std::string> args{helper_, kMetafileChildSwitch};
        if (module_) args.push_back(module_());
        child = std::make_unique<ChildProcess>(args, std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"}, limits_);
    } catch (const std::exception& e) {
        throw PictureError(path + ": cannot start the metafile decoder: " + e.what());
    }
    Conversation talk(*child, path);
    std::vector<uint8_t> request;
    Put32(request, kMetafileRequest);
    Put32(request, static_cast<uint32_t>(bytes.size()));
    request.insert(request.end(), bytes.begin(), bytes.end());
    talk.Send(request);

    talk.ExpectOk();
    const uint32_t naturalW = talk.Word(), naturalH = talk.Word();
    // Must come before the casts to int: the words are widened to int64_t, so 0xFFFFFFFF arrives
    // as a huge positive width and is refused rather than turning into -1.
    CheckPictureSize(path, naturalW, naturalH);
    DecodedPicture picture;
    picture.Natural = {static_cast<int>(naturalW), static_cast<int>(naturalH)};
    // A drawing is sharp at any size: draw it no larger than the caller can use.
    PictureSize size = hint ? hint(picture.Natural) : picture.Natural;
    // The check above guarantees a natural size of at least 1 x 1, which std::clamp needs for its
    // bounds to be in order. A hint of 0 becomes 1, and 5000 for a natural width of 3000 becomes
    // 3000.
    size.Width = std::clamp(size.Width, 1, picture.Natural.Width);
    size.Height = std::clamp(size.Height, 1, picture.Natural.Height);
    std::vector<uint8_t> wanted;
    Put32(wanted, static_cast<uint32_t>(size.Width));
    Put32(wanted, static_cast<uint32_t>(size.Height));
    talk.Send(wanted);

    talk.ExpectOk();
    picture.Pixels.SetSize(size.Width, size.Height);
    talk.Receive({reinterpret_cast<uint8_t*>(picture.Pixels.Bits()),
                  static_cast<size_t>(size.Width) * static_cast<size_t>(size.Height) * 4});
    return picture;
}

}  // namespace qs
