// The application in front on an X desktop: the process (_NET_WM_PID) of the window that the
// window manager names in _NET_ACTIVE_WINDOW, told as the running-apps service tells it, or the
// window's WM_CLASS where it names no process or its process is no application. Each change of
// that root property is an activation. Window titles (_NET_WM_NAME, else WM_NAME) are read on a
// connection of their own, so that a read off the main thread never meets the main loop's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/frontmost_app.h"

namespace pelko::platform {

class X11Connection;

class X11FrontmostApp final : public FrontmostApp {
public:
    // `display` names the server the titles are read from: the connection's ($DISPLAY when none).
    explicit X11FrontmostApp(X11Connection& connection, std::string display = {});
    ~X11FrontmostApp() override;
    std::optional<FrontApp> current() override;
    WindowReader windowReader() override;

    // The program a WM_CLASS value names (the instance and the class, each ended by a NUL): the
    // class, else the instance, as valid UTF-8; empty when it names none.
    static std::string programName(std::string_view wmClass);

    // The longest title read; a longer one is cut (at a character's edge).
    static constexpr uint32_t titleLimit = 4096;

private:
    std::optional<uint32_t> cardinal(uint32_t window, uint32_t property, uint32_t type);
    X11Connection& x_;
    Subscription events_;
    uint32_t active_ = 0;
    uint32_t lastWindow_ = 0;
    struct TitleReader;
    std::shared_ptr<TitleReader> reader_;
};

}  // namespace pelko::platform
