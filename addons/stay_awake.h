// Stay awake: keeps the display from sleeping while on. Held by the add-on registry.
// FIXME: the logind or screensaver inhibitor comes with the add-ons issue.
#pragma once

#include "platform/published.h"

namespace pelko {

class StayAwake : public ObservableObject {
public:
    Published<bool> isOn{this, false};
};

}  // namespace pelko
