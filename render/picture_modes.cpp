#include "render/picture_modes.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/notch_root_view.h"
#include "app/open_notch_view.h"
#include "clock/clock_state.h"
#include "core/platform_words.h"
#include "media/lock_art_view.h"
#include "media/lock_controls.h"
#include "media/lock_sheet.h"
#include "media/sharp_art.h"
#include "moments/screenshots.h"
#include "platform/ui/shape.h"
#include "render/add_on_demo.h"
#include "render/demo_model.h"
#include "render/demo_parts.h"
#include "render/notch_pane_preview.h"
#include "render/private_world.h"
#include "render/renderer.h"
#include "render/staged_screen.h"
#include "settings/settings_view.h"
#include "settings/settings_window.h"

namespace pelko {

using namespace ui;
namespace fs = std::filesystem;

namespace {

// The cover on the lock screen, with the notch hanging over it.
View lockComposition(const std::string& name, const std::shared_ptr<NotchViewModel>& vm, LockSheet& sheet,
                     SharpArt& sharp, Date at) {
    constexpr double W = 1470, H = 956;
    // With the cover put aside only the player is drawn, centred by hand: (1470 − 380) / 2 = 545.
    // Otherwise the whole lock art view takes its place.
    View cover = name == "put-aside" ? LockPlayer(vm->nowPlaying, sheet).frame(380, 132).offset(545, 623.24)
                                     : LockArtView(vm->nowPlaying, vm->volume, sheet, sharp);
    // Children are placed from the top-left corner, so the offsets are plain screen coordinates,
    // and later ones lie on top: the notch comes last to hang over the cover, at (1470 − 760) / 2
    // = 355.
    return ZStack(
               Alignment::topLeading,
               {
                   View(LinearGradient{Gradient::colors({ui::Color::teal, ui::Color::indigo})}),
                   VStack(HorizontalAlignment::center, 0,
                          {Text("Wed 16 Dec").font(Font::system(26, FontWeight::semibold)),
                           Text("12:24").font(Font::system(130, FontWeight::bold))})
                       .opacity(0.9)
                       .frame(W, std::nullopt)
                       .padding(Edge::top, 0.09 * H),
                   VStack(HorizontalAlignment::center, 9,
                          {View(Circle()).foregroundStyle(ui::Color::white.opacity(0.85)).frame(46, 46),
                           Text("Account").font(Font::system(15, FontWeight::semibold)),
                           Text(platformWords("Touch ID or Enter Password"))
                               .font(Font::system(12, FontWeight::medium))
                               .opacity(0.75)})
                       .frame(W, std::nullopt)
                       .padding(Edge::top, 0.828 * H),
                   cover,
                   NotchRootView::body(vm, at).frame(760, 340).offset((W - 760) / 2, 0),
               })
        .foregroundStyle(ui::Color::white)
        .frame(W, H)
        .colorScheme(ColorScheme::dark);
}

}  // namespace

bool isBuilt(const std::function<View()>& make) {
    const int standIns = NotBuiltYetCount();
    make();
    return NotBuiltYetCount() == standIns;
}

void renderBuiltView(const std::function<View()>& make, Size size, const fs::path& to) {
    if (isBuilt(make)) renderView(make, size, to);
}

void renderUIShots(const std::string& folder) {
    makeFolder(folder);
    PrivateWorld world(kPictureTime);
    SettingsWindow window;
    SettingsWindow::setShared(&window);

    using Kind = SettingsWindow::Place::Kind;
    using Place = SettingsWindow::Place;
    // The first part becomes the file's name. Place::of takes either a kind of pane or a single
    // add-on, whose own page is then shown.
    const std::vector<std::pair<const char*, Place>> pictures{
        {"settings-notch", Place::of(Kind::notch)},
        {"settings-addons", Place::of(Kind::addOns)},
        {"settings-addon-weather", Place::of(AddOn::weather)},
        {"settings-addon-moments", Place::of(AddOn::moments)},
        {"settings-addon-colour", Place::of(AddOn::colour)},
        {"settings-addon-headphones", Place::of(AddOn::headphones)},
        {"settings-general", Place::of(Kind::general)},
        {"settings-activities", Place::of(Kind::activities)},
        {"settings-arrange", Place::of(Kind::arrange)},
        {"settings-extras", Place::of(Kind::extras)},
        {"settings-clock", Place::of(Kind::clock)},
        {"settings-about", Place::of(Kind::about)},
    };

    const Date now = world.loop.now();
    // The clock is given the world's loop and defaults, so it must not outlive `world`. Declared
    // after it, this pointer is released first; the copy in ClockState::preview is cleared by hand
    // below.
    auto clock = std::make_shared<ClockState>(world.loop, *world.defaults, ClockState::StartsLive::yes);
    clock->showDemo(
        std::nullopt, std::nullopt,
        {{1, 7, 30, "Gym", 31, now, true, std::nullopt}, {2, 9, 0, std::nullopt, 0, now, false, std::nullopt}},
        ClockState::defaultCities);
    ClockState::preview = clock;
    world.settings->addOns = AddOn::starters();
    // The notch pane gets its preview through this hook, which has to be set before the pane is
    // built.
    setNotchPreviewMaker(makeNotchPanePreview);

    for (const auto& [stem, place] : pictures) {
        // The closure holds the window by reference and reads the place when the view is built, so
        // the place is set first.
        window.place = place;
        renderView([&window] { return SettingsView(window); }, {860, 640},
                   fs::path(folder) / (std::string(stem) + ".png"));
    }
    // Undoes the three hooks while the window and the world still exist. Left set, they would
    // carry the demo clock and a pointer to a dead window into whatever runs next.
    setNotchPreviewMaker({});
    ClockState::preview = nullptr;
    SettingsWindow::setShared(nullptr);
}

void renderLockShots(const std::string& folder) {
    makeFolder(folder);
    PrivateWorld world(kPictureTime);
    // Each picture has its own model, sheet and art, so nothing the first one changes shows in the
    // second.
    for (const std::string name : {"art", "put-aside"}) {
        auto vm = makeDemoModel(NotchViewModel::Presentation::music);
        LockSheet sheet;
        SharpArt sharp(world.loop);
        renderView([&] { return lockComposition(name, vm, sheet, sharp, world.loop.now()); }, {1470, 956},
                   fs::path(folder) / ("lock-" + name + ".png"));
    }
}

// No value means no filter, which is different from a list: with a list, only the add-ons in it
// are drawn.
std::optional<std::vector<std::string>> addOnOnly(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return splitList(*value, ',');
}

// Every add-on's demo is named after its raw name except that of moments, which has a name of its
// own.
std::string addOnDemoName(AddOn addOn) {
    if (addOn == AddOn::moments) return "addon-moment-ready";
    return "addon-" + std::string(addOn.rawName());
}

// Replaces the content of the calendar and of several add-ons with a fixed, everyday set. It
// writes to the shared AddOns as well as to the model passed in, so its effect outlasts that
// model.
void tidyDemo(NotchViewModel& vm) {
    // All the times below are seconds from this moment: the call starts in 300, five minutes, and
    // ends in 3000, fifty minutes; the coffee is 14'400 away, four hours.
    const Date now = platform::RunLoop::main().now();
    vm.calendar.showDemo(
        {agendaItem("1", "Call with Mum", now + 300, now + 3000, colors::blue, "https://us02web.zoom.us/j/1"),
         agendaItem("2", "Dentist", now + 5400, now + 7200, colors::red),
         agendaItem("3", "Coffee with Mira", now + 14'400, now + 19'800, colors::orange)});
    AddOns& addOns = AddOns::shared();
    using Content = ClipboardHistory::Content;
    addOns.clipboard.showDemo({Content::text("See you at seven!"), Content::text("14 Main Street"),
                               Content::text("Booking reference 48213"), Content::text("Oat milk, bread, lemons")},
                              ClipboardHistory::Access::allowed);
    addOns.whereWasI.story = demoStory(now);
    // The demo flags first, so that neither the list nor the tiles are saved.
    RemindersList& reminders = addOns.reminders;
    reminders.isDemo = true;
    reminders.status = platform::CalendarAccess::fullAccess;
    // The item dated at the start of the day carries false, the two with an hour true. 90'000
    // seconds is 25 hours, so the last one falls on the next day.
    reminders.items = std::vector<RemindersList::Item>{
        {"1", "Book the dentist", startOfDay(now), false, colors::blue},
        {"2", "Water the plants", now + 7200, true, colors::green},
        {"3", "Call the bank", now + 90'000, true, colors::orange},
    };
    addOns.tray.files = std::vector<fs::path>{demoApp("Calendar"), demoApp("Notes"), demoApp("Photos")};
    addOns.notes.isDemo = true;
    addOns.notes.text =
        "Gift ideas for Mira\n\u2022 The blue scarf\n\u2022 Cinema tickets\n\u2022 That book about bees\n\nAsk Mum for "
        "the cake recipe";
    addOns.launcher.isDemo = true;
    std::vector<Launcher::Item> apps;
    for (const char* name : {"Calendar", "Notes", "Music", "Maps", "Photos", "Mail"})
        apps.push_back(Launcher::Item::app("/usr/share/applications/" + std::string(name) + ".desktop"));
    addOns.launcher.items = apps;
}

View note(const std::string& symbol, const std::string& text) {
    return VStack(HorizontalAlignment::center, 12,
                  {SystemImage(symbol).font(Font::system(58, FontWeight::medium)),
                   Text(text).font(Font::system(17, FontWeight::semibold))});
}

// The list is static, so the reference stays good after the call. Each label is text of its own,
// not worked out from its colour, so the two have to be changed together.
const std::vector<std::pair<ui::Color, std::string>>& colourArtDefaults() {
    static const std::vector<std::pair<ui::Color, std::string>> colours{{ui::Color(1, 0.5, 0.41), "#FF8069"},
                                                                        {ui::Color(1, 0.68, 0.34), "#FFAE57"},
                                                                        {ui::Color(0.35, 0.42, 1), "#5A6CFF"}};
    return colours;
}

View ColourArt(const std::vector<std::pair<ui::Color, std::string>>& colours) {
    std::vector<ui::Color> stops;
    for (const auto& [c, name] : colours) stops.push_back(c);
    // The second colour is the one shown large, #FFAE57 with the defaults; a list of one shows its
    // only colour. The list must not be empty, as front() needs an element.
    const auto& shown = colours.size() > 1 ? colours[1] : colours.front();
    return ZStack({
        View(LinearGradient{Gradient::colors(stops), UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
        VStack(HorizontalAlignment::center, 14,
               {View(Circle())
                    .foregroundStyle(shown.first)
                    .frame(104, 104)
                    .overlay(View(Circle().stroke(ui::Color::white, 8)))
                    .shadow(ui::Color::black.opacity(0.3), 14, 0, 6),
                Text(shown.second)
                    .font(Font::system(20, FontWeight::semibold, FontDesign::monospaced))
                    .padding(Edges::horizontal(), 16)
                    .frame(std::nullopt, 38)
                    .background(View(Capsule()).foregroundStyle(ui::Color::black.opacity(0.8)))})
            .foregroundStyle(ui::Color::white),
    });
}

// The tint and the dashed border are applied after the padding, so they enclose the text with a
// margin, like a selection dragged around it. Applied before, they would hug the letters.
View CaptureArt() {
    const ui::Color ink(0.2, 0.16, 0.3);
    return ZStack({
        Wallpaper(),
        View(RoundedRectangle(10))
            .foregroundStyle(ui::Color(0.98, 0.95, 0.88))
            .frame(300, 190)
            .shadow(ui::Color::black.opacity(0.33), 12)
            .overlay(VStack(HorizontalAlignment::center, 8,
                            {Text("SUMMER FAIR").font(Font::system(13, FontWeight::heavy)).tracking(3),
                             Text("Saturday, 2 pm")
                                 .font(Font::system(28, FontWeight::bold))
                                 .padding(EdgeInsets{6, 14, 6, 14})
                                 .background(View(ui::Color::blue.opacity(0.2)))
                                 .overlay(View(Rectangle().strokeBorder(ui::Color::blue,
                                                                        StrokeStyle{.lineWidth = 2, .dash = {6, 4}}))),
                             Text("The Village Green").font(Font::system(15, FontWeight::medium))})
                         .foregroundStyle(ink)),
    });
}

namespace {

// The alert pictures enlarge the card as far as it fits, 16 points clear of each side: at 1.2
// the 440-point card is 528 wide and loses its ends to the 500-point picture.
double alertScale(const NotchViewModel& vm) {
    // For the 440-point card this is 468 / 440, about 1.06. Cards up to 390 points wide keep the
    // full 1.2, since 390 × 1.2 = 468.
    return std::min(1.2, (500 - 2 * 16) / vm.size().width);
}

}  // namespace

void renderAddOnPictures(const std::string& folder) {
    makeFolder(folder);
    PrivateWorld world(kPictureTime);
    Settings& settings = *world.settings;
    // Every page is put in the default order and none is hidden, so the page an add-on brings can
    // be shown.
    settings.pageOrder = std::vector<NotchPage>(NotchPage::defaultOrder());
    settings.hiddenPages = std::set<NotchPage>{};
    const auto only = addOnOnly(
        std::getenv("PELKO_ADDON_ONLY") ? std::optional<std::string>(std::getenv("PELKO_ADDON_ONLY")) : std::nullopt);
    using P = NotchViewModel::Presentation;

    for (AddOn addOn : AddOn::allCases()) {
        const std::string raw(addOn.rawName());
        // The filter compares raw names, the same ones the files are called by.
        if (only && std::find(only->begin(), only->end(), raw) == only->end()) continue;
        // Just the add-on in the picture is switched on; the one from the turn before is replaced.
        settings.addOns = std::set<AddOn>{addOn};
        // A fresh model each time, so that an alert or a forced presentation set for one add-on
        // doesn't reach the next.
        auto vm = makeDemoModel(P::open);
        // A fixed notch of 185 × 32 points, where the settings preview takes the current layout:
        // the pictures then don't depend on the screen of the machine that draws them.
        CameraLayout layout;
        layout.area = CameraArea::notch;
        layout.size = {185, 32};
        vm->apply(layout);
        // The order counts, as later writes win: first the add-on's own demo, then the everyday
        // content over it, then the page and the special cases below.
        showAddOnDemo(addOnDemoName(addOn), *vm);
        tidyDemo(*vm);
        // An add-on without a page leaves the model on the page it had.
        if (auto page = addOn.page()) vm->page = *page;

        double scale = 1;
        std::optional<std::pair<std::string, std::string>> caption;
        if (addOn == AddOn::focus) AddOns::shared().focus.showDemo(1122, FocusTimer::Phase::work, 2);
        if (addOn == AddOn::awake) {
            vm->forcedPresentation = P::awake;
            scale = 1.45;
            caption = {{"sun.max.fill", "Staying awake"}};
        }
        if (addOn == AddOn::downloads) {
            vm->forcedPresentation = P::download;
            scale = 1.45;
            caption = {{"doc.zipper", "Photos from Mira.zip"}};
        }
        if (addOn == AddOn::headphones) {
            vm->forcedPresentation = P::alert;
            vm->alert = demoAlert("speaker.slash.fill", colors::pink, "Headphones", "Gone, so paused",
                                  {{"Play Aloud", false}, {"OK", true}}, true);
            // Measured after the presentation and the alert are set, because the scale is worked
            // out from the model's size at this moment.
            scale = alertScale(*vm);
        }
        if (addOn == AddOn::screenshots) {
            vm->forcedPresentation = P::alert;
            NotchAlert alert = demoAlert("camera.viewfinder", colors::teal, "Screenshot", "Drag it anywhere",
                                         {{"Copy", true}, {"Copy Text", false}}, true);
            // The picture is put into the alert before the alert is handed to the model, so the
            // model gets it complete.
            alert.image = Screenshots::demoImage();
            vm->alert = alert;
            scale = alertScale(*vm);
        }

        // These live outside the closures because the view is built more than once, by isBuilt and
        // again by the renderer, and each build must find the same state.
        LockSheet sheet;
        SharpArt sharp(world.loop);
        // Three add-ons have art of their own instead of a notch; the rest fall through to the
        // staged screen. The return type is spelled out because the branches yield different
        // types.
        auto content = [&]() -> View {
            if (addOn == AddOn::capture) return CaptureArt();
            if (addOn == AddOn::colour) return ColourArt(colourArtDefaults());
            // Scaling by 256 / 956 brings the height to 256 but the width only to about 394. The
            // further 1.28 makes that about 504, enough to fill the 500 points, and the height
            // that now sticks out is clipped in `make`.
            if (addOn == AddOn::lockArt)
                return LockArtView(vm->nowPlaying, vm->volume, sheet, sharp)
                    .frame(1470, 956)
                    .scaleEffect(256.0 / 956)
                    .frame(500, 256)
                    .scaleEffect(1.28);
            StagedScreen screen;
            screen.scale = scale;
            screen.menuItems = false;
            View staged = screen.body(vm, world.loop.now());
            if (!caption) return staged;
            return staged.overlay(note(caption->first, caption->second)
                                      .foregroundStyle(ui::Color::white)
                                      .shadow(ui::Color::black.opacity(0.25), 8)
                                      .offset(0, 24));
        };
        // The clipping matters for the scaled content, which may reach beyond the 500 × 256
        // picture.
        auto make = [&] { return content().frame(500, 256).clipped().colorScheme(ColorScheme::dark); };

        if (!isBuilt(make)) continue;  // its page is still a stand-in
        ui::Bitmap picture = renderSettled(make, {500, 256}, 1.2);
        // A picture that came out null writes no file, and the loop goes on with the next add-on.
        if (!picture.isNull()) picture.writeJPEG(fs::path(folder) / (raw + ".jpg"), 86);
    }
}

}  // namespace pelko
