#pragma once

namespace qs {

// Lowers the calling thread's scheduling priority to nice 10 (unless it is lower already), for
// work done ahead of its need:
// it then takes the cores the window, the transition and the X server leave free. Threads it
// starts afterwards inherit the priority. Best effort: nothing happens where it is refused.
void LowerThisThreadPriority();

}  // namespace qs
