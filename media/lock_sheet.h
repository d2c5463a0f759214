// What the lock-screen cover controller shares with the cover's views: whether the cover is
// slid down out of view, the actions that put it aside and bring it back (the controller sets
// them; until then they do nothing), and the cover sliders' drags in progress, which the
// views keep here because they are rebuilt on every change.
#pragma once

#include <functional>
#include <optional>

#include "platform/published.h"

namespace pelko {

class LockSheet : public ObservableObject {
public:
    Published<bool> isDown{this, false};
    std::function<void()> putAside = [] {};
    std::function<void()> bringBack = [] {};

    // The fraction under the pointer while a cover slider is dragged; none otherwise.
    Published<std::optional<double>> progressDrag{this};
    Published<std::optional<double>> volumeDrag{this};
};

}  // namespace pelko
