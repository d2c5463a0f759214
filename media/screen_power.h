// Whether the displays sleep. One shared watcher; tests install their own.
// FIXME: the Linux form (the screensaver interface and DPMS) comes with the lock-screen issue.
#pragma once

#include "platform/published.h"

namespace pelko {

class ScreenPower : public ObservableObject {
public:
    Published<bool> isAsleep{this, false};

    static ScreenPower& shared();
    static void setShared(ScreenPower* power);
};

}  // namespace pelko
