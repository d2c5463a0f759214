#include "platform/drag_pasteboard.h"

#include <algorithm>

namespace pelko::platform {

namespace {
DragPasteboard* installed = nullptr;
}

bool DragPasteboard::hasFileURLs() const {
    auto list = types();
    return std::find(list.begin(), list.end(), fileURLType) != list.end();
}

DragPasteboard& DragPasteboard::shared() {
    if (installed) return *installed;
    static MemoryDragPasteboard fallback;
    return fallback;
}

void DragPasteboard::setShared(DragPasteboard* pasteboard) { installed = pasteboard; }

}  // namespace pelko::platform
