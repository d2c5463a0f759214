// The camera mirror: a live, mirrored picture from the camera for the mirror page and the
// get-ready card. It configures the first camera once per session, starts and stops the
// session on its own queue, retries once when the camera fails or does not start within 4 s,
// and keeps the camera running for 5 s after it is no longer wanted, so a quick return reuses
// it. Linux grants the camera when it opens: a camera that cannot be opened fails instead.
// Main thread only; the view model owns the one the notch shows.
#pragma once

#include <memory>
#include <optional>

#include "platform/camera_capture.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/serial_queue.h"

namespace pelko {

class CameraMirror : public ObservableObject {
public:
    enum class Status { off, starting, running, denied, unavailable };

    explicit CameraMirror(platform::RunLoop& loop);
    ~CameraMirror() override;

    Published<Status> status{this, Status::off};
    // When set, shown instead of live video.
    Published<std::shared_ptr<const platform::Picture>> demoImage{this};
    // Replaced by a fresh one on every rebuild.
    Published<std::shared_ptr<platform::CaptureSession>> session{this};
    // The session's newest frame, mirrored.
    Published<std::shared_ptr<const platform::Picture>> frame{this};

    // The owner's wish; off stops the camera 5 s later unless wanted again by then.
    void setRunning(bool on);
    // The unavailable message's Try Again.
    void tryAgain();

    bool isWanted() const { return wanted_; }
    // Wanted, or its stop still pending: the camera is kept.
    bool isActive() const { return wanted_ || stopLater_.isActive(); }

    // The timings and the retry policy.
    static constexpr double stopDelay = 5, startTimeout = 4;
    static constexpr int automaticRetries = 1;

private:
    void start();
    void begin();
    void stop();
    void rebuild();
    void failed();
    void listen();

    platform::RunLoop& loop_;
    bool configured_ = false, wanted_ = false, retried_ = false;
    SubscriptionBag observers_;
    platform::Cancellable stopLater_, watchdog_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    platform::SerialQueue queue_{"pelko.camera"};
};

// Whether the machine has a camera at all; the answer is kept for 5 s.
class MacCamera {
public:
    static bool isAvailable();
    // Tests fix the answer; none goes back to asking the system.
    static void setAvailableForTesting(std::optional<bool> available);
};

}  // namespace pelko
