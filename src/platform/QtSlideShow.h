#pragma once

namespace qs {

class QtMainWindow;

// Gives the window the slide show of the running saver and the presentation: its screen surface
// (replacing the plain display area), main timer, UI-thread dispatcher, picture decoders and text.
// Call before window.Start(); the window's logic owns the show.
void InstallSlideShow(QtMainWindow& window);

}  // namespace qs
