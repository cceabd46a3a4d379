#pragma once
// The end of a Flash movie, as the movie's main timeline shows it: Ruffle tells the page neither
// the main timeline's frame nor whether it plays, except through the context menu that the movie
// itself controls (it may hide it, and its captions follow the language). So the movie is served
// with one more action on its first frame: an empty clip of ours whose every frame reports by
// trace() whether the main timeline stood still since the frame before, which is what a stopped
// movie does. An ActionScript 1 or 2 movie (version 6 and later) gets an action that creates the
// clip; an ActionScript 3 movie gets a class of ours, a clip bound to it and its place on the first
// frame.
#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstdint>

#include "platform/flash/Abc.h"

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

inline QByteArray FromBytes(const abc::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// The watch of an ActionScript 3 movie, as the class quillsaver.EndWatch:
//   class EndWatch extends flash.display.MovieClip {
//       var host, last;
//       function EndWatch() { addEventListener("enterFrame", tick); }
//       function tick(e) {
//           if (!host) host = parent;  // kept should the movie take our clip off its list
//           trace("qsEndWatch:" + (host.currentFrame == last));
//           last = host.currentFrame;
//       }
//   }
inline constexpr char kWatchClass[] = "quillsaver.EndWatch";

inline abc::Bytes WatchClassAbc() {
    using namespace abc;
    Writer w;
    Class c;
    c.package = "quillsaver";
    c.name = "EndWatch";
    c.basePackage = "flash.display";
    c.baseName = "MovieClip";
    c.fields = {"host", "last"};
    c.init.Op(kGetLocal0).Op(kPushString, w.String("enterFrame")).Op(kGetLocal0).Op(kGetProperty, w.Public("tick"));
    c.init.Op(kCallPropVoid, w.Public("addEventListener"), 2);
    Method tick;
    tick.params = 1;  // the event
    tick.locals = 3;  // and the frame just read
    Code adopt;
    adopt.Op(kGetLocal0).Op(kGetLocal0).Op(kGetProperty, w.Public("parent")).Op(kSetProperty, w.Public("host"));
    tick.code.Op(kGetLocal0).Op(kPushScope).Op(kGetLocal0).Op(kGetProperty, w.Public("host")).JumpOver(kIfTrue, adopt);
    tick.code.Op(kFindPropStrict, w.Public("trace")).Op(kPushString, w.String(kEndWatchTrace));
    tick.code.Op(kGetLocal0).Op(kGetProperty, w.Public("host")).Op(kGetProperty, w.Public("currentFrame"));
    tick.code.Op(kDup).Op(kSetLocal2).Op(kGetLocal0).Op(kGetProperty, w.Public("last")).Op(kEquals).Op(kAdd);
    tick.code.Op(kCallPropVoid, w.Public("trace"), 1);
    tick.code.Op(kGetLocal0).Op(kGetLocal2).Op(kSetProperty, w.Public("last")).Op(kReturnVoid);
    c.methods.emplace_back("tick", std::move(tick));
    w.AddClass(c);
    return DoAbcBody(w, "quillsaver");
}

// A tag's code, where its body starts and how long it is; false past the end or when damaged.
struct TagAt {
    int code = 0;
    qsizetype body = 0, size = 0;
};
inline bool ReadTag(const QByteArray& swf, qsizetype at, TagAt& t) {
    if (at + 2 > swf.size()) return false;
    const uint16_t head = qFromLittleEndian<uint16_t>(swf.constData() + at);
    t.code = head >> 6;
    t.size = head & 0x3F;
    t.body = at + 2;
    if (t.size == 0x3F) {
        if (at + 6 > swf.size()) return false;
        t.size = qFromLittleEndian<uint32_t>(swf.constData() + at + 2);
        t.body = at + 6;
    }
    return t.size <= swf.size() - t.body;
}

// Tags whose body starts with the id of the character they define.
inline bool DefinesCharacter(int code) {
    static constexpr int kCodes[] = {2,  6,  7,  10, 11, 14, 20, 21, 22, 32, 33, 34, 35,
                                     36, 37, 39, 46, 48, 60, 75, 83, 84, 87, 90, 91};
    for (int c : kCodes)
        if (c == code) return true;
    return false;
}

// Adds to the first frame of an ActionScript 3 movie (tags from `at`) the watch class, an empty
// clip bound to it and its place, just before the frame shows: after the movie's own classes.
inline bool AddAs3Watch(QByteArray& body, qsizetype at) {
    qsizetype showFrame = -1;
    int lastId = 0;
    for (TagAt t; at < body.size(); at = t.body + t.size) {
        if (!ReadTag(body, at, t)) return false;
        if (t.code == 0) break;
        if (t.code == 1 && showFrame < 0) showFrame = at;
        if (DefinesCharacter(t.code) && t.size >= 2)
            lastId = std::max<int>(lastId, qFromLittleEndian<uint16_t>(body.constData() + t.body));
    }
    if (showFrame < 0 || lastId >= 0xFFFF) return false;
    const QByteArray id = Actions::Le16(static_cast<uint16_t>(lastId + 1));
    QByteArray block = Tag(39, id + Actions::Le16(1) + Tag(1, {}) + Tag(0, {}));  // DefineSprite: one empty frame
    block += Tag(82, FromBytes(WatchClassAbc()));                                   // DoABC
    block += Tag(76, Actions::Le16(1) + id + QByteArray(kWatchClass) + '\0');     // SymbolClass
    // PlaceObject2 of the clip at the deepest timeline depth, out of the way of the movie's own.
    block += Tag(26, QByteArray(1, '\x02') + Actions::Le16(0xFFFF) + id);
    body.insert(showFrame, block);
    return true;
}

}  // namespace swf_watch

// Adds the watch to the movie's first frame (the movie is then uncompressed); whether it did.
// A movie that cannot be watched (LZMA-compressed, older than version 6, damaged) is left as it
// is.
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
    // FileAttributes must stay the first tag; its flags say whether the movie is ActionScript 3.
    TagAt first;
    if (!ReadTag(body, at, first)) return false;
    bool as3 = false;
    if (first.code == 69) {
        if (first.size < 1) return false;
        as3 = static_cast<uint8_t>(body[first.body]) & 0x08;
        at = first.body + first.size;
    }
    if (as3) {
        if (!AddAs3Watch(body, at)) return false;
    } else {
        body.insert(at, Tag(12, WatchAction()));  // DoAction
    }
    QByteArray out("FWS");
    out.append(swf[3]);
    out.append(Actions::Le32(static_cast<uint32_t>(body.size() + 8)));
    out.append(body);
    swf = out;
    return true;
}

}  // namespace qs
