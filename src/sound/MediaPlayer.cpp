/*
 * Turns a notification value into a lowercase word for text output; a value outside the
 * enumeration gives a question mark.
 */
#include "sound/MediaPlayer.h"

namespace qs {

const char* NotifyValueName(NotifyValue value) {
    switch (value) {
        case NotifyValue::Successful: return "successful";
        case NotifyValue::Superseded: return "superseded";
        case NotifyValue::Aborted: return "aborted";
        case NotifyValue::Failed: return "failed";
    }
    return "?";
}

}  // namespace qs
