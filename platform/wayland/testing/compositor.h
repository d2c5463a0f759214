// Test support: a Wayland compositor of the tests' own, with Xwayland, on a headless screen.
// sway (wlroots) runs headless with the software renderer and no input devices; it refuses to
// run as root, so a root test starts it as the unprivileged user "nobody", in a runtime folder
// of its own that root reaches all the same, and has Xwayland let root in. mutter (GNOME's)
// runs headless with a virtual monitor on a session bus the test gives, where its
// RemoteDesktop interface drives its input. Everything it started ends with this object.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

namespace pelko::testing {

class TestCompositor {
public:
    enum class Kind { sway, mutter };
    struct Options {
        int width = 1920;
        int height = 1080;
        int scale = 1;                 // sway only
        // sway only: more than one screen, side by side, each width × height. Such a sway runs
        // nested, its screens windows of a headless sway, so that one can be unplugged.
        int outputs = 1;
        bool xwayland = true;
        std::string sessionBus;        // mutter: the bus it serves its interfaces on
    };

    // Whether the compositor (and Xwayland) are installed.
    static bool available(Kind kind);
    // Starts it and waits until its Wayland socket and (when asked) its X display take
    // connections; nullptr (and why) when it cannot.
    static std::unique_ptr<TestCompositor> start(Kind kind, Options options, std::string* error = nullptr);
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    Kind kind() const { return kind_; }
    // The socket's absolute path: WAYLAND_DISPLAY takes it as it is.
    const std::string& waylandDisplay() const { return wayland_; }
    // ":N" and the file that lets this process in; empty without Xwayland.
    const std::string& xDisplay() const { return x_; }
    const std::string& xAuthority() const { return xauthority_; }
    // sway's IPC socket (swaymsg -s).
    const std::string& swaySocket() const { return swaySocket_; }
    // What a client of this desktop is started with: WAYLAND_DISPLAY, DISPLAY and XAUTHORITY.
    std::map<std::string, std::string> environment() const;
    // The compositor's own log so far (for a failing test's message).
    std::string log() const;
    // Whether the compositor still runs.
    bool isRunning();
    // Ends it now (the desktop going away under its clients).
    void stop();
    // A nested sway's screen ("WL-1", "WL-2") taken away, as when its cable is pulled; false
    // when it could not be.
    bool unplug(const std::string& output);

private:
    TestCompositor() = default;
    Kind kind_ = Kind::sway;
    std::string folder_;
    std::string wayland_, x_, xauthority_, swaySocket_;
    std::string outerSocket_;  // the headless sway a nested one runs in
    pid_t pid_ = 0;  // the leader of its process group
};

}  // namespace pelko::testing
