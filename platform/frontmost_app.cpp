/*
 * Gives access to the shared front-app service, with an in-memory one as the fallback passed to
 * the slot.
 */
#include "platform/frontmost_app.h"

#include "platform/service_slot.h"

namespace pelko::platform {

FrontmostApp& FrontmostApp::shared() {
    static MemoryFrontmostApp none;
    return ServiceSlot<FrontmostApp>::get(none);
}

void FrontmostApp::setShared(FrontmostApp* service) {
    ServiceSlot<FrontmostApp>::set(service);
}

}  // namespace pelko::platform
