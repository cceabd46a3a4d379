#pragma once
// The Flash player is a module of its own (quillsaver-flash.so) that the player opens when a show
// has a Flash item: linked into the player, Qt WebEngine made every start load it, pictures only
// or not. These are the module's entry points, looked up by name.
#include <functional>

#include "display/FlashPlayer.h"

class QWidget;

namespace qs {

// Where input over the movie goes: the show window's input handling. Window tells windows apart.
struct FlashInput {
    const void* Window = nullptr;
    std::function<void(QWidget*)> ForwardFrom;
};

extern "C" {
// Once, right after the module is opened and before any web engine object exists.
using FlashModuleStart = void (*)();
// The web view with Ruffle, made ahead and parked in the panel. Throws FlashError.
using FlashModuleWarm = void (*)(MediaPanel& panel);
// A player inside the panel; the caller owns it. Throws FlashError.
using FlashModuleMake = FlashPlayer* (*)(MediaPanel& panel, const FlashInput& input);
}

inline constexpr char kFlashModuleFile[] = "quillsaver-flash.so";

}  // namespace qs
