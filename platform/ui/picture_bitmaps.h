// Bitmaps made from decoded pictures (a song's cover, the lock screen's artwork), kept while
// their picture lives so that a cover is converted and scaled once, not on every frame.
// Together they are held to maxBytes, the least recently drawn going first (the one being
// drawn always stays), and they all go with the kit's other caches
// (ViewHost::releaseSharedCaches). Safe from any thread (films draw off the main one).
#pragma once

#include <cstddef>
#include <memory>

#include "platform/picture.h"
#include "platform/ui/bitmap.h"

namespace pelko::ui {

class PictureBitmaps {
public:
    static constexpr size_t maxBytes = 16u << 20;
    static constexpr size_t maxEntries = 16;

    // The picture as a bitmap of `scale` pixels a point; null for none.
    static Bitmap bitmap(const std::shared_ptr<const platform::Picture>& picture, double scale = 1);
    // The picture filling a square of `pixels` pixels (`scale` pixels a point): the shorter side
    // fits, the longer one is cut in the middle.
    static Bitmap tile(const std::shared_ptr<const platform::Picture>& picture, int pixels, double scale);

    static size_t bytes();
    static size_t count();
    static void release();
};

}  // namespace pelko::ui
