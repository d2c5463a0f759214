// Capture through FFmpeg's libavdevice: the Video4Linux input on the first capture device
// (/dev/video*), decoded on a reader thread, converted to premultiplied ARGB and mirrored.
// A source names the input format, the address and its options, so tests feed the very same
// path from the "lavfi" test source (testsrc2) in place of a device.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/camera_capture.h"

namespace pelko::platform {

struct CameraSource {
    std::string format;  // "v4l2", "lavfi", …
    std::string url;     // "/dev/video0", "testsrc2=size=1280x720:rate=30", …
    std::map<std::string, std::string> options;
    bool operator==(const CameraSource&) const = default;
};

class FFmpegCaptureSessions final : public CaptureSessions {
public:
    // No source: the first Video4Linux capture device at the time of configure().
    explicit FFmpegCaptureSessions(std::optional<CameraSource> source = std::nullopt) : source_(std::move(source)) {}
    std::shared_ptr<CaptureSession> make(RunLoop& loop) override;
    bool hasDevice() override;

    // The Video4Linux capture devices, as libavdevice lists them.
    static std::vector<std::string> devices();

private:
    std::optional<CameraSource> source_;
};

// One frame's way from a decoded picture to the mirrored bitmap, for the benchmark: converts
// the frame (any FFmpeg pixel format) into `out`, mirrored left to right.
struct FrameConverter {
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;
    // `frame` is an AVFrame*.
    bool convert(const void* frame, Picture& out);

private:
    void* sws_ = nullptr;
};

}  // namespace pelko::platform
