#pragma once
// The end of a Flash movie, as the movie's main timeline shows it: Ruffle tells the page neither
// the main timeline's frame nor whether it plays, except through the context menu that the movie
// itself controls (it may hide it, and its captions follow the language). So the movie is served
// with one more action on its first frame: an empty clip of ours whose every frame reports by
// trace() whether the main timeline stood still since the frame before, which is what a stopped
// movie does. Only ActionScript 1 and 2 movies (version 6 and later) are watched this way.
#include <QByteArray>
#include <QtEndian>
#include <cstdint>

namespace qs {

// What the watch traces before "true" (the main timeline stands still) or "false".
inline constexpr char kEndWatchTrace[] = "qsEndWatch:";

namespace swf_watch {

// ActionScript 1 byte code, written action by action.
class Actions {
public:
    Actions& Op(uint8_t code) {
        bytes_.append(static_cast<char>(code));
        return *this;
    }
    Actions& PushString(const char* text) {
        QByteArray data(1, '\0');
        data.append(text);
        data.append('\0');
        return Long(0x96, data);
    }
    Actions& PushInt(int32_t value) {
        QByteArray data(1, '\x07');
        data.append(Le32(static_cast<uint32_t>(value)));
        return Long(0x96, data);
    }
    Actions& Append(const Actions& more) {
        bytes_.append(more.bytes_);
        return *this;
    }
    // DefineFunction: an unnamed function of no parameters with body as its code.
    Actions& Function(const Actions& body) {
        QByteArray data(1, '\0');  // no name
        data.append(Le16(0));      // no parameters
        data.append(Le16(static_cast<uint16_t>(body.bytes_.size())));
        Long(0x9B, data);
        bytes_.append(body.bytes_);
        return *this;
    }
    const QByteArray& Bytes() const { return bytes_; }

    static QByteArray Le16(uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        return QByteArray(b, 2);
    }
    static QByteArray Le32(uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        return QByteArray(b, 4);
    }

private:
    Actions& Long(uint8_t code, const QByteArray& data) {
        Op(code);
        bytes_.append(Le16(static_cast<uint16_t>(data.size())));
        bytes_.append(data);
        return *this;
    }
    QByteArray bytes_;
};

enum : uint8_t { kEnd = 0x00, kTrace = 0x26, kGetVariable = 0x1C, kAdd2 = 0x47, kEquals2 = 0x49,
                 kGetMember = 0x4E, kSetMember = 0x4F, kCallMethod = 0x52 };

inline Actions Level0Member(const char* name) {
    Actions a;
    a.PushString("_level0").Op(kGetVariable).PushString(name).Op(kGetMember);
    return a;
}

// _level0.qsEndWatch = _level0.createEmptyMovieClip("qsEndWatch", depth);
// _level0.qsEndWatch.onEnterFrame = function () {
//     trace("qsEndWatch:" + (_level0._currentframe == _level0.qsEndWatch.qsLast));
//     _level0.qsEndWatch.qsLast = _level0._currentframe;
// };
inline QByteArray WatchAction() {
    Actions stood;
    stood.Append(Level0Member("_currentframe")).Append(Level0Member("qsEndWatch")).PushString("qsLast");
    stood.Op(kGetMember).Op(kEquals2);
    Actions body;
    body.PushString(kEndWatchTrace).Append(stood).Op(kAdd2).Op(kTrace);
    body.Append(Level0Member("qsEndWatch")).PushString("qsLast").Append(Level0Member("_currentframe")).Op(kSetMember);
    Actions frame;
    // The deepest depth a script may use, out of the way of the movie's own clips.
    frame.PushInt(1048575).PushString("qsEndWatch").PushInt(2).PushString("_level0").Op(kGetVariable);
    frame.PushString("createEmptyMovieClip").Op(kCallMethod);
    frame.PushString("onEnterFrame").Function(body).Op(kSetMember).Op(kEnd);
    return frame.Bytes();
}

inline QByteArray Tag(int code, const QByteArray& body) {
    QByteArray out = Actions::Le16(static_cast<uint16_t>(code << 6 | 0x3F));
    out.append(Actions::Le32(static_cast<uint32_t>(body.size())));
    out.append(body);
    return out;
}

}  // namespace swf_watch

// Adds the watch to the movie's first frame (the movie is then uncompressed); whether it did.
// A movie that cannot be watched (ActionScript 3, LZMA-compressed, older than version 6,
// damaged) is left as it is.
inline bool AddEndWatch(QByteArray& swf) {
    using namespace swf_watch;
    constexpr uint32_t kLargest = 512u << 20;
    if (swf.size() < 9 || swf.mid(1, 2) != "WS" || static_cast<uint8_t>(swf[3]) < 6) return false;
    const uint32_t length = qFromLittleEndian<uint32_t>(swf.constData() + 4);
    QByteArray body;
    if (swf[0] == 'F') {
        body = swf.mid(8);
    } else if (swf[0] == 'C' && length > 8 && length <= kLargest) {
        QByteArray packed(4, '\0');
        qToBigEndian(length - 8, packed.data());  // qUncompress wants the size first
        packed.append(swf.mid(8));
        body = qUncompress(packed);
    }
    if (body.isEmpty()) return false;
    // After the frame-size rectangle, the frame rate and count: the tags.
    const int rectBits = 5 + 4 * (static_cast<uint8_t>(body[0]) >> 3);
    qsizetype at = (rectBits + 7) / 8 + 4;
    if (at + 2 > body.size()) return false;
    // FileAttributes must stay the first tag; its flags say whether the movie is ActionScript 3.
    const uint16_t head = qFromLittleEndian<uint16_t>(body.constData() + at);
    if (head >> 6 == 69) {
        qsizetype size = head & 0x3F, headSize = 2;
        if (size == 0x3F) {
            if (at + 6 > body.size()) return false;
            size = qFromLittleEndian<uint32_t>(body.constData() + at + 2);
            headSize = 6;
        }
        if (size < 1 || at + headSize + size > body.size()) return false;
        if (static_cast<uint8_t>(body[at + headSize]) & 0x08) return false;
        at += headSize + size;
    }
    body.insert(at, Tag(12, WatchAction()));  // DoAction
    QByteArray out("FWS");
    out.append(swf[3]);
    out.append(Actions::Le32(static_cast<uint32_t>(body.size() + 8)));
    out.append(body);
    swf = out;
    return true;
}

}  // namespace qs
