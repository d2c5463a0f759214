/*
 * Judges the session from two environment variables alone, without contacting a compositor; an
 * empty WAYLAND_DISPLAY counts as unset.
 */
#include "platform/desktop_session.h"

#include <cstdlib>
#include <string_view>

namespace pelko::platform {

bool isWaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::string_view(type) == "wayland");
}

}  // namespace pelko::platform
