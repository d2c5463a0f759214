// How long the user has left the input devices alone, from the compositor's idle notices
// (ext_idle_notifier_v1, else org_kde_kwin_idle): it says when the seat has been still for a
// second and when input came again, anywhere on the desktop, so the time since the last input
// is known to within that second. The notices do not tell keys from other input: a key's time
// is taken to be the last input's.
#pragma once

#include <memory>

#include "platform/input_idle.h"
#include "platform/wayland/wayland_connection.h"

struct org_kde_kwin_idle_timeout;
struct ext_idle_notification_v1;

namespace pelko::platform {

class WaylandInputIdle final : public InputIdle {
public:
    // None when the compositor offers neither protocol (or has no seat).
    static std::unique_ptr<WaylandInputIdle> make(WaylandConnection& connection);
    ~WaylandInputIdle() override;

    double secondsSinceLastEvent() const override;
    double secondsSinceLastKeyDown() const override { return secondsSinceLastEvent(); }
    // Which protocol it listens to, for the log.
    const char* source() const;

    static constexpr double notice = 1;  // seconds of stillness the compositor reports

private:
    explicit WaylandInputIdle(WaylandConnection& connection) : connection_(connection) {}
    struct Listeners;
    void idled();
    void resumed();

    WaylandConnection& connection_;
    org_kde_kwin_idle_timeout* kde_ = nullptr;
    ext_idle_notification_v1* ext_ = nullptr;
    bool idle_ = false;
    double lastInput_ = 0;  // the loop's uptime
};

}  // namespace pelko::platform
