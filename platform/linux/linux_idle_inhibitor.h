// The desktop's idle inhibitor. First choice: org.freedesktop.ScreenSaver Inhibit and
// UnInhibit on the session bus, which GNOME, KDE, Xfce and the other desktops answer; where no
// desktop answers, the X server's screen-saver suspend (as video players keep a screen awake)
// on a connection of its own. A hold ends with this process either way: the desktop drops the
// inhibitors of a bus name that leaves, the X server the suspension of a client that leaves.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/idle_inhibitor.h"

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus
struct xcb_connection_t;

namespace pelko::platform {

class LinuxIdleInhibitor final : public IdleInhibitor {
public:
    // Either way may be missing (nullptr, or a display that does not open); with neither, every
    // request fails.
    LinuxIdleInhibitor(std::unique_ptr<sdbus::IConnection> session, const char* display);
    ~LinuxIdleInhibitor() override;  // ends every hold it still has
    LinuxIdleInhibitor(const LinuxIdleInhibitor&) = delete;
    LinuxIdleInhibitor& operator=(const LinuxIdleInhibitor&) = delete;

    Hold inhibit(const std::string& reason) override;
    void release(Hold hold) override;
    // The desktop's own list where it has one to ask (KDE's policy agent, GNOME's session manager).
    std::optional<std::vector<std::string>> listedHolds() override;
    // The screensaver's SimulateUserActivity, else the X server's screen-saver reset.
    bool declareUserActivity() override;

    bool hasBus() const { return session_ != nullptr; }
    bool hasXServer() const { return x_ != nullptr; }

    static constexpr const char* applicationName = "Pelko";

private:
    struct Held {
        enum class Way { bus, xServer } way;
        uint32_t cookie = 0;
        std::string reason;
    };
    std::optional<uint32_t> busInhibit(const std::string& reason);
    bool xSuspend(bool suspend);

    std::unique_ptr<sdbus::IConnection> session_;
    std::unique_ptr<sdbus::IProxy> screenSaver_;
    xcb_connection_t* x_ = nullptr;
    std::map<Hold, Held> held_;
    Hold last_ = none;
    bool toldFallback_ = false;
};

// The session bus and the display (nullptr: $DISPLAY), as the program runs.
std::unique_ptr<LinuxIdleInhibitor> makeLinuxIdleInhibitor(const char* display = nullptr);

}  // namespace pelko::platform
