#pragma once
#include "host/RunLoop.h"
#include "package/Package.h"
#include "package/Settings.h"

namespace qs {

// The slide show that the main window runs in the saver and presentation modes. The window owns
// it and calls it at these points; without one the running saver shows its painted start state.
// User-interface thread only.
class SlideShow {
public:
    virtual ~SlideShow() = default;

    // The show's part of reading the package (background, tables, logo, melodies), on the package
    // and effective settings just read. Throwing fails the read like any damaged package.
    virtual void ReadShowData(Package& package, UserSettings& settings) = 0;
    // The run start after a successful read.
    virtual void Start() = 0;
    // The window has been shown.
    virtual void FormShow() {}
    // Every input event of the window (the application-wide message handler).
    virtual void OnInput(const InputMessage& message) {}
    // The window's client area changed size (a window manager's or the host's resize).
    virtual void ClientResized() {}
    // First steps of the close: stop the worker and the timer.
    virtual void FormCloseBegin() {}
    // Last steps of the close (exit link, players' files, pictures, exit banner).
    virtual void FormCloseEnd() {}
};

}  // namespace qs
