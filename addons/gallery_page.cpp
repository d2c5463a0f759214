/*
 * The footer's count is worked out afresh from settings.addOns at each body() call, and the grid
 * is handed the same settings, so a tile that is switched shows in the count when the page is next
 * built.
 */
#include "addons/gallery_page.h"

#include <algorithm>

#include "addons/add_on_grid.h"
#include "addons/small_button.h"
#include "settings/settings_window.h"

namespace pelko {

using namespace ui;

std::string GalleryPage::countText(size_t enabled) {
    if (enabled == 0) return "Tap to add";
    return std::to_string(enabled) + " on";
}

View GalleryPage::body() const {
    View grid = ScrollView(Axis::vertical, AddOnGrid{settings, 5, AddOn::gallery(), ui::Color::white}.body());
    // Those shown greyed count as off.
    const auto shown =
        std::count_if(settings.addOns->begin(), settings.addOns->end(), [](AddOn a) { return !a.whyUnavailable(); });
    // The spacer takes up the slack, which keeps the count at the leading edge and the button at
    // the trailing one.
    View footer = HStack(
        VerticalAlignment::center, std::nullopt,
        {Text(countText(size_t(shown))).font(Font::system(11)).foregroundStyle(ui::Color::white.opacity(0.5)), Spacer(),
         SmallButton{
             "See Them All", "square.grid.2x2", false, ui::Color::orange,
             [] { SettingsWindow::shared().show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::addOns)); }}
             .body()});
    return VStack(std::nullopt, {grid, footer});
}

}  // namespace pelko
