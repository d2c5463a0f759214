// A drawn laptop screen for the pictures: the wallpaper (or a backdrop picture), the menu bar
// or the lock screen, the camera housing, the live notch and, on request, the search bar. It
// lays out a virtual screen of the offered size divided by `scale` and scales it into place,
// so a smaller virtual screen draws the notch larger.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notch_view_model.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"

namespace pelko {

struct StagedScreen {
    double scale = 1;
    bool menuItems = true;
    bool lockScreen = false;
    std::optional<double> searchBarTop;
    bool hasBattery = true;
    std::optional<ui::Bitmap> backdrop;

    // Draws the screen on the model, whose notch is evaluated at `at`.
    ui::View body(const std::shared_ptr<NotchViewModel>& vm, Date at) const;
};

struct MenuBarMock {
    Size notch;
    double reserved = 0;
    bool showItems = true;
    bool hasBattery = true;

    static const std::vector<std::string>& menus();
    static const std::vector<std::string>& allStatus();
    std::vector<std::string> status() const;
    ui::View body() const;
};

ui::View SearchBarMock();
ui::View LockScreenMock();
ui::View Wallpaper();

}  // namespace pelko
