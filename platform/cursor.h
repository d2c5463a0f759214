// The pointer's look over part of a window, as views ask for it: a window host shows it from
// the desktop's cursor theme.
#pragma once

#include <vector>

namespace pelko::platform {

enum class Cursor { arrow, pointingHand, openHand, closedHand, iBeam, crosshair };

// A shape's names in cursor themes: the freedesktop cursor names first, then the older names
// themes still carry, then the X core cursor font's.
inline std::vector<const char*> cursorThemeNames(Cursor shape) {
    switch (shape) {
        case Cursor::arrow:
            return {"default", "left_ptr"};
        case Cursor::pointingHand:
            return {"pointer", "pointing_hand", "hand2"};
        case Cursor::openHand:
            return {"grab", "openhand", "hand1"};
        case Cursor::closedHand:
            return {"grabbing", "closedhand", "fleur"};
        case Cursor::iBeam:
            return {"text", "ibeam", "xterm"};
        case Cursor::crosshair:
            return {"crosshair", "cross"};
    }
    return {"left_ptr"};
}

}  // namespace pelko::platform
