// The kind of session the desktop runs. On a Wayland session the compositor keeps the volume and
// brightness keys: grabs made on its X server never see them.
#pragma once

namespace pelko::platform {

// True when the session is a Wayland compositor's: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE
// says "wayland". Read afresh on each call.
bool isWaylandSession();

}  // namespace pelko::platform
