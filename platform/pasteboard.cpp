#include "platform/pasteboard.h"

#include "platform/service_slot.h"
#include "platform/utf8.h"

namespace pelko::platform {

void MemoryPasteboard::readString(std::function<void(std::optional<std::string>)> done) {
    if (!done) return;
    if (string)
        done(repairedUTF8(*string));
    else
        done(std::nullopt);
}

// The desktop installs the X11 clipboard; without a display the program keeps its own.
Pasteboard& Pasteboard::general() {
    static MemoryPasteboard inProcess;
    return ServiceSlot<Pasteboard>::get(inProcess);
}
void Pasteboard::setGeneral(Pasteboard* pasteboard) { ServiceSlot<Pasteboard>::set(pasteboard); }

}  // namespace pelko::platform
