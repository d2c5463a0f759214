// The program's camera: FFmpeg's capture (platform/linux/ffmpeg_camera.h), kept with
// libavdevice in libPelkoCamera.so and loaded when a session is first configured, so a program
// whose mirror never opens never maps FFmpeg. Whether there is a device is asked of the
// Video4Linux devices themselves, without loading it.
#pragma once

#include <mutex>

#include "platform/linux/ffmpeg_camera.h"

namespace pelko::platform {

class LoadedCaptureSessions final : public CaptureSessions {
public:
    explicit LoadedCaptureSessions(std::optional<CameraSource> source = std::nullopt);
    ~LoadedCaptureSessions() override;
    std::shared_ptr<CaptureSession> make(RunLoop& loop) override;
    bool hasDevice() override;

    // The loaded capture; null, with the reason in `error`, when it cannot be loaded.
    CaptureSessions* loaded(std::string& error);
    // The Video4Linux devices that capture video (/dev/video*), sorted.
    static std::vector<std::string> devices();

private:
    std::optional<CameraSource> source_;
    std::once_flag loaded_;
    std::unique_ptr<CaptureSessions> sessions_;
    std::string error_;
};

}  // namespace pelko::platform
