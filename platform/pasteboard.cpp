#include "platform/pasteboard.h"

#include "platform/service_slot.h"

namespace pelko::platform {

// FIXME: the X11 clipboard replaces the in-process default.
Pasteboard& Pasteboard::general() {
    static MemoryPasteboard inProcess;
    return ServiceSlot<Pasteboard>::get(inProcess);
}
void Pasteboard::setGeneral(Pasteboard* pasteboard) { ServiceSlot<Pasteboard>::set(pasteboard); }

}  // namespace pelko::platform
