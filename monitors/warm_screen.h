// The warm screen: warmer display colours in the evening. Held by the add-on registry; the
// application switches it off as it ends, so the displays get their colours back.
// FIXME: the schedule and the XRandR gamma tables come with the warm-screen issue; until then
// it never runs, and switching it off has nothing to restore.
#pragma once

#include "platform/published.h"

namespace pelko {

class WarmScreen : public ObservableObject {
public:
    Published<bool> isRunning{this, false};

    void setRunning(bool on) {
        if (!on && !isRunning.get()) return;
        isRunning = on;
    }
};

}  // namespace pelko
