#include "platform/ConfigPanel.h"

// The panel interface has signals: its meta-object code is generated for this file.
