// The desktop's forms of the services the notch uses, installed as the shared instances for as
// long as this object lives. The X form: one connection to the display, its screens (XRandR),
// panels, global pointer and buttons, drag pasteboard, clipboard (the CLIPBOARD selection),
// pop-up menus and the activation of other programs' windows. The Wayland form: the screens,
// panels (layer surfaces), the pointer over the program's surfaces, menus and idle time from
// the compositor, and what only X offers through Xwayland where it runs. Both: the user's
// calendar folders, the sound theme's alert sounds, application icons.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_loop.h"

namespace pelko::platform {
class X11Connection;
class X11MenuPresenter;
class WaylandConnection;
}  // namespace pelko::platform

namespace pelko {

class Desktop {
public:
    // The X form: connects to the display (nullptr: $DISPLAY); none when no display answers.
    static std::unique_ptr<Desktop> open(platform::RunLoop& loop, const char* display = nullptr);
    // The Wayland form on the compositor (nullptr: $WAYLAND_DISPLAY), when it offers the layer
    // shell, with X (nullptr: $DISPLAY, where set) for what only X offers; none otherwise, and why.
    static std::unique_ptr<Desktop> openWayland(platform::RunLoop& loop, const char* wayland = nullptr,
                                                const char* display = nullptr, std::string* why = nullptr);
    // The program's choice, with one information line on which form runs and why: the Wayland
    // form when $WAYLAND_DISPLAY is set and the compositor offers the layer shell, else the X
    // form (under Xwayland when $WAYLAND_DISPLAY is set).
    static std::unique_ptr<Desktop> choose(platform::RunLoop& loop);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The X connection: the X form's, or Xwayland's beside the Wayland form (x11() is none
    // without it). connection() and menus() are the X form's.
    platform::X11Connection& connection() const;
    platform::X11Connection* x11() const;
    platform::X11MenuPresenter& menus() const;
    // The Wayland form's connection; none in the X form.
    platform::WaylandConnection* wayland() const;

private:
    struct Services;
    explicit Desktop(std::unique_ptr<Services> services);
    static std::unique_ptr<Desktop> start(platform::RunLoop& loop, std::unique_ptr<platform::WaylandConnection> wayland,
                                          const char* display);
    std::unique_ptr<Services> services_;
};

// The user's one interactive copy, a lock in $XDG_RUNTIME_DIR held until the process ends:
// false when another copy holds it (said on standard error and in the log). Without a runtime
// folder every start runs, and the log says so.
bool claimInstance();

// The interactive application on the current display: the desktop's services, the session
// lock, the now-playing helper, the delegate's launch, then the main loop until Quit,
// SIGINT/SIGTERM or the end of its X server. `launched`, when given, runs on the main loop
// once the delegate has launched (a test looks at the services of the running program there).
int runApplication(const std::vector<std::string>& arguments, std::function<void()> launched = {});

// The update rehearsal: only the update driver, on the HTTP client, checking at once and
// installing without waiting for idle time. Runs until the install replaces the process.
int runUpdateRehearsal();

}  // namespace pelko
