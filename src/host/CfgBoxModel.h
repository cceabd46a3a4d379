#pragma once
#include <array>

#include "package/Settings.h"
#include "trans/EffectSelection.h"

namespace qs {

// The state of the settings dialog's controls that hold a setting, and the rules between them.
// The Qt dialog shows this state and reads it back; the conversions to and from UserSettings live
// here so they run without a display.

enum class SizeButton { Resize, ResizeBig, Stretch, None };  // rbSizeResize .. rbSizeNone
enum class ExitBox { MouseMove, MouseButton, Keyboard, Escape };

inline constexpr int kSecondsMin = 1, kSecondsMax = 60;
inline constexpr int kSpeedMin = 1, kSpeedMax = 10;

struct CfgBoxState {
    int Seconds = kSecondsMin;  // edSeconds
    int OrderTag = 0;           // gbOrder: 0 rbSequential, 1 rbRandom, 2 rbMixed; any other value as stored
    SizeButton Size = SizeButton::Resize;
    bool PosRandom = false;  // rbPosRandom, else rbPosCenter
    int SizeTag = 0;         // gbSize
    int PosTag = 0;          // gbPosition
    bool PositionEnabled = false;
    bool Desktop = false, Loop = false, Mute = false, Shuffle = false, PlayOneRandom = false;
    std::array<bool, 4> Exit{};  // by ExitBox
    bool DisableDualMonitor = false;
    EffectChecks Effects{};
    int Speed = 4;  // tbEffectSpeed
    bool PlayMyOwn = false;  // rbPlayMyOwn, else rbPlayBuiltIn

    bool operator==(const CfgBoxState&) const = default;
};

// rbSizeResizeClick: the position group follows the size button; the size tag is its code.
void SizeButtonClicked(CfgBoxState& state);
// rbPosCenterClick.
void PositionButtonClicked(CfgBoxState& state);
// cbExitKeyboardClick: when the box just set leaves none of the four checked, it is checked again.
void ExitBoxSet(CfgBoxState& state, ExitBox box, bool checked);

// The dialog filled from the effective settings, control by control.
CfgBoxState FillCfgBox(const UserSettings& settings);
// The values closing the dialog stores.
UserSettings StoredFromCfgBox(const CfgBoxState& state);

// Size code and position code of a "Stretch" value as the dialog shows it.
int SizeCode(SizeButton size);

}  // namespace qs
