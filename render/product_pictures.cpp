/*
 * Draws the product pictures: one captioned picture for each shot, smaller ones for the site, and
 * two tall summary pictures. Two fixed tables drive it; a site entry names its shot by file name,
 * which findShot looks up. For each picture model() puts a demo view model into the shot's state,
 * and a StagedScreen draws the screen around it, with words laid over it by ProductShot or
 * FeatureTile. renderProductShots runs it all inside one PrivateWorld, which has to outlive the
 * models and whose loop gives the views their time.
 */
#include "render/product_pictures.h"

#include <filesystem>

#include "core/platform_words.h"
#include "monitors/mirror_view.h"
#include "platform/ui/shape.h"
#include "render/demo_model.h"
#include "render/demo_parts.h"
#include "render/picture_modes.h"
#include "render/private_world.h"
#include "render/staged_screen.h"

namespace pelko {

using namespace ui;
namespace fs = std::filesystem;
using P = NotchViewModel::Presentation;
using Setup = Shot::Setup;

namespace {

const ui::Color kDark(0.05, 0.05, 0.08);

// The icon is asked for at 216 and shown at 108 points, which suits pictures drawn at two pixels
// to the point. The spacer at the end pushes icon and words to the left.
View header(const std::string& title) {
    return HStack(22, VerticalAlignment::center,
                  {Image(programIcon(216)).resizable().frame(108, 108),
                   VStack(HorizontalAlignment::leading, 4,
                          {Text(title).font(Font::system(60, FontWeight::bold)),
                           Text(platformWords("Your Mac's notch, finally useful."))
                               .font(Font::system(24, FontWeight::medium))
                               .foregroundStyle(ui::Color::white.opacity(0.65))}),
                   Spacer()})
        .padding(Edge::bottom, 8);
}

// Matches the whole file name, without its extension. The pointer goes into the static table and
// so stays valid; a name that is not there gives null, which callers must check.
const Shot* findShot(const std::string& file) {
    for (const Shot& s : productShots())
        if (s.file == file) return &s;
    return nullptr;
}

}  // namespace

// Built once, at the first call, so references and pointers into it last as long as the program.
// The file name is also the key used by siteShots and renderProductShots, so renaming one means
// changing it there too. The optional values at the end are positional: lock screen, mirror,
// spotlight, then the setup.
const std::vector<Shot>& productShots() {
    static const std::vector<Shot> shots{
        {"1-now-playing", P::open, "Your music, in the notch.",
         platformWords("Music, Spotify, Safari, Chrome: whatever's playing. Hover to open.")},
        {"2-live-activity", P::music, "Always at a glance.", "Album art and a visualiser that moves with the music."},
        {"3-airpods", P::airpods, "AirPods, the iPhone way.",
         "Connect them and see the battery, right where you're looking."},
        {"4-volume", P::volume, "Volume, in the notch.",
         "The level shows right where you're looking. No permission needed."},
        {"5-brightness", P::brightness, "Brightness, too.",
         platformWords("The same for your screen. Hiding the macOS pop-up is optional.")},
        {"6-lock-screen", P::music, "Even on the Lock Screen.",
         platformWords("Your music stays in the notch while your Mac is locked."), true},
        {"7-mirror", P::open, "A mirror, one swipe away.", "Swipe down on the notch to check yourself before a call.",
         false, true},
        {"8-clock", P::open, "A clock in the notch.",
         "World clock, timers, alarms and a stopwatch. No extra permissions.", false, false, false, Setup::clock},
        {"9-timer", P::timer, "Timers that stay in view.", "Your timer counts down right beside the camera.", false,
         false, false, Setup::timer},
        {"10-meeting", P::alert, "Never late to a call.", "A reminder five minutes before, with a Join button.", false,
         false, false, Setup::meeting},
        {"11-low-battery", P::alert, "Low battery, before it's late.",
         "A heads-up at 20% and 10%, and when you're fully charged.", false, false, false, Setup::lowBattery},
        {"12-spotlight", P::closed, platformWords("Spotlight, under the notch."),
         platformWords("Optional: \u2318Space opens Apple's own search bar right below the notch."), false, false,
         true},
        {"13-world-clock", P::open, "World clock, at a glance.",
         "Your cities, each with its time and how far ahead it is.", false, false, false, Setup::world},
    };
    return shots;
}

// Each entry holds the picture's name, the shot it shows, its size in points and the width of
// virtual screen fitted into it. A smaller design width enlarges the notch: 700 / 800 draws at
// 0.875, while 800 / 1147 draws at about 0.70. One shot may serve several entries, as
// "1-now-playing" does.
const std::vector<SiteShot>& siteShots() {
    static const std::vector<SiteShot> shots{
        {"hero-now-playing", "1-now-playing", {1200, 540}, 1280},
        {"now-playing", "1-now-playing", {900, 420}, 1147},
        {"clock", "8-clock", {900, 420}, 1147},
        {"world-clock", "13-world-clock", {900, 420}, 1147},
        {"mirror", "7-mirror", {900, 540}, 1147},
        {"lock-screen", "6-lock-screen", {800, 350}, 1147},
        {"spotlight", "12-spotlight", {800, 350}, 1147},
        {"meeting", "10-meeting", {800, 300}, 1147},
        {"battery", "11-low-battery", {800, 300}, 1147},
        {"live-activity", "2-live-activity", {700, 262}, 800},
        {"airpods", "3-airpods", {700, 262}, 800},
        {"volume", "4-volume", {700, 262}, 800},
        {"brightness", "5-brightness", {700, 262}, 800},
        {"timer", "9-timer", {700, 262}, 800},
    };
    return shots;
}

std::shared_ptr<NotchViewModel> model(const Shot& shot) {
    auto vm = makeDemoModel(shot.state);
    // The shot's mirror flag and its setup are applied in turn to this model. The mirror comes
    // first, so a setup that chooses a page would win over it.
    if (shot.mirror) {
        vm->page = NotchViewModel::Page::mirror;
        vm->camera.demoImage = demoMirrorImage();
    }
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a Setup is added.
    switch (shot.setup) {
        case Setup::none:
            break;
        case Setup::clock:
            vm->page = NotchViewModel::Page::clock;
            vm->clock.tab = ClockState::Tab::timer;
            vm->clock.showDemo(272, std::nullopt, {}, ClockState::defaultCities);
            break;
        case Setup::world:
            vm->page = NotchViewModel::Page::clock;
            vm->clock.tab = ClockState::Tab::world;
            vm->clock.showDemo(std::nullopt, std::nullopt, {}, ClockState::defaultCities);
            break;
        case Setup::timer:
            // The same demo values as the clock setup, so the open clock and the timer beside the
            // camera agree. The page is not touched, because this shot asks for P::timer and not
            // for the open notch.
            vm->clock.showDemo(272, std::nullopt, {}, ClockState::defaultCities);
            break;
        case Setup::meeting:
            // The words are fixed and not worked out from the picture's time, so moving
            // kPictureTime does not change the "14:30" here.
            vm->alert = demoAlert("video.fill", colors::blue, "Design review", "In 5 min \u00b7 14:30",
                                  {{"Join", true}, {"Dismiss", false}}, false);
            break;
        case Setup::lowBattery:
            vm->alert =
                demoAlert("battery.25percent", colors::red, "Low Battery", "20% remaining. Plug in soon.", {}, false);
            break;
    }
    return vm;
}

View ProductShot(const Shot& shot, const std::shared_ptr<NotchViewModel>& vm, Date at) {
    // Chooses how wide a virtual screen fills the 1200 points: 1280 for the larger contents, a
    // scale of 0.9375, or 1147 for the small ones, about 1.046, so that a volume or timer shot
    // appears slightly bigger.
    const bool wide = shot.spotlight || shot.lockScreen || shot.state == P::alert || shot.state == P::open;
    StagedScreen screen;
    screen.scale = wide ? 1200.0 / 1280 : 1200.0 / 1147;
    screen.lockScreen = shot.lockScreen;
    if (shot.spotlight) screen.searchBarTop = 50;
    // Places the caption 80 points from the bottom under tall contents and 230 otherwise. It
    // differs from `wide` in one case: the spotlight shot is closed, so it has the wide screen but
    // the higher caption.
    const bool low = shot.state == P::alert || shot.state == P::open || shot.lockScreen;
    View words = VStack(HorizontalAlignment::center, 14,
                        {Spacer(), Text(shot.title).font(Font::system(52, FontWeight::bold)),
                         Text(shot.subtitle)
                             .font(Font::system(21, FontWeight::medium))
                             .foregroundStyle(ui::Color::white.opacity(0.75))
                             .multilineTextAlignment(TextAlignment::center)
                             .frame(FlexFrame{.maxWidth = 900})})
                     .foregroundStyle(ui::Color::white)
                     .shadow(ui::Color::black.opacity(0.25), 20, 0, 4)
                     .padding(Edge::bottom, low ? 80 : 230);
    return ZStack(Alignment::top, {screen.body(vm, at), words}).frame(1200, 750).clipped();
}

// The tile takes all the room it is offered, so the caller has to set the height, and the width
// comes from the row it stands in. `large` raises the type sizes and the padding and, except on a
// lock screen, turns on the menu items.
View FeatureTile(const Shot& shot, const std::shared_ptr<NotchViewModel>& vm, double scale, bool large, Date at) {
    StagedScreen screen;
    screen.scale = scale;
    screen.menuItems = large && !shot.lockScreen;
    screen.lockScreen = shot.lockScreen;
    if (shot.spotlight) screen.searchBarTop = 50;
    View words = VStack(HorizontalAlignment::leading, 6,
                        {Spacer(), Text(shot.title).font(Font::system(large ? 42 : 28, FontWeight::bold)),
                         Text(shot.subtitle)
                             .font(Font::system(large ? 20 : 16, FontWeight::medium))
                             .foregroundStyle(ui::Color::white.opacity(0.75))})
                     .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading})
                     .padding(large ? 36 : 26)
                     .shadow(ui::Color::black.opacity(0.25), 14, 0, 3);
    // The order matters: the clip rounds off the screen and the words first, and the border is
    // laid on afterwards so that the clip does not cut into it.
    return ZStack(Alignment::top, {screen.body(vm, at), words})
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity})
        .clipShape(RoundedRectangle(28))
        .overlay(RoundedRectangle(28).stroke(ui::Color::white.opacity(0.08), 1));
}

// Sorts the tiles into rows by what their shots are, not by their place in the table. A shot that
// matches no rule gets no tile: the world clock is open and has a setup of its own, so it is in
// none of the rows.
View Overview(const std::vector<Tile>& tiles, Date at) {
    // Gives a pointer into the caller's vector, or null when nothing matches; each use below
    // allows for the null, so a missing shot just drops its tile.
    auto first = [&](auto pred) -> const Tile* {
        for (const Tile& t : tiles)
            if (pred(t.first)) return &t;
        return nullptr;
    };
    auto tile = [at](const Tile& t, double scale, bool large) {
        return FeatureTile(t.first, t.second, scale, large, at);
    };
    Views rows{header("Pelko")};
    if (auto* hero = first([](const Shot& s) { return s.state == P::open && !s.mirror && s.setup == Setup::none; }))
        rows.push_back(tile(*hero, 1.6, true).frame(std::nullopt, 520));
    if (auto* spot = first([](const Shot& s) { return s.spotlight; }))
        rows.push_back(tile(*spot, 1.5, false).frame(std::nullopt, 400));
    std::vector<const Tile*> grid;
    // Takes the small states and leaves out those with a place elsewhere. From the present table
    // that is six shots: live activity, AirPods, volume, brightness, timer and low battery.
    for (const Tile& t : tiles)
        if (t.first.state != P::open && !t.first.lockScreen && !t.first.spotlight && t.first.setup != Setup::meeting)
            grid.push_back(&t);
    // Two tiles to a row; with an odd number the last one stands alone and takes the full width.
    for (size_t i = 0; i < grid.size(); i += 2) {
        Views pair{tile(*grid[i], 1.5, false)};
        if (i + 1 < grid.size()) pair.push_back(tile(*grid[i + 1], 1.5, false));
        rows.push_back(HStack(24, pair).frame(std::nullopt, 300));
    }
    // Null picks are dropped and a row left with no tiles is not added, so no empty gap of the
    // row's height appears.
    auto rowOf = [&](std::vector<std::pair<const Tile*, double>> picks, double height) {
        Views row;
        for (auto [t, scale] : picks)
            if (t) row.push_back(tile(*t, scale, false));
        if (!row.empty()) rows.push_back(HStack(24, row).frame(std::nullopt, height));
    };
    rowOf({{first([](const Shot& s) { return s.setup == Setup::clock; }), 1.25},
           {first([](const Shot& s) { return s.setup == Setup::meeting; }), 1.5}},
          440);
    rowOf({{first([](const Shot& s) { return s.lockScreen; }), 1.3},
           {first([](const Shot& s) { return s.mirror; }), 1.2}},
          520);
    // The height is fixed to suit eight rows: 2780 points of tiles, seven gaps of 24 (168) and 120
    // of padding leave 136 for the header, whose icon and bottom padding need 116. One more grid
    // row would add 324, and this frame, the size in renderProductShots and the test would have to
    // follow.
    return VStack(HorizontalAlignment::leading, 24, rows)
        .foregroundStyle(ui::Color::white)
        .padding(60)
        .frame(1600, 3204, Alignment::top)
        .background(View(kDark));
}

View WhatsNew(const Tile& hero, const Tile& left, const Tile& right, Date at) {
    struct Point {
        const char *symbol, *title, *text;
    };
    const Point points[] = {
        {"lock.shield", "Fewer permissions",
         platformWords(
             "The clock is built in, so Pelko never asks for Full Disk Access. Accessibility is now optional.")},
        {"gearshape", "Settings in the notch",
         platformWords("A gear beside the tabs opens every option, without a trip to the menu bar.")},
        {"bolt", "Quicker to step aside", "Move away and Pelko closes sooner."},
    };
    Views cards;
    // Each card may grow without limit, so the three share the row evenly. The fixed icon height
    // keeps the titles level although the symbols differ, and the text keeps its full height,
    // wrapping instead of being cut short.
    for (const Point& p : points)
        cards.push_back(
            VStack(HorizontalAlignment::leading, 10,
                   {SystemImage(p.symbol).font(Font::system(26, FontWeight::semibold)).frame(std::nullopt, 32),
                    Text(p.title).font(Font::system(24, FontWeight::bold)),
                    Text(p.text)
                        .font(Font::system(18, FontWeight::medium))
                        .foregroundStyle(ui::Color::white.opacity(0.7))
                        .fixedSize(false, true)})
                .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::topLeading})
                .padding(26)
                .background(View(RoundedRectangle(28)).foregroundStyle(ui::Color::white.opacity(0.06))));
    // Of the 1470 points, 560 and 360 go to the tiles, 96 to the four gaps and 120 to the padding.
    // That leaves 334 for the header, the cards and the last line, so longer card texts have
    // little room to grow.
    return VStack(HorizontalAlignment::leading, 24,
                  {header("What's new in Pelko 2.3"),
                   FeatureTile(hero.first, hero.second, 1.6, true, at).frame(std::nullopt, 560),
                   // At 1.1 the open clock page (230 points) ends above the caption of its
                   // 360-point tile; at 1.25 it ran into it.
                   HStack(24, {FeatureTile(left.first, left.second, 1.1, false, at),
                               FeatureTile(right.first, right.second, 1.1, false, at)})
                       .frame(std::nullopt, 360),
                   HStack(VerticalAlignment::top, 24, cards),
                   Text(platformWords("Timers and alarms ring while your Mac is awake. Requires a Mac with a notch."))
                       .font(Font::system(17, FontWeight::medium))
                       .foregroundStyle(ui::Color::white.opacity(0.5))})
        .foregroundStyle(ui::Color::white)
        .padding(60)
        .frame(1600, 1470, Alignment::top)
        .background(View(kDark));
}

void renderProductShots(const std::string& folder) {
    makeFolder(folder);
    // Made before any model and declared ahead of them all, so that every model is created under
    // the private settings and destroyed before those are taken away.
    PrivateWorld world(kPictureTime);
    auto& loop = world.loop;
    for (const Shot& shot : productShots()) {
        auto vm = model(shot);
        // The view is handed over as a function, which renderBuiltView needs to tell whether it is
        // built of real views. The loop's time is read inside it, so each making of the view gets
        // the virtual time of that moment.
        renderBuiltView([&] { return ProductShot(shot, vm, loop.now()); }, {1200, 750},
                        fs::path(folder) / (shot.file + ".png"));
    }
    makeFolder((fs::path(folder) / "site").string());
    for (const SiteShot& site : siteShots()) {
        const Shot* shot = findShot(site.shot);
        // A site entry whose shot is not in the table is passed over without a word, and the rest
        // are still drawn.
        if (!shot) continue;
        auto vm = model(*shot);
        StagedScreen screen;
        // Fits the design width into the picture's width: for the hero 1200 / 1280 = 0.9375. The
        // height does not enter into it; the frame below sets how much of the screen is shown. No
        // caption is added to these.
        screen.scale = site.size.width / site.designWidth;
        screen.lockScreen = shot->lockScreen;
        if (shot->spotlight) screen.searchBarTop = 50;
        renderBuiltView([&] { return screen.body(vm, loop.now()).frame(site.size.width, site.size.height); }, site.size,
                        fs::path(folder) / "site" / (site.name + ".png"));
    }
    std::vector<Tile> tiles;
    // Unlike the loops above, this keeps all the models alive together, because the overview draws
    // from them in a single picture.
    for (const Shot& shot : productShots()) tiles.push_back({shot, model(shot)});
    renderBuiltView([&] { return Overview(tiles, loop.now()); }, {1600, 3204}, fs::path(folder) / "pelko-overview.png");
    // The underscore keeps the last name apart from the PrivateWorld declared above in the same
    // scope.
    const Shot *clock = findShot("8-clock"), *timer = findShot("9-timer"), *world_ = findShot("13-world-clock");
    // The picture needs all three shots, so if one of these names leaves the table it is not drawn
    // at all.
    if (clock && timer && world_) {
        Tile hero{*clock, model(*clock)}, left{*timer, model(*timer)}, right{*world_, model(*world_)};
        renderBuiltView([&] { return WhatsNew(hero, left, right, loop.now()); }, {1600, 1470},
                        fs::path(folder) / "pelko-whats-new-2.3.png");
    }
}

}  // namespace pelko
