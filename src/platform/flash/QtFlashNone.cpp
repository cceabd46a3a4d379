// A build without Qt WebEngine has no Flash player: Flash items fail and the show goes on.
#include "platform/QtFlash.h"

namespace qs {

void PrepareFlashEngine() {}

void PrepareFlashPlayer(MediaPanel&) { throw FlashError("no Flash player in this build"); }

FlashPlayerFactory MakeFlashPlayerFactory(QtMainWindow&) { return {}; }

}  // namespace qs
