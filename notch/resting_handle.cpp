/*
 * Draws the handle as a translucent black capsule with a faint light rim, hidden from assistive
 * technology.
 */
#include "notch/resting_handle.h"

namespace pelko {

using namespace ui;

View RestingHandle() {
    return Capsule()
        .fill(ui::Color::black.opacity(0.55))
        .overlay(Capsule().strokeBorder(ui::Color::white.opacity(0.35), 0.75))
        .frame(64, 6)
        .accessibilityHidden(true);
}

}  // namespace pelko
