// The full-screen lock-screen cover: the artwork over its blurred, mirrored backdrop, a large
// clock at the top, the controls in the lower middle and a round button at the bottom that
// puts the cover aside so the desktop's own login shows. The whole cover lies one screen
// height lower while the sheet is down. The controller's click test spares `controlsZone`.
#pragma once

#include "media/lock_sheet.h"
#include "media/now_playing.h"
#include "media/sharp_art.h"
#include "monitors/volume_monitor.h"
#include "platform/geometry.h"
#include "platform/ui/view.h"

namespace pelko {

ui::View LockArtView(NowPlaying& np, VolumeMonitor& volume, LockSheet& sheet, SharpArt& sharp);

struct LockArtLayout {
    // On a screen of the size, origin top left.
    static Rect controls(Size screen) {
        return {(screen.width - 0.38 * screen.width) / 2, 0.6 * screen.height, 0.38 * screen.width,
                0.3 * screen.height};
    }
    static Rect accountButton(Size screen) { return {(screen.width - 50) / 2, 0.957 * screen.height - 25, 50, 50}; }
    // The small player's panel, 380 × 132, centred, its top 0.79 × height − 132 down.
    static Rect player(Size screen) { return {(screen.width - 380) / 2, 0.79 * screen.height - 132, 380, 132}; }
};

}  // namespace pelko
