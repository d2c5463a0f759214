// The camera's capture, as the mirror drives it: a session is configured once with the first
// capture device, started and stopped on the mirror's own queue (both block), and reports on
// the main loop that it started running, failed, was interrupted or may go on again, and each
// newest frame, already mirrored. On Linux it is Video4Linux through FFmpeg (platform/linux);
// tests give the same input path FFmpeg's own test source instead of a device.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/picture.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    // Takes the first capture device as its input; false when there is none or it cannot be used.
    virtual bool configure() = 0;
    // Both block: call them off the main thread. Starting returns once the device is open
    // and streaming, or has failed (then runtimeError follows).
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    // Whether frames are coming (any thread).
    virtual bool isRunning() const = 0;

    // On the main loop.
    Signal<> didStartRunning, runtimeError, wasInterrupted, interruptionEnded;
    // The newest frame, mirrored; frames that arrive while one waits for the loop replace it.
    Signal<std::shared_ptr<const Picture>> frame;
};

class CaptureSessions {
public:
    virtual ~CaptureSessions() = default;
    virtual std::shared_ptr<CaptureSession> make(RunLoop& loop) = 0;
    // Whether the machine has a capture device at all.
    virtual bool hasDevice() = 0;

    // The Video4Linux one unless tests install another.
    static CaptureSessions& shared();
    static void setShared(CaptureSessions* sessions);
};

// Sessions on a camera that opens and never gives a frame, as one another program holds:
// starting and stopping return at once and nothing is ever reported. The self-test and the
// tests drive the mirror's watchdog with it in virtual time, with no reader thread to wait for.
class SilentCaptureSessions final : public CaptureSessions {
public:
    std::shared_ptr<CaptureSession> make(RunLoop&) override { return std::make_shared<Session>(); }
    bool hasDevice() override { return true; }

private:
    struct Session final : CaptureSession {
        bool configure() override { return true; }
        void startRunning() override {}
        void stopRunning() override {}
        bool isRunning() const override { return false; }
    };
};

}  // namespace pelko::platform
