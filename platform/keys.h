// Modifier keys as the program's shortcuts name them. On Linux, Control plays the command
// key's part (Ctrl-C copies), Alt the option key's and Super the control key's.
#pragma once

#include <cstdint>

namespace pelko::platform::KeyModifiers {
inline constexpr uint32_t command = 1u << 0;
inline constexpr uint32_t shift = 1u << 1;
inline constexpr uint32_t option = 1u << 2;
inline constexpr uint32_t control = 1u << 3;
}  // namespace pelko::platform::KeyModifiers

// The keys that type nothing, by their X key symbols: every form of the platform layer
// names keys this way (the memory forms too), so views need no display server's headers.
namespace pelko::platform::Keysym {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t backspace = 0xff08;
inline constexpr uint32_t tab = 0xff09;
inline constexpr uint32_t returnKey = 0xff0d;
inline constexpr uint32_t escape = 0xff1b;
inline constexpr uint32_t home = 0xff50;
inline constexpr uint32_t left = 0xff51;
inline constexpr uint32_t up = 0xff52;
inline constexpr uint32_t right = 0xff53;
inline constexpr uint32_t down = 0xff54;
inline constexpr uint32_t pageUp = 0xff55;
inline constexpr uint32_t pageDown = 0xff56;
inline constexpr uint32_t end = 0xff57;
inline constexpr uint32_t deleteKey = 0xffff;
inline constexpr uint32_t leftTab = 0xfe20;  // Shift-Tab
inline constexpr uint32_t keypadEnter = 0xff8d;

// The keypad's movement keys (Num Lock off) as the main keys they stand for.
constexpr uint32_t withoutKeypad(uint32_t sym) {
    switch (sym) {
        case 0xff95:
            return home;
        case 0xff96:
            return left;
        case 0xff97:
            return up;
        case 0xff98:
            return right;
        case 0xff99:
            return down;
        case 0xff9a:
            return pageUp;
        case 0xff9b:
            return pageDown;
        case 0xff9c:
            return end;
        case 0xff9f:
            return deleteKey;
        case keypadEnter:
            return returnKey;
        default:
            return sym;
    }
}
}  // namespace pelko::platform::Keysym
