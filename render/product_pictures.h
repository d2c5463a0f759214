// The product pictures (PELKO_PRODUCT_SHOTS): thirteen feature pictures, a headline and a
// line over a staged screen, 1200 × 750 points; fourteen cut-outs of the same scenes in
// "site/"; the tall overview that tiles them and the picture of what is new.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/notch_view_model.h"
#include "platform/ui/view.h"

namespace pelko {

struct Shot {
    enum class Setup { none, clock, world, timer, meeting, lowBattery };
    std::string file;
    NotchViewModel::Presentation state;
    std::string title, subtitle;
    bool lockScreen = false, mirror = false, spotlight = false;
    Setup setup = Setup::none;
};

struct SiteShot {
    std::string name, shot;
    Size size;
    double designWidth;
};

const std::vector<Shot>& productShots();
const std::vector<SiteShot>& siteShots();
// The demo model of a scene.
std::shared_ptr<NotchViewModel> model(const Shot& shot);

ui::View ProductShot(const Shot& shot, const std::shared_ptr<NotchViewModel>& vm, Date at);
ui::View FeatureTile(const Shot& shot, const std::shared_ptr<NotchViewModel>& vm, double scale, bool large, Date at);
using Tile = std::pair<Shot, std::shared_ptr<NotchViewModel>>;
ui::View Overview(const std::vector<Tile>& tiles, Date at);
ui::View WhatsNew(const Tile& hero, const Tile& left, const Tile& right, Date at);

void renderProductShots(const std::string& folder);

}  // namespace pelko
