// The blurred backdrop behind the lock-screen cover: the artwork's centred square at 320
// pixels between two mirrored copies (960 × 320), blurred (Gaussian, radius 11, clamped edges).
// One backdrop is kept, for the artwork it was made from; a new artwork replaces it. Main thread.
#pragma once

#include <memory>

#include "platform/picture.h"

namespace pelko {

struct ArtBackdrop {
    // The artwork itself when no backdrop can be made of it.
    static std::shared_ptr<const platform::Picture> image(const std::shared_ptr<const platform::Picture>& artwork);
    static constexpr int side = 320;
    static constexpr double blurRadius = 11;
    // Forgets the kept backdrop (benchmarks of the cold path).
    static void forget();
};

}  // namespace pelko
