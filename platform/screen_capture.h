// Whether the program may capture the screen, and asking for it. X11 lets every client
// capture, so the desktop form always allows; the memory form lets tests refuse.
#pragma once

#include <functional>

namespace pelko::platform {

class ScreenCaptureAccess {
public:
    virtual ~ScreenCaptureAccess() = default;
    virtual bool preflight() = 0;
    // Asks the user; the answer comes back on the main loop.
    virtual void request(std::function<void(bool granted)> done) = 0;

    static ScreenCaptureAccess& shared();
    static void setShared(ScreenCaptureAccess* access);
};

class MemoryScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    bool preflight() override { return allowed; }
    void request(std::function<void(bool)> done) override {
        ++requests;
        done(grants);
    }
    bool allowed = true;
    bool grants = true;
    int requests = 0;
};

}  // namespace pelko::platform
