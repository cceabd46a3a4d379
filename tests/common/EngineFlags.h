#pragma once
// The transition engine's stop flags are process-wide: a test that starts a show or a transition
// begins with none of them set.
#include "trans/Transition.h"

namespace qs::test {

inline void ClearTransitionFlags() {
    TransitionBusy = false;
    TransitionAbort = false;
    TransitionSkip = false;
    TransitionNoFinalCopy = false;
}

}  // namespace qs::test
