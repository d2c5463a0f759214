// A private X server (Xvfb) for tests and for starting without a display, optionally with
// a compositor (xcompmgr) so that transparent windows are blended in screenshots. The
// server picks a free display number itself; both processes end with this object, or with
// the thread that started them.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace pelko::platform {

class VirtualDisplay {
public:
    struct Options {
        int width = 1512;
        int height = 982;
        bool compositor = false;
    };

    // Whether Xvfb can be started at all.
    static bool available();
    // Starts the server and waits until it takes connections; nullptr (and why) when it cannot.
    static std::unique_ptr<VirtualDisplay> start(Options options, std::string* error = nullptr);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for xcb_connect or $DISPLAY.
    const std::string& name() const { return name_; }
    bool hasCompositor() const { return compositor_ > 0; }
    // Ends the compositor and the server, as when the user's X server goes away.
    void stop();

private:
    VirtualDisplay() = default;
    std::string name_;
    pid_t server_ = 0;
    pid_t compositor_ = 0;
};

}  // namespace pelko::platform
