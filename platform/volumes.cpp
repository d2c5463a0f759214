/*
 * Keeps the shared volume service in a ServiceSlot, with an empty MemoryVolumes as its default.
 */
#include "platform/volumes.h"

#include "platform/service_slot.h"

namespace pelko::platform {

Volumes& Volumes::shared() {
    static MemoryVolumes none;
    return ServiceSlot<Volumes>::get(none);
}

void Volumes::setShared(Volumes* volumes) {
    ServiceSlot<Volumes>::set(volumes);
}

}  // namespace pelko::platform
