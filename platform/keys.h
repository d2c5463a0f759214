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
