// The lock-screen cover: the playing track's artwork and controls over the lock screen. It
// needs the lock-screen layer, which Linux does not have (LockScreenLayer::make() gives none),
// so on this system it is never handed one and shows nothing.
// FIXME: the cover's sheet, screen light and artwork sharpening come with the lock-screen issue;
// this keeps what it was told, for the controller's tests.
#pragma once

#include <optional>

#include "media/lock_screen_layer.h"
#include "media/now_playing.h"
#include "platform/geometry.h"

namespace pelko {

class LockArt {
public:
    explicit LockArt(NowPlaying& nowPlaying) : nowPlaying_(nowPlaying) {}

    void locked(Rect screen, LockScreenLayer& layer) {
        screen_ = screen;
        layer_ = &layer;
        ++lockCount_;
    }
    void unlocked() {
        screen_.reset();
        layer_ = nullptr;
        ++unlockCount_;
    }

    std::optional<Rect> screen() const { return screen_; }
    int lockCount() const { return lockCount_; }
    int unlockCount() const { return unlockCount_; }

private:
    [[maybe_unused]] NowPlaying& nowPlaying_;
    std::optional<Rect> screen_;
    LockScreenLayer* layer_ = nullptr;
    int lockCount_ = 0, unlockCount_ = 0;
};

}  // namespace pelko
