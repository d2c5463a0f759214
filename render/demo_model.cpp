/*
 * Builds a view model in a fixed state and supplies its cover, either read from a file or drawn
 * with Cairo. makeDemoModel() fills the parts one after another, quieting the spectrum and the
 * brightness timer before it sets their levels, and forces the presentation last.
 */
#include "render/demo_model.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/run_loop.h"
#include "platform/ui/bitmap.h"

namespace pelko {

namespace {

std::shared_ptr<const platform::Picture> drawnCover() {
    // Drawn in the cover's own upright coordinates (origin bottom left), so y is flipped here.
    constexpr double side = 600;
    // Turns a bottom edge and a height into Cairo's top edge: flip(0, 250) is 350, so the ground
    // covers 350 to 600.
    auto flip = [](double y, double h) { return side - y - h; };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(side), int(side));
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, side);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 1.0, 0.42, 0.35);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 1.0, 0.70, 0.32);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this gives up only ours.
    cairo_pattern_destroy(gradient);

    cairo_set_source_rgb(cr, 1.0, 0.93, 0.72);
    // flip(190, 240) is 170, which puts the centre at 290 and the disc between 170 and 410. The
    // ground, painted afterwards from 350 down, hides its lowest 60 units.
    cairo_arc(cr, 300, flip(190, 240) + 120, 120, 0, 2 * std::numbers::pi);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 0.42, 0.16, 0.40);
    cairo_rectangle(cr, 0, flip(0, 250), side, 250);
    cairo_fill(cr);

    cairo_set_source_rgba(cr, 0.95, 0.55, 0.45, 0.5);
    const double bars[][2] = {{205, 220}, {160, 180}, {115, 140}, {70, 100}};
    for (const auto& [y, width] : bars) {
        // The radius is half the bar's height of 10, so the two arcs form fully round ends and
        // Cairo joins them with straight lines. The first bar, 220 wide, runs from x = 190 to 410
        // with its top at 385.
        const double x = 300 - width / 2, top = flip(y, 10), r = 5;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + width - r, top + r, r, -std::numbers::pi / 2, std::numbers::pi / 2);
        cairo_arc(cr, x + r, top + r, r, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    auto picture = std::make_shared<platform::Picture>(ui::Bitmap::adopt(surface).picture());
    return picture;
}

}  // namespace

std::shared_ptr<const platform::Picture> demoArtwork() {
    if (const char* path = std::getenv("PELKO_ART")) {
        if (auto bitmap = ui::Bitmap::read(path); bitmap && !bitmap->isNull())
            return std::make_shared<platform::Picture>(bitmap->picture());
    }
    return drawnCover();
}

void showDemoTrack(NowPlaying& np, const DemoTrack& track, Date now) {
    np.showDemo(track, now);
}

std::shared_ptr<NotchViewModel> makeDemoModel(NotchViewModel::Presentation presentation) {
    auto vm = std::make_shared<NotchViewModel>();
    const Date now = platform::RunLoop::main().now();
    vm->notchSize = Size{185, 32};
    showDemoTrack(vm->nowPlaying, {"Golden Hour", "Pelko Sessions", 214, 87, demoArtwork()}, now);
    vm->spectrum.setActive(false);
    vm->spectrum.levels = std::array<float, 5>{0.55f, 0.95f, 0.7f, 0.85f, 0.45f};
    vm->volume.level = 0.62f;
    vm->volume.isMuted = false;
    vm->brightness.isDemo = true;
    // Cancelled before the level is set, so no later tick can replace it.
    vm->brightness.timer.cancel();
    vm->brightness.level = 0.75f;
    vm->airPods.current =
        AirPodsMonitor::Headphones{"AirPods Max", "airpodsmax", 82, std::nullopt, std::nullopt, std::nullopt};
    // Raised from its present value rather than set to a fixed one, so it is sure to differ from
    // before.
    vm->airPods.connectCount = vm->airPods.connectCount.get() + 1;
    vm->clock.showDemo(std::nullopt, std::nullopt, {}, ClockState::defaultCities);
    vm->forcedPresentation = presentation;
    return vm;
}

}  // namespace pelko
