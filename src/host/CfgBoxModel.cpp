/*
 * Converts stored settings into the dialog's control state and back, and applies the rules that
 * tie controls together. FillCfgBox sets the buttons and then runs the same click functions that
 * derive the tags, and StoredFromCfgBox reads those tags rather than the buttons. A change to Size
 * or PosRandom therefore needs its click function before the state is stored.
 */
#include "host/CfgBoxModel.h"

#include <algorithm>

namespace qs {

// Codes 3 and 5 are missing because they are not sizes of their own: they are 2 and 4 with a
// random position, put together in StoredFromCfgBox.
int SizeCode(SizeButton size) {
    switch (size) {
        case SizeButton::Resize: return 0;
        case SizeButton::Stretch: return 1;
        case SizeButton::None: return 2;
        case SizeButton::ResizeBig: return 4;
    }
    return 0;
}

// A position can be chosen only for the two sizes whose codes combine with one, None and
// ResizeBig.
void SizeButtonClicked(CfgBoxState& state) {
    state.PositionEnabled = state.Size == SizeButton::None || state.Size == SizeButton::ResizeBig;
    state.SizeTag = SizeCode(state.Size);
}

void PositionButtonClicked(CfgBoxState& state) { state.PosTag = state.PosRandom ? 1 : 0; }

// The box is written first and the whole group tested afterwards, so unchecking the last checked
// box puts it straight back.
void ExitBoxSet(CfgBoxState& state, ExitBox box, bool checked) {
    state.Exit[static_cast<int>(box)] = checked;
    if (std::none_of(state.Exit.begin(), state.Exit.end(), [](bool b) { return b; }))
        state.Exit[static_cast<int>(box)] = true;
}

CfgBoxState FillCfgBox(const UserSettings& s) {
    CfgBoxState state;
    // An out-of-range stored value is pulled to the nearest limit, so 0 shows as 1 and 90 as 60,
    // and that is what gets stored again.
    state.Seconds = std::clamp(s.Seconds, kSecondsMin, kSecondsMax);
    // The tag keeps the stored value as it is; only the buttons show an unknown one as sequential.
    state.OrderTag = s.DisplayOrder;
    state.Desktop = s.DesktopStart;

    // An unknown value falls back to Resize and so is stored as 0 later, unlike an unknown display
    // order, which survives through OrderTag.
    switch (s.Stretch) {
        case 0: state.Size = SizeButton::Resize; break;
        case 1: state.Size = SizeButton::Stretch; break;
        case 2: case 3: state.Size = SizeButton::None; break;
        case 4: case 5: state.Size = SizeButton::ResizeBig; break;
        default: break;  // the design state: rbSizeResize
    }
    state.PosRandom = s.Stretch == 3 || s.Stretch == 5;
    // These must follow the assignments to Size and PosRandom, from which they compute the tags.
    SizeButtonClicked(state);
    PositionButtonClicked(state);

    state.Speed = std::clamp(s.EffectSpeed, kSpeedMin, kSpeedMax);
    state.Effects = ChecksFromSelection(s.Effect);
    state.Loop = s.Loop;
    state.Shuffle = s.ShuffleMelody;
    state.Mute = s.Mute;
    state.PlayOneRandom = s.PlayOneRandom;
    // Filled one by one through the exit rule, starting from the design state (only the keyboard
    // box checked): stored values that turn all four off leave the keyboard box checked.
    state.Exit = {false, false, true, false};
    ExitBoxSet(state, ExitBox::MouseMove, s.ExitMouseMove);
    ExitBoxSet(state, ExitBox::MouseButton, s.ExitMouseButton);
    ExitBoxSet(state, ExitBox::Keyboard, s.ExitKeyboard);
    ExitBoxSet(state, ExitBox::Escape, s.ExitESC);
    state.DisableDualMonitor = s.DisableTwoMonitors;
    state.PlayMyOwn = s.UseCustomPlaylist;
    return state;
}

UserSettings StoredFromCfgBox(const CfgBoxState& state) {
    UserSettings s;
    s.Seconds = state.Seconds;
    // Size None with a random position gives 2 + 1 = 3, ResizeBig gives 4 + 1 = 5. For the other
    // sizes PosTag is left out, since 0 + 1 would read back as Stretch.
    s.Stretch = state.SizeTag + (state.SizeTag == 2 || state.SizeTag == 4 ? state.PosTag : 0);
    s.DisplayOrder = state.OrderTag;
    s.DesktopStart = state.Desktop;
    s.Loop = state.Loop;
    s.Mute = state.Mute;
    s.ShuffleMelody = state.Shuffle;
    s.Effect = SelectionFromChecks(state.Effects);
    s.EffectSpeed = state.Speed;
    s.PlayOneRandom = state.PlayOneRandom;
    // The indexes follow the order of the ExitBox enumerators; reordering those would swap the
    // stored settings.
    s.ExitMouseMove = state.Exit[0];
    s.ExitMouseButton = state.Exit[1];
    s.ExitKeyboard = state.Exit[2];
    s.ExitESC = state.Exit[3];
    s.UseCustomPlaylist = state.PlayMyOwn;
    s.DisableTwoMonitors = state.DisableDualMonitor;
    return s;
}

}  // namespace qs
