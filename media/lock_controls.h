// The lock-screen cover's controls (title, artist, seekable progress, transport and volume,
// sized by the block's height), its thin capsule slider, and the small player card that takes
// the cover's place once it is put aside. They read the now-playing model and the volume
// monitor and send commands to them; their hosts make them dark and white.
#pragma once

#include <functional>
#include <optional>

#include "media/lock_sheet.h"
#include "media/now_playing.h"
#include "monitors/volume_monitor.h"
#include "platform/published.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"

namespace pelko {

// A value from 0 to 1 shown as a capsule filled from the leading edge, in a 20-point-high
// strip. A drag anywhere in it moves the fill at once (kept in `dragging`) and calls `set`
// once, on release, with the released fraction.
ui::View LockSlider(double value, double thickness, std::function<void(double)> set,
                    Published<std::optional<double>>& dragging);

ui::View LockControls(NowPlaying& np, VolumeMonitor& volume, double height, LockSheet& sheet);

ui::View LockPlayer(NowPlaying& np, LockSheet& sheet);

// The model's pictures as the views draw them, converted once per picture.
ui::Bitmap lockBitmap(const std::shared_ptr<const platform::Picture>& picture);

}  // namespace pelko
