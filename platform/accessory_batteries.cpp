/*
 * Hands out the installed accessory reader through a service slot, with an empty memory form as
 * the fallback that reports no accessories.
 */
#include "platform/accessory_batteries.h"

#include "platform/service_slot.h"

namespace pelko::platform {

AccessoryBatteries& AccessoryBatteries::shared() {
    static MemoryAccessoryBatteries none;
    return ServiceSlot<AccessoryBatteries>::get(none);
}
void AccessoryBatteries::setShared(AccessoryBatteries* batteries) {
    ServiceSlot<AccessoryBatteries>::set(batteries);
}

}  // namespace pelko::platform
