// The X desktop's forms of the services the notch uses: one connection to the display, its
// screens (XRandR), panels, global pointer and buttons, drag pasteboard, clipboard (the
// CLIPBOARD selection), pop-up menus, the user's calendar folders, the sound theme's alert
// sounds and the activation of other programs' windows, installed as the shared instances for
// as long as this object lives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_loop.h"

namespace pelko::platform {
class X11Connection;
class X11MenuPresenter;
}  // namespace pelko::platform

namespace pelko {

class Desktop {
public:
    // Connects to the display (nullptr: $DISPLAY); none when no display answers.
    static std::unique_ptr<Desktop> open(platform::RunLoop& loop, const char* display = nullptr);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    platform::X11Connection& connection() const;
    platform::X11MenuPresenter& menus() const;

private:
    struct Services;
    explicit Desktop(std::unique_ptr<Services> services);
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
