/*
 * Finds or makes a wider picture for the current cover and publishes it with its source. Control
 * runs from prepare(), which numbers the job and posts it, through run(), which picks the base
 * picture and queues the enlargement, to finish(), which publishes. The callbacks that use members
 * first check that the object still lives, and a job whose number task_ has passed is dropped.
 */
#include "media/sharp_art.h"

#include <cmath>
#include <cstdlib>

namespace pelko {

SharpArt::SharpArt(platform::RunLoop& loop) : loop_(loop) {}

SharpArt::~SharpArt() {
    // The callbacks hold only weak references to this token, so dropping it first makes any that
    // run during or after the members' destruction return before they touch one.
    life_.reset();
}

std::optional<picture_filters::Thumbnail> SharpArt::tiny(const platform::Picture& image) {
    return picture_filters::thumbnail(image);
}

bool SharpArt::looksSame(const platform::Picture& a, const platform::Picture& b) {
    auto ta = tiny(a), tb = tiny(b);
    if (!ta || !tb) return false;
    long sum = 0;
    for (size_t i = 0; i < ta->size(); ++i) sum += std::abs(int((*ta)[i]) - int((*tb)[i]));
    return double(sum) / double(ta->size()) < 10;
}

std::optional<platform::Picture> SharpArt::enlarge(const platform::Picture& image) {
    // An odd last row or column is dropped: 601 becomes 600, and 63 becomes 62, which the next
    // line refuses.
    const int w = image.width / 2 * 2, h = image.height / 2 * 2;
    if (w < 64 || h < 64) return std::nullopt;
    auto even = picture_filters::crop(image, 0, 0, w, h);
    if (!even) return std::nullopt;
    // A width of 1000 gives 1.8, so 1000 × 800 grows to 1800 × 1440; 336 would need over 5 and
    // stops at 3, giving 1008.
    const double factor = std::min(double(target) / w, 3.0);
    if (factor <= 1) return std::nullopt;
    const int outW = int(std::lround(factor * w)), outH = int(std::lround(factor * h));
    return picture_filters::enlargeSharpened(*even, outW, outH, 0.4, 1.6);
}

void SharpArt::prepare(NowPlaying& np, std::function<void(const std::string&)> done) {
    Image artwork = np.artwork.get();
    if (!artwork || !np.hasCover.get()) return;
    if (working_ == artwork) return;
    working_ = artwork;
    // Counted before the width test, so a cover already wide enough still cancels the job begun
    // for the one before it.
    const uint64_t task = ++task_;
    if (width(artwork) >= target) return;
    std::weak_ptr<int> alive = life_;
    auto body = [this, alive, &np, artwork, done = std::move(done), task]() mutable {
        if (alive.expired()) return;
        run(np, std::move(artwork), std::move(done), task);
    };
    // Like a task started from here: it begins on a later turn of the main loop.
    loop_.post(std::move(body));
}

void SharpArt::run(NowPlaying& np, Image artwork, std::function<void(const std::string&)> done, uint64_t task) {
    std::weak_ptr<int> alive = life_;
    auto withBase = [this, alive, artwork, done = std::move(done), task](Image original) mutable {
        if (alive.expired() || task != task_) return;
        Image base = artwork;
        if (original && original->width > artwork->width && looksSame(*original, *artwork)) base = original;
        if (width(base) > target - 1) return finish(artwork, base, base, task, done);
        queue_.async([base] { return enlarge(*base); }, loop_,
                     [this, alive, artwork, base, done = std::move(done), task](std::optional<platform::Picture> big) {
                         if (alive.expired()) return;
                         Image shown = base;
                         if (big) {
                             auto enlarged = std::make_shared<const platform::Picture>(std::move(*big));
                             if (looksSame(*enlarged, *base)) shown = enlarged;
                         }
                         finish(artwork, base, shown, task, done);
                     });
    };
    if (np.player.get() == NowPlaying::Player::music)
        np.originalArtwork(std::move(withBase));
    else
        withBase(nullptr);
}

void SharpArt::finish(Image artwork, Image base, Image shown, uint64_t task,
                      const std::function<void(const std::string&)>& done) {
    // A superseded enlargement is not interrupted but ends here. When shown is still the artwork
    // itself nothing better was found, and result keeps its earlier value.
    if (task != task_ || working_ != artwork || shown == artwork) return;
    result = Result{artwork, shown};
    if (done)
        done(std::to_string(width(artwork)) + " pixels, original " + std::to_string(width(base)) + ", shown at " +
             std::to_string(width(shown)));
}

void SharpArt::waitForBackgroundWork() {
    queue_.waitUntilIdle();
}

}  // namespace pelko
