#pragma once
// Small Flash movies written byte by byte for tests: a header with its frame-size rectangle, a
// background colour, solid rectangles placed one per frame, an optional stop action on the
// last frame and an optional hidden menu, as ActionScript 1 actions or, in an ActionScript 3
// movie, frame scripts of its document class. Uncompressed (FWS) or compressed (CWS) with zlib.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/flash/Abc.h"

namespace qs::test {

// Bits written most significant first, as the movie format packs its records.
class SwfBits {
public:
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void PutSigned(int32_t value, int n) { Put(static_cast<uint32_t>(value) & ((n == 32) ? ~0u : ((1u << n) - 1)), n); }
    void Align() { used_ = 0; }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// The rectangle record: a bit count n, then Xmin, Xmax, Ymin, Ymax in n bits each (twips).
inline std::vector<uint8_t> SwfRect(int n, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    SwfBits b;
    b.Put(static_cast<uint32_t>(n), 5);
    for (int32_t v : {xmin, xmax, ymin, ymax}) b.PutSigned(v, n);
    return b.Bytes();
}

struct SwfMovie {
    int width = 200;   // pixels
    int height = 150;
    int frameRate = 10;
    uint32_t background = 0x20C040;  // 0xRRGGBB
    // One solid rectangle (0xRRGGBB) per frame, in the movie's top-left quarter, each frame's
    // rectangle replacing the last; the frame count is their number.
    std::vector<uint32_t> frames = {0xFF0000, 0x0000FF, 0xFFFF00};
    bool stopAtEnd = true;  // a stop action on the last frame; else the movie loops
    bool hideMenu = false;  // the first frame sets Stage.showMenu (AS3: stage.showDefaultContextMenu) = false
    bool compressed = false;
    bool actionScript3 = false;  // version 10, the frames' scripts in the document class
};

namespace swf_detail {

inline void Tag(std::vector<uint8_t>& out, int code, const std::vector<uint8_t>& body) {
    const auto put16 = [&out](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    if (body.size() < 63) {
        put16(static_cast<uint32_t>(code << 6) | static_cast<uint32_t>(body.size()));
    } else {
        put16(static_cast<uint32_t>(code << 6) | 0x3F);
        put16(static_cast<uint32_t>(body.size()));
        put16(static_cast<uint32_t>(body.size() >> 16));
    }
    out.insert(out.end(), body.begin(), body.end());
}

inline void Rgb(std::vector<uint8_t>& out, uint32_t rgb) {
    out.push_back(static_cast<uint8_t>(rgb >> 16));
    out.push_back(static_cast<uint8_t>(rgb >> 8));
    out.push_back(static_cast<uint8_t>(rgb));
}

// DefineShape: character id, bounds, one solid fill, a closed rectangle (w x h twips) at (x, y).
inline std::vector<uint8_t> RectShape(uint16_t id, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgb) {
    std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    const std::vector<uint8_t> bounds = SwfRect(16, x, x + w, y, y + h);
    body.insert(body.end(), bounds.begin(), bounds.end());
    body.push_back(1);     // one fill style
    body.push_back(0x00);  // solid
    Rgb(body, rgb);
    body.push_back(0);  // no line styles
    SwfBits b;
    b.Put(1, 4);  // fill bits
    b.Put(0, 4);  // line bits
    // Style change: move to (x, y), fill style 1.
    b.Put(0, 1);
    b.Put(0, 1);  // new styles
    b.Put(0, 1);  // line style
    b.Put(1, 1);  // fill style 1
    b.Put(0, 1);  // fill style 0
    b.Put(1, 1);  // move to
    b.Put(16, 5);
    b.PutSigned(x, 16);
    b.PutSigned(y, 16);
    b.Put(1, 1);
    // Four straight edges: right, down, left, up.
    const int32_t deltas[4][2] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
    for (const auto& d : deltas) {
        b.Put(1, 1);  // edge
        b.Put(1, 1);  // straight
        b.Put(14, 4);  // 16 bits per delta
        b.Put(0, 1);   // vertical or horizontal
        b.Put(d[0] == 0 ? 1 : 0, 1);
        b.PutSigned(d[0] == 0 ? d[1] : d[0], 16);
    }
    b.Put(0, 6);  // end of shape
    const std::vector<uint8_t>& shape = b.Bytes();
    body.insert(body.end(), shape.begin(), shape.end());
    return body;
}

// The document class of an ActionScript 3 movie, its frame scripts added by its constructor:
//   class QsTestMovie extends flash.display.MovieClip {
//       function QsTestMovie() { addFrameScript(0, hideMenu, lastFrame, halt); }
//       function hideMenu() { stage.showDefaultContextMenu = false; }
//       function halt() { stop(); }
//   }
inline std::vector<uint8_t> DocumentClassAbc(const SwfMovie& m) {
    using namespace abc;
    Writer w;
    Class c;
    c.name = "QsTestMovie";
    c.basePackage = "flash.display";
    c.baseName = "MovieClip";
    uint32_t scripts = 0;
    c.init.Op(kGetLocal0);
    const auto frameScript = [&](uint32_t frame, const char* name, Code code) {
        c.init.Op(kPushShort, frame).Op(kGetLocal0).Op(kGetProperty, w.Public(name));
        Method script;
        script.code = std::move(code.Op(kReturnVoid));
        c.methods.emplace_back(name, std::move(script));
        ++scripts;
    };
    if (m.hideMenu) {
        Code hide;
        hide.Op(kGetLocal0).Op(kGetProperty, w.Public("stage")).Op(kPushFalse);
        frameScript(0, "hideMenu", std::move(hide.Op(kSetProperty, w.Public("showDefaultContextMenu"))));
    }
    if (m.stopAtEnd) {
        Code halt;
        halt.Op(kGetLocal0).Op(kCallPropVoid, w.Public("stop"), 0);
        frameScript(static_cast<uint32_t>(m.frames.size() - 1), "halt", std::move(halt));
    }
    if (scripts) c.init.Op(kCallPropVoid, w.Public("addFrameScript"), 2 * scripts);
    else c.init = Code();
    w.AddClass(c);
    return DoAbcBody(w, "QsTestMovie");
}

}  // namespace swf_detail

inline std::vector<uint8_t> SwfMovieBytes(const SwfMovie& m) {
    using namespace swf_detail;
    std::vector<uint8_t> body = SwfRect(16, 0, m.width * 20, 0, m.height * 20);
    body.push_back(0);  // frame rate, 8.8 fixed point
    body.push_back(static_cast<uint8_t>(m.frameRate));
    body.push_back(static_cast<uint8_t>(m.frames.size()));
    body.push_back(static_cast<uint8_t>(m.frames.size() >> 8));
    if (m.actionScript3) Tag(body, 69, {0x08, 0, 0, 0});  // FileAttributes: ActionScript 3
    std::vector<uint8_t> bg;
    Rgb(bg, m.background);
    Tag(body, 9, bg);  // SetBackgroundColor
    for (size_t i = 0; i < m.frames.size(); ++i) {
        const uint16_t id = static_cast<uint16_t>(i + 1);
        Tag(body, 2, RectShape(id, 20 * 10 + static_cast<int32_t>(i % 8) * 20 * 8, 20 * 10, 20 * m.width / 5,
                               20 * m.height / 5, m.frames[i]));
        if (i == 0 && m.actionScript3) {
            Tag(body, 82, DocumentClassAbc(m));  // DoABC
            Tag(body, 76, {1, 0, 0, 0, 'Q', 's', 'T', 'e', 's', 't', 'M', 'o', 'v', 'i', 'e', 0});  // SymbolClass: root
        }
        if (i == 0 && m.hideMenu && !m.actionScript3)  // DoAction: Stage.showMenu = false
            Tag(body, 12, {0x96, 7, 0, 0x00, 'S', 't', 'a', 'g', 'e', 0, 0x1C, 0x96, 12, 0, 0x00, 's', 'h', 'o', 'w',
                           'M', 'e', 'n', 'u', 0, 0x05, 0x00, 0x4F, 0x00});
        if (i > 0) Tag(body, 28, {1, 0});  // RemoveObject2 at depth 1
        Tag(body, 26, {0x06, 1, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0x00});  // PlaceObject2
        if (i + 1 == m.frames.size() && m.stopAtEnd && !m.actionScript3) Tag(body, 12, {0x07, 0x00});  // DoAction: stop
        Tag(body, 1, {});  // ShowFrame
    }
    Tag(body, 0, {});  // End
    const uint32_t length = static_cast<uint32_t>(body.size() + 8);
    std::vector<uint8_t> out = {static_cast<uint8_t>(m.compressed ? 'C' : 'F'), 'W', 'S',
                                static_cast<uint8_t>(m.actionScript3 ? 10 : 8)};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    if (!m.compressed) {
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size())) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
    return out;
}

}  // namespace qs::test
