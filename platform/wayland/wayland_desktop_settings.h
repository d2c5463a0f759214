// What a Wayland desktop says of natural scrolling and of the pointer's theme, where a program
// can read it: the protocol here (libwayland 1.21) tells neither. sway tells its touchpads'
// settings through its IPC (swaymsg); KDE keeps them in kcminputrc. The cursor's theme and size
// otherwise come from XCURSOR_THEME and XCURSOR_SIZE, which the compositors set for their
// programs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/wayland/wayland_connection.h"

namespace pelko::platform {

struct WaylandDesktopSettings {
    std::optional<bool> naturalScrolling;  // none: the desktop does not say
    WaylandCursorStyle cursor;

    // sway's answer to `swaymsg -t get_inputs`: natural scrolling when any touchpad has it on;
    // none when it lists no touchpad or is not a list of inputs.
    static std::optional<bool> swayNaturalScrolling(std::string_view inputs);
    // KDE's kcminputrc: the input devices' NaturalScroll (any one on), the mouse's cursor theme and size.
    static WaylandDesktopSettings fromKdeInput(std::string_view text);

    // Calls `done` once: at once, or on the loop when sway's IPC answers (the returned process,
    // which ends the question when it goes).
    static std::unique_ptr<Process> read(RunLoop& loop, std::function<void(WaylandDesktopSettings)> done);
};

}  // namespace pelko::platform
