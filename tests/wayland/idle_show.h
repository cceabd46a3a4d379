// The show the idle host's tests start: one red picture for a minute, which does not end on input
// by itself, since ending it is the idle host's work.
#pragma once
#include <string>

#include "package/PackageBuilder.h"
#include "show_support.h"

namespace qs {

constexpr QRgb kIdleShowRed = qRgb(220, 30, 30);

inline void WriteIdleShow(const std::string& path) {
    PackageBuilder b;
    b.Strings.Title = "Idle Show";
    b.Header.DisplaySeconds = 60;
    b.Header.Mute = 1;
    b.Header.ExitMouseMove = b.Header.ExitMouseButton = b.Header.ExitKeyboard = b.Header.ExitEsc = false;
    ItemEntry e;
    e.Extension = ".jpg";
    e.ItemSizeMode = 1;
    b.AddImage(e, e2e::SolidJpeg(320, 240, kIdleShowRed));
    b.WriteShow(path, std::string(QS_BIN_DIR) + "/quillsaver");
}

}  // namespace qs
