/*
 * Tells from the offered types whether a drag carries files, and falls back to an in-memory
 * pasteboard.
 */
#include "platform/drag_pasteboard.h"

#include <algorithm>

#include "platform/service_slot.h"

namespace pelko::platform {

// The match is exact: a type with parameters appended does not count.
bool DragPasteboard::hasFileURLs() const {
    auto list = types();
    return std::find(list.begin(), list.end(), fileURLType) != list.end();
}

DragPasteboard& DragPasteboard::shared() {
    static MemoryDragPasteboard fallback;
    return ServiceSlot<DragPasteboard>::get(fallback);
}

void DragPasteboard::setShared(DragPasteboard* pasteboard) { ServiceSlot<DragPasteboard>::set(pasteboard); }

}  // namespace pelko::platform
