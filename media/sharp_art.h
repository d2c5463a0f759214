// A larger, crisper copy of the artwork now playing, for the lock-screen cover: Music's own
// full-size cover when that is larger and shows the same picture, else the artwork enlarged
// (Lanczos-3) and its luminance sharpened, on a worker queue. The cover controller calls
// prepare() each time it updates the cover; the cover view shows `result` only while its
// source is the very artwork it shows. Main thread, except the enlargement.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/now_playing.h"
#include "media/picture_filters.h"
#include "platform/picture.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/serial_queue.h"

namespace pelko {

class SharpArt : public ObservableObject {
public:
    using Image = std::shared_ptr<const platform::Picture>;
    struct Result {
        Image source;  // the artwork it was made from (kept, so its identity cannot be reused)
        Image image;
        bool operator==(const Result&) const = default;
    };
    // The width everything aims at; narrower artwork is worked on.
    static constexpr int target = 1800;

    explicit SharpArt(platform::RunLoop& loop);
    ~SharpArt() override;

    Published<std::optional<Result>> result{this};

    // Takes up the model's current cover once; `done` hears one line when a result is published.
    void prepare(NowPlaying& np, std::function<void(const std::string&)> done);

    static int width(const platform::Picture* image) { return image ? image->width : 0; }
    static int width(const Image& image) { return width(image.get()); }
    // Their 12 × 12 thumbnails differ by a mean below 10 a byte.
    static bool looksSame(const platform::Picture& a, const platform::Picture& b);
    // The even-cropped picture enlarged towards 1800 pixels (at most three times) and sharpened;
    // none under 64 pixels or when there is nothing to enlarge. Any thread.
    static std::optional<platform::Picture> enlarge(const platform::Picture& image);
    static std::optional<picture_filters::Thumbnail> tiny(const platform::Picture& image);

    // Waits for the enlargements queued so far (tests, the self-test).
    void waitForBackgroundWork();

private:
    void run(NowPlaying& np, Image artwork, std::function<void(const std::string&)> done, uint64_t task);
    void finish(Image artwork, Image base, Image shown, uint64_t task,
                const std::function<void(const std::string&)>& done);

    platform::RunLoop& loop_;
    platform::SerialQueue queue_{"pelko.sharpart"};
    Image working_;
    uint64_t task_ = 0;  // a new preparation cancels the one before by moving this on
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
