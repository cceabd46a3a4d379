#pragma once
#include <string>

#include "display/FlashPlayer.h"

namespace qs {

class MediaPanel;
class QtMainWindow;

// Before the QApplication is made: what the web engine needs settled that early, for a show
// (the package behind the program at showPath) that has a Flash item. True when it has one.
bool PrepareFlashEngine(const std::string& showPath);

// Makes the web view with Ruffle ahead of the first Flash item (a run whose show has one calls it
// at its start) and puts it in the panel out of sight: the first movie then does not wait for it.
// Throws FlashError when there is no player.
void PrepareFlashPlayer(MediaPanel& panel);

// The maker of Flash players for the show in window: Ruffle in the one web view, inside the media
// panel, served from the "ruffle" folder beside the program or the installed one. It throws
// FlashError when the Flash module cannot be had. Its input reaches the window's input handling.
FlashPlayerFactory MakeFlashPlayerFactory(QtMainWindow& window);

}  // namespace qs
