#include "platform/linux/loaded_capture_sessions.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/loaded_module.h"
#include "platform/service_slot.h"
#include "platform/system_log.h"

#ifndef PELKO_CAMERA_MODULE
#define PELKO_CAMERA_MODULE ""
#endif

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

using MakeSessions = CaptureSessions* (*)(const CameraSource*);

// Stands in for the loaded session until configure() loads it, then passes everything on.
class DeferredSession final : public CaptureSession {
public:
    // Keeps references only, so the owner and the loop must outlive the session.
    DeferredSession(LoadedCaptureSessions& owner, RunLoop& loop) : owner_(owner), loop_(loop) {}

    bool configure() override {
        if (!inner()) {
            std::string error;
            CaptureSessions* sessions = owner_.loaded(error);
            if (!sessions) {
                platformNotice("camera: " + error);
                return false;
            }
            auto made = sessions->make(loop_);
            // The relays are connected before inner_ is set, so another thread cannot start the
            // session while its events still go nowhere.
            relays_ += made->didStartRunning.subscribe([this] { didStartRunning.send(); });
            relays_ += made->runtimeError.subscribe([this] { runtimeError.send(); });
            relays_ += made->wasInterrupted.subscribe([this] { wasInterrupted.send(); });
            relays_ += made->interruptionEnded.subscribe([this] { interruptionEnded.send(); });
            relays_ += made->frame.subscribe([this](const std::shared_ptr<const Picture>& f) { frame.send(f); });
            // Held only to the end of this block: inner() below takes the same mutex, which is not
            // recursive.
            std::lock_guard lock(mutex_);
            inner_ = std::move(made);
        }
        return inner()->configure();
    }
    void startRunning() override {
        if (auto s = inner()) s->startRunning();
    }
    void stopRunning() override {
        if (auto s = inner()) s->stopRunning();
    }
    bool isRunning() const override {
        auto s = inner();
        return s && s->isRunning();
    }

private:
    // Configured on the main loop, started and stopped on the mirror's queue.
    std::shared_ptr<CaptureSession> inner() const {
        std::lock_guard lock(mutex_);
        return inner_;
    }

    LoadedCaptureSessions& owner_;
    RunLoop& loop_;
    mutable std::mutex mutex_;
    std::shared_ptr<CaptureSession> inner_;
    SubscriptionBag relays_;
};

}  // namespace

LoadedCaptureSessions::LoadedCaptureSessions(std::optional<CameraSource> source) : source_(std::move(source)) {}
LoadedCaptureSessions::~LoadedCaptureSessions() = default;

// Tries the load once in this object's life, and a failure is not retried. The reason is kept in
// error_ so that later callers get it too. The module is handed a pointer to source_, or null when
// there is none.
CaptureSessions* LoadedCaptureSessions::loaded(std::string& error) {
    std::call_once(loaded_, [this] {
        if (void* make = loadedModuleSymbol("libPelkoCamera.so", PELKO_CAMERA_MODULE, "pelko_capture_sessions", error_))
            sessions_.reset(reinterpret_cast<MakeSessions>(make)(source_ ? &*source_ : nullptr));
    });
    if (!sessions_) error = "the capture could not be loaded: " + error_;
    return sessions_.get();
}

std::shared_ptr<CaptureSession> LoadedCaptureSessions::make(RunLoop& loop) {
    return std::make_shared<DeferredSession>(*this, loop);
}

// A given source counts as a device without a look at /dev.
bool LoadedCaptureSessions::hasDevice() {
    return source_ || !devices().empty();
}

std::vector<std::string> LoadedCaptureSessions::devices() {
    std::vector<std::string> out;
    std::error_code ec;
    // Errors end the walk without throwing, and what was found so far is returned.
    for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
        std::string path = it->path().string();
        // Tests the start of the name only: "video0" goes on, "v4l" is skipped.
        if (it->path().filename().string().rfind("video", 0) != 0) continue;
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability caps{};
        if (ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
            // `capabilities` covers the whole device, while `device_caps` covers this node alone.
            // Where the latter is filled in it decides, so a camera's metadata node is not listed
            // as a capture device.
            uint32_t what = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
            if (what & V4L2_CAP_VIDEO_CAPTURE) out.push_back(path);
        }
        close(fd);
    }
    // Sorted as text, so /dev/video10 comes before /dev/video2.
    std::sort(out.begin(), out.end());
    return out;
}

CaptureSessions& CaptureSessions::shared() {
    static LoadedCaptureSessions v4l2;
    return ServiceSlot<CaptureSessions>::get(v4l2);
}

void CaptureSessions::setShared(CaptureSessions* sessions) {
    ServiceSlot<CaptureSessions>::set(sessions);
}

}  // namespace pelko::platform
