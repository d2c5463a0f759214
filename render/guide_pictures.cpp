/*
 * Draws the welcome guide by stepping one guide and one demo notch, shared by all the pictures,
 * through raw pages 0 to 3 in a private world.
 */
#include "render/guide_pictures.h"

#include <filesystem>

#include "app/welcome_view.h"
#include "monitors/mirror_view.h"
#include "render/demo_model.h"
#include "render/demo_parts.h"
#include "render/picture_modes.h"
#include "render/private_world.h"
#include "settings/welcome_guide.h"

namespace pelko {

void renderGuideShots(const std::string& folder) {
    makeFolder(folder);
    PrivateWorld world(kPictureTime);
    WelcomeGuide guide;  // never opened
    WelcomeGuide::setShared(&guide);
    auto vm = makeDemoModel(NotchViewModel::Presentation::music);
    vm->isPlain = true;
    world.settings->addOns = AddOn::starters();
    for (int raw = 0; raw < 4; ++raw) {
        guide.page = *WelcomeGuide::pageFromRaw(raw);
        // Set again for each page, so every picture starts from the same open notch whatever the
        // drawing before it changed.
        vm->camera.demoImage = demoMirrorImage();
        vm->page = NotchViewModel::Page::media;
        vm->forcedPresentation = NotchViewModel::Presentation::open;
        renderBuiltView([&] { return WelcomeView(guide, vm).background(ui::View(ui::Color::level(0.13))); },
                        {kWelcomeWidth, kWelcomeHeight},
                        std::filesystem::path(folder) / ("guide-" + std::to_string(raw + 1) + ".png"));
    }
    // The guide is a local, so the shared pointer to it must go before it does.
    WelcomeGuide::setShared(nullptr);
}

}  // namespace pelko
