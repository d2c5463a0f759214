#include "media/screen_power.h"

#include "platform/service_slot.h"

namespace pelko {

ScreenPower& ScreenPower::shared() {
    static ScreenPower awake;
    return platform::ServiceSlot<ScreenPower>::get(awake);
}
void ScreenPower::setShared(ScreenPower* power) { platform::ServiceSlot<ScreenPower>::set(power); }

}  // namespace pelko
