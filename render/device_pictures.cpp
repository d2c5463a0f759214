/*
 * Draws the notch inside computers built from plain shapes and writes one PNG for each pairing of
 * machine and scene. The two render functions run alike: make the folder, open a private world at
 * the fixed picture time, set the preview settings, then for each pairing build a demo model,
 * apply a camera layout and hand renderBuiltView a closure that builds the picture. The picture
 * functions shrink a staged screen by one factor, the drawn width over the screen's width in
 * points. The layout applied to the model must therefore belong to the same screen size as the
 * picture, or the notch lands off centre.
 */
#include "render/device_pictures.h"

#include <algorithm>
#include <filesystem>

#include "platform/ui/offscreen_host.h"
#include "platform/ui/shape.h"
#include "render/add_on_demo.h"
#include "render/demo_model.h"
#include "render/demo_parts.h"
#include "render/picture_modes.h"
#include "render/private_world.h"
#include "render/staged_screen.h"

namespace pelko {

using namespace ui;
namespace fs = std::filesystem;
using P = NotchViewModel::Presentation;
using Pg = NotchViewModel::Page;

namespace {

// Puts the settings into one known state, so that nothing they held before can change a picture.
// The add-ons are replaced, not added to: an empty set turns on none.
void preparePreviewStore(Settings& settings, std::set<AddOn> addOns) {
    settings.isPreview = true;
    settings.pageOrder = std::vector<NotchPage>(NotchPage::defaultOrder());
    settings.hiddenPages = std::set<NotchPage>{};
    settings.addOns = std::move(addOns);
}

// The neck and the wider foot are stacked without a gap, 120 + 14 = 134 points high.
View stand(ui::Color colour) {
    return VStack(HorizontalAlignment::center, 0,
                  {View(Rectangle()).foregroundStyle(colour.opacity(0.9)).frame(300, 120),
                   View(Capsule()).foregroundStyle(colour).frame(380, 14)});
}

// The scale comes from the width alone, so the height must keep the screen's proportions: 1320
// points for a 2240-point screen gives about 0.589.
View desktopDisplay(const std::shared_ptr<NotchViewModel>& vm, Size screen, double width, double height, Date at) {
    StagedScreen staged;
    staged.scale = width / screen.width;
    staged.menuItems = true;
    staged.hasBattery = false;
    return staged.body(vm, at).frame(width, height).clipShape(RoundedRectangle(6));
}

}  // namespace

double desktopLayoutScale(double screenWidth) {
    return std::clamp(screenWidth / 1600, 1.0, 1.3);
}

// The display is 1320 points wide for either machine and its height follows from the screen: 1260
// * 1320 / 2240 = 742.5, and the same for 2560 × 1440.
View DesktopPicture(const std::shared_ptr<NotchViewModel>& vm, DesktopMac mac, Size screen, Date at) {
    const double w = 1320, h = screen.height * w / screen.width;
    View display = desktopDisplay(vm, screen, w, h, at);
    View setUp;
    if (mac == DesktopMac::iMac) {
        // The border of 14 on both sides makes 1320 + 28 = 1348, the width of the frame. The clip
        // comes after stacking, so that display and chin share one rounded outline, and before the
        // shadow, which it would otherwise cut off.
        View body =
            VStack(HorizontalAlignment::center, 0,
                   {display.padding(14).background(View(ui::Color::level(0.93))),
                    View(LinearGradient{Gradient::colors({ui::Color(0.45, 0.62, 0.86), ui::Color(0.33, 0.5, 0.78)})})
                        .frame(std::nullopt, 96)})
                .frame(1348, std::nullopt)
                .clipShape(RoundedRectangle(22))
                .shadow(ui::Color::black.opacity(0.25), 30, 0, 18);
        setUp = VStack(HorizontalAlignment::center, 0, {body, stand(ui::Color(0.36, 0.53, 0.8))});
    } else {
        View frame = display.padding(18)
                         .background(View(RoundedRectangle(24)).foregroundStyle(ui::Color::level(0.06)))
                         .overlay(RoundedRectangle(24).strokeBorder(ui::Color::level(0.78), 4))
                         .shadow(ui::Color::black.opacity(0.25), 30, 0, 18);
        // The box lines up with the stand's trailing edge at the bottom and is then moved 330
        // points right. As it is 190 wide, 140 points stay free between the foot and the box.
        View mini =
            View(RoundedRectangle(16))
                .foregroundStyle(LinearGradient{Gradient::colors({ui::Color::level(0.88), ui::Color::level(0.72)})})
                .frame(190, 52)
                .overlay(View(Circle()).foregroundStyle(ui::Color::level(0.55)).frame(6, 6).padding(Edge::leading, 18),
                         Alignment::leading)
                .shadow(ui::Color::black.opacity(0.2), 10, 0, 6)
                .offset(330, 0);
        setUp = VStack(HorizontalAlignment::center, 0,
                       {frame, ZStack(Alignment::bottomTrailing, {stand(ui::Color::level(0.78)), mini})});
    }
    // The frame must match the size given to renderBuiltView. The iMac with its stand takes 742.5
    // + 28 + 96 + 134 = 1000.5 of the 1400 points.
    return VStack(HorizontalAlignment::center, 0, {Spacer(0), setUp, Spacer(24)})
        .frame(1600, 1400)
        .background(View(LinearGradient{Gradient::colors({ui::Color::level(0.97), ui::Color::level(0.9)})}));
}

// Writes eight files, from imac-resting.png to mac-mini-morning.png. The world is declared before
// the models and so outlives each of them.
void renderDesktopShots(const std::string& folder) {
    makeFolder(folder);
    PrivateWorld world(kPictureTime);
    preparePreviewStore(*world.settings, {AddOn::moments, AddOn::weather, AddOn::calendar, AddOn::reminders});
    struct Mac {
        const char* name;
        DesktopMac kind;
        Size screen;
    };
    struct Scene {
        const char* name;
        P presentation;
        std::optional<Pg> page;
    };
    const Mac macs[] = {{"imac", DesktopMac::iMac, {2240, 1260}}, {"mac-mini", DesktopMac::macMini, {2560, 1440}}};
    // A scene without a page keeps the page the demo model starts with.
    const Scene scenes[] = {{"resting", P::closed, std::nullopt},
                            {"music", P::music, std::nullopt},
                            {"player", P::open, Pg::media},
                            {"morning", P::open, Pg::moments}};
    for (const Mac& mac : macs) {
        for (const Scene& scene : scenes) {
            // A new model for each picture keeps one scene's state out of the next.
            auto vm = makeDemoModel(scene.presentation);
            // The third value is the screen's centre line. For the 2240-point screen the whole
            // layout equals the one cameraLayout gives for the imac, so the two belong together
            // when either changes.
            CameraLayout layout{
                CameraArea::none, {0, 34}, mac.screen.width / 2, 29, desktopLayoutScale(mac.screen.width), 24};
            vm->apply(layout);
            if (scene.page) {
                // The page is assigned after the demo content, so it holds whatever that call
                // leaves behind.
                if (*scene.page == Pg::moments) showAddOnDemo("addon-moment-morning", *vm);
                vm->page = *scene.page;
            }
            // The closure takes the model, the Mac and the world by reference and reads the loop's
            // time when it runs, so it is good only during this pass of the loop.
            renderBuiltView(
                [&] {
                    return DesktopPicture(vm, mac.kind, mac.screen, world.loop.now()).colorScheme(ColorScheme::dark);
                },
                {1600, 1400}, fs::path(folder) / (std::string(mac.name) + "-" + scene.name + ".png"));
        }
    }
}

// These names become the start of the file names and are what siteDevice accepts. The empty string
// is reached only by a value outside the enum.
std::string_view rawName(SiteDevice device) {
    switch (device) {
        case SiteDevice::notch:
            return "notch";
        case SiteDevice::neo:
            return "neo";
        case SiteDevice::island:
            return "island";
        case SiteDevice::imac:
            return "imac";
    }
    return "";
}

// The inverse of rawName, found by trying each device, so the two cannot disagree. The match is
// exact: "imac" is found, "iMac" is not. A new device has to join this list too.
std::optional<SiteDevice> siteDevice(std::string_view raw) {
    for (SiteDevice d : {SiteDevice::notch, SiteDevice::neo, SiteDevice::island, SiteDevice::imac})
        if (rawName(d) == raw) return d;
    return std::nullopt;
}

Size screenSize(SiteDevice device) {
    switch (device) {
        case SiteDevice::notch:
            return {1470, 956};
        case SiteDevice::neo:
            return {1440, 900};
        case SiteDevice::island:
            return {1512, 982};
        case SiteDevice::imac:
            return {2240, 1260};
    }
    return {};
}

// The third value is half the width from screenSize, such as 1470 / 2 = 735 for the notch, so a
// change of screen size needs a change here.
CameraLayout cameraLayout(SiteDevice device) {
    switch (device) {
        case SiteDevice::notch:
            return {CameraArea::notch, {185, 33}, 735, 0, 1, 0};
        case SiteDevice::neo:
            return {CameraArea::none, {0, 34}, 720, 29, 1, 24};
        case SiteDevice::island:
            return {CameraArea::island, {58, 33}, 756, 6.5, 1, 0};
        case SiteDevice::imac:
            return {CameraArea::none, {0, 34}, 1120, 29, 1.3, 24};
    }
    return {};
}

// No picture for the notch leaves the staged screen's backdrop unset; the others get three colours
// running from the top to the lower leading corner.
std::optional<ui::Bitmap> wallpaper(SiteDevice device) {
    std::vector<ui::Color> colours;
    switch (device) {
        case SiteDevice::notch:
            return std::nullopt;
        case SiteDevice::neo:
            colours = {{0.06, 0.2, 0.31}, {0.14, 0.42, 0.53}, {0.85, 0.58, 0.4}};
            break;
        case SiteDevice::island:
            colours = {{0.07, 0.04, 0.15}, {0.29, 0.11, 0.39}, {0.75, 0.27, 0.42}};
            break;
        case SiteDevice::imac:
            colours = {{0.1, 0.17, 0.42}, {0.3, 0.27, 0.58}, {0.93, 0.58, 0.43}};
            break;
    }
    return ui::renderView(View(LinearGradient{Gradient::colors(colours), UnitPoint::top(), UnitPoint::bottomLeading()}),
                          {800, 500});
}

View SiteDevicePicture(const std::shared_ptr<NotchViewModel>& vm, SiteDevice device, Date at) {
    const Size s = screenSize(device);
    const double W = s.width, H = s.height;
    // Draws the screen `w` points wide with its proportions kept. Everything measured in screen
    // points has to be multiplied by k, about 0.34 for the notch laptop at 501.28.
    auto screen = [&](double w) {
        const double k = w / W;
        StagedScreen staged;
        staged.scale = k;
        staged.menuItems = true;
        staged.hasBattery = device != SiteDevice::imac;
        staged.backdrop = wallpaper(device);
        View drawn = staged.body(vm, at).frame(w, w * H / W);
        // The island at rest gets a black capsule painted over the staged screen, sized and placed
        // from the model's own notch size and top inset. Other states and devices are left as the
        // staged body draws them.
        if (device == SiteDevice::island && vm->presentation() == P::closed) {
            const Size notch = vm->notchSize.get();
            drawn = drawn.overlay(View(Capsule())
                                      .foregroundStyle(ui::Color::black)
                                      .frame(notch.width * k, notch.height * k)
                                      .padding(Edge::top, vm->topInset.get() * k),
                                  Alignment::top);
        }
        return drawn;
    };
    View machine;
    if (device == SiteDevice::imac) {
        const ui::Color c1(0.58, 0.72, 0.92), c2(0.4, 0.56, 0.83);
        // 439.92 plus a border of 15.04 on both sides is the 470 of the frame below. The chin is
        // 0.205 of the drawn screen's height, about 50.7 points.
        const double screenWidth = 439.92;
        View body =
            VStack(HorizontalAlignment::center, 0,
                   {screen(screenWidth)
                        .clipShape(RoundedRectangle(3))
                        .padding(15.04)
                        .background(View(ui::Color::level(0.95))),
                    View(LinearGradient{Gradient::colors({c1, c2})}).frame(std::nullopt, 0.205 * screenWidth * H / W)})
                .frame(470, std::nullopt)
                .clipShape(RoundedRectangle(16));
        machine = VStack(HorizontalAlignment::center, 0,
                         {body, View(LinearGradient{Gradient::colors({c2, c2.opacity(0.85)})}).frame(136.3, 74),
                          View(RoundedRectangle(2)).foregroundStyle(c2).frame(145.7, 6)})
                      .shadow(ui::Color::white.opacity(0.05), 16, 0, 4);
    } else {
        const bool dark = device == SiteDevice::island;
        const ui::Color light = ui::Color::level(dark ? 0.30 : 0.86), darkColour = ui::Color::level(dark ? 0.16 : 0.66);
        // Three layers with concentric corners: the shell's radius 17.68, less 1.5 for the glass
        // gives 16.18, and less 9.36 for the screen gives 8.32. The width is 501.28 + 2 * 9.36 =
        // 520; the extra height of 20.592 leaves 9.36 above the screen and 11.232 below it.
        View lid =
            ZStack(Alignment::top,
                   {View(RoundedRectangle(17.68)).foregroundStyle(darkColour),
                    View(RoundedRectangle(16.18)).foregroundStyle(ui::Color::level(0.035)).padding(1.5),
                    screen(501.28).clipShape(UnevenRoundedRectangle({8.32, 2, 2, 8.32})).padding(Edge::top, 9.36)})
                .frame(520, 501.28 * H / W + 20.592);
        // The base is 556.4 wide against the lid's 520, so it stands out 18.2 points on both
        // sides.
        View base =
            ZStack(Alignment::top,
                   {View(UnevenRoundedRectangle({3, 12, 12, 3}))
                        .foregroundStyle(LinearGradient{Gradient::colors({light, darkColour})}),
                    View(UnevenRoundedRectangle({0, 7, 7, 0})).foregroundStyle(darkColour.opacity(0.8)).frame(78, 6)})
                .frame(556.4, 15)
                .shadow(ui::Color::white.opacity(0.06), 14, 0, 4);
        machine = VStack(HorizontalAlignment::center, 0,
                         {lid, View(Rectangle()).foregroundStyle(ui::Color::level(0.06)).frame(447.2, 4), base});
    }
    return ZStack(Alignment::bottom, {View(ui::Color::black), machine.padding(Edge::bottom, 18)}).frame(600, 470);
}

void renderSiteDevices(const std::string& folder) {
    makeFolder(folder);
    PrivateWorld world(kPictureTime);
    preparePreviewStore(*world.settings, {});
    // Here "live" is the open panel on the media page, not the music presentation the desktop
    // shots use.
    const std::pair<const char*, P> scenes[] = {{"rest", P::closed}, {"live", P::open}};
    for (SiteDevice device : {SiteDevice::notch, SiteDevice::neo, SiteDevice::island, SiteDevice::imac}) {
        for (const auto& [scene, presentation] : scenes) {
            auto vm = makeDemoModel(presentation);
            vm->apply(cameraLayout(device));
            vm->page = Pg::media;
            renderBuiltView(
                [&] { return SiteDevicePicture(vm, device, world.loop.now()).colorScheme(ColorScheme::dark); },
                {600, 470}, fs::path(folder) / (std::string(rawName(device)) + "-" + scene + ".png"));
        }
    }
}

}  // namespace pelko
