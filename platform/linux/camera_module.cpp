// libPelkoCamera.so: FFmpeg's capture sessions, the one symbol the program looks up. The
// caller owns what it is given.
#include "platform/linux/ffmpeg_camera.h"

extern "C" __attribute__((visibility("default"))) pelko::platform::CaptureSessions* pelko_capture_sessions(
    const pelko::platform::CameraSource* source) {
    return new pelko::platform::FFmpegCaptureSessions(source ? std::optional(*source) : std::nullopt);
}
