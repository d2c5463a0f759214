// The staged screen and the settings, lock-screen and add-on picture modes: each mode run once
// into a temporary folder (names, sizes, nothing blank), one reference picture each, checked
// by eye, and the bad inputs (a folder that cannot be made, unknown add-on names).
#include "render/picture_modes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/file_icons.h"
#include "platform/files.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "render/add_on_demo.h"
#include "render/demo_model.h"
#include "render/demo_parts.h"
#include "render/device_pictures.h"
#include "render/guide_pictures.h"
#include "render/private_world.h"
#include "render/product_pictures.h"
#include "render/staged_screen.h"
#include "settings/welcome_guide.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// The error_code form makes a folder that cannot be opened read as an empty set instead of
// throwing. Entries of every kind are listed, so a subfolder counts as a name too, which is how
// ProductShots finds "site". A set is used because directory order is not defined.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

// A picture with a real drawing in it: many colours, not one fill.
bool drawn(const ui::Bitmap& picture) {
    // Sampling every seventh pixel both ways keeps the check quick on large pictures: 2940 by 1912
    // gives 420 * 274 = 115,080 samples. Colours are counted as whole pixel values, and more than
    // 50 different ones are needed, so exactly 50 still counts as blank.
    std::set<uint32_t> colours;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y));
    return colours.size() > 50;
}

// Checks a folder whose pictures all share one size. The sets are compared for equality, so an
// unexpected extra file fails the test just as a missing one does.
void expectPictures(const fs::path& folder, const std::set<std::string>& names, int width, int height) {
    EXPECT_EQ(filesIn(folder), names);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto picture = ui::Bitmap::read(folder / name);
        // An assertion in a helper leaves only the helper. One unreadable picture ends the checks
        // of the names after it, while the calling test carries on, so callers check again any
        // picture they open themselves.
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), width);
        EXPECT_EQ(picture->height(), height);
        EXPECT_TRUE(drawn(*picture)) << "blank";
    }
}

TEST(MenuBarMock, StatusLeavesOutTheBatteryWithoutOne) {
    MenuBarMock bar;
    // A new bar has its battery, hence four symbols; the exact list below also fixes the order of
    // the three that remain.
    EXPECT_EQ(bar.status().size(), 4u);
    bar.hasBattery = false;
    EXPECT_EQ(bar.status(), (std::vector<std::string>{"capsule.portrait.tophalf.filled", "wifi", "switch.2"}));
}

TEST(StagedScreen, DrawsTheScreenAroundTheLiveNotch) {
    // The world comes before the model, so the model is made under the world's shared settings and
    // add-ons and, being declared later, is destroyed before they go.
    PrivateWorld world(kPictureTime);
    auto vm = makeDemoModel(NotchViewModel::Presentation::closed);
    StagedScreen screen;
    ui::OffscreenHost host(2);
    // The host draws two pixels to the point, so 735 points across become 1470 pixels and x = 735
    // is the middle. All the pixel positions below are in those doubled units.
    const ui::Bitmap picture = host.render(screen.body(vm, world.loop.now()), {735, 300});
    // The housing, exactly the notch's size at the top centre; the wallpaper beside and below it.
    EXPECT_EQ(picture.pixel(735, 60) & 0xffffff, 0u);
    // Together with the next line this pins the housing's left edge: still black 182 pixels from
    // the centre, no longer black at 188, so half its width lies between 91 and 94 points. In the
    // same way y = 60 and y = 68 put its lower edge between 30 and 34 points. The mask drops the
    // top byte, leaving just the colour.
    EXPECT_EQ(picture.pixel(735 - 182, 30) & 0xffffff, 0u);
    EXPECT_NE(picture.pixel(735 - 188, 30) & 0xffffff, 0u);
    EXPECT_NE(picture.pixel(735, 68) & 0xffffff, 0u);
    EXPECT_TRUE(ui::testing::matchesReference(picture.thumbnail(300), "render/testdata/staged_screen.png"));

    // A lock screen: the date and the large time in place of the menu bar; a scale of 1.45
    // draws the virtual screen enlarged.
    screen.lockScreen = true;
    screen.scale = 1.45;
    auto music = makeDemoModel(NotchViewModel::Presentation::music);
    ui::OffscreenHost fresh(2);
    EXPECT_TRUE(
        ui::testing::matchesReference(fresh.render(screen.body(music, world.loop.now()), {735, 300}).thumbnail(300),
                                      "render/testdata/staged_lock_screen.png"));
}

TEST(PictureModes, LockShots) {
    TempDir out;
    // Neither "a" nor "b" exists yet, so the mode has to make the missing parent folders as well
    // as the last one.
    renderLockShots((out / "a/b").string());
    expectPictures(out / "a/b", {"lock-art.png", "lock-put-aside.png"}, 2940, 1912);
    auto putAside = ui::Bitmap::read(out / "a/b/lock-put-aside.png");
    ASSERT_TRUE(putAside);
    EXPECT_TRUE(ui::testing::matchesReference(putAside->thumbnail(478), "render/testdata/lock_put_aside.png"));
}

TEST(PictureModes, SettingsShots) {
    TempDir out;
    renderUIShots((out / "ui").string());
    std::set<std::string> names;
    for (const char* stem : {"notch", "addons", "addon-weather", "addon-moments", "addon-colour", "addon-headphones",
                             "general", "activities", "arrange", "extras", "clock", "about"})
        names.insert("settings-" + std::string(stem) + ".png");
    // The twelve stems are the whole list: a page added to the settings pictures fails here until
    // its stem is added above.
    expectPictures(out / "ui", names, 1720, 1280);
    auto clock = ui::Bitmap::read(out / "ui/settings-clock.png");
    ASSERT_TRUE(clock);
    EXPECT_TRUE(ui::testing::matchesReference(clock->thumbnail(640), "render/testdata/settings_clock.png"));
    // This is a static member, so it outlives the call; a demo clock left in it would still be
    // there for whatever runs next in the process.
    EXPECT_FALSE(ClockState::preview) << "the demo clock is let go with the run";
}

TEST(PictureModes, AddOnPictures) {
    TempDir out;
    {
        // With no value every add-on is drawn, whatever the shell that runs the tests has set. The
        // block limits the override to this one call.
        ScopedEnv all("PELKO_ADDON_ONLY", nullptr);
        renderAddOnPictures(out.path().string());
    }
    // One for every add-on, each drawn from its own page (none is a stand-in).
    std::set<std::string> names;
    for (AddOn a : AddOn::allCases()) names.insert(std::string(a.rawName()) + ".jpg");
    // The names follow allCases() by themselves, so the fixed count is what makes adding or
    // removing an add-on a deliberate change. It would also catch two add-ons sharing a raw name,
    // since the set would merge them.
    EXPECT_EQ(names.size(), 25u);
    expectPictures(out.path(), names, 1000, 512);
    auto colour = ui::Bitmap::read(out / "colour.jpg");
    ASSERT_TRUE(colour);
    EXPECT_TRUE(ui::testing::matchesReference(colour->thumbnail(256), "render/testdata/addon_colour.png"));
    auto weather = ui::Bitmap::read(out / "weather.jpg");
    ASSERT_TRUE(weather);
    EXPECT_TRUE(ui::testing::matchesReference(weather->thumbnail(256), "render/testdata/addon_weather.png"));
    // The tidy launcher: six applications with the icons the demo draws for them.
    auto launcher = ui::Bitmap::read(out / "launcher.jpg");
    ASSERT_TRUE(launcher);
    EXPECT_TRUE(ui::testing::matchesReference(launcher->thumbnail(256), "render/testdata/addon_launcher.png"));
    // The enlarged alert cards end inside the picture: beside them, at their middle, the wallpaper.
    for (const char* name : {"headphones.jpg", "screenshots.jpg"}) {
        SCOPED_TRACE(name);
        auto alert = ui::Bitmap::read(out / name);
        ASSERT_TRUE(alert);
        // Both columns lie three pixels in from their edge, 3 and 996 in a picture 1000 wide. The
        // lowest colour byte must be above 64 there, while the card at the centre must be exactly
        // black, so a card grown to the full width fails.
        for (int x : {3, alert->width() - 4}) EXPECT_GT(alert->pixel(x, 120) & 0xff, 0x40u) << x;
        EXPECT_EQ(alert->pixel(alert->width() / 2, 120) & 0xffffff, 0u) << "the card";
    }
}

// The tray's demo applications are files on the disk (the tray lets go of any that are not),
// in a folder of the process's own, with the demo's icons while the picture world lives.
TEST(PictureModes, TheTrayDemoHoldsApplicationsThatExist) {
    // Kept outside the block so that the path can still be asked about after the world has ended.
    fs::path folder;
    {
        PrivateWorld world(kPictureTime);
        auto vm = makeDemoModel(NotchViewModel::Presentation::open);
        // Reads the tray through the shared registry, which is the world's own while the world
        // lives, and checks on the way that each file is on the disk. The result is a vector, so
        // the order of the tray is compared too.
        auto names = [] {
            std::vector<std::string> shown;
            for (const auto& file : AddOns::shared().tray.files.get()) {
                std::error_code ec;
                EXPECT_TRUE(fs::exists(file, ec)) << file;
                shown.push_back(file.filename().string());
            }
            return shown;
        };
        showAddOnDemo("addon-tray", *vm);
        EXPECT_EQ(names(), (std::vector<std::string>{"Calendar", "Notes", "Files", "hosts", "Utilities"}));
        tidyDemo(*vm);
        // The tidy state replaces the five files of the first demo; it does not add to them.
        EXPECT_EQ(names(), (std::vector<std::string>{"Calendar", "Notes", "Photos"}));
        folder = demoFolder();
        // Exactly owner read, write and search (0700) is required: a folder with 0755 would fail.
        // Masking with perms::all leaves out the special bits, such as sticky, which are not part
        // of the rule.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        for (const auto& file : AddOns::shared().tray.files.get())
            EXPECT_TRUE(platform::FileIcons::shared().icon(file)) << file;
    }
    // The block has ended, so the model and then the world are gone, and the same path must no
    // longer get the demo's icon.
    EXPECT_FALSE(platform::FileIcons::shared().icon(folder / "Calendar")) << "the program's icons are back";
}

TEST(PictureModes, AddOnOnlyChoosesByRawName) {
    // An empty piece between commas is dropped, names are matched with their case ("Tray" finds
    // nothing), and a list in which no name matches writes no pictures; it does not fall back to
    // all of them.
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {"tray,weather", {"tray.jpg", "weather.jpg"}},
        {"tray,,weather", {"tray.jpg", "weather.jpg"}},
        {"Tray", {}},
        {"", {}},
        {"nothing,at,all", {}},
    };
    for (const auto& [value, names] : cases) {
        SCOPED_TRACE(value);
        // A new folder for each case, so a picture from an earlier one cannot satisfy or spoil a
        // later one.
        TempDir out;
        ScopedEnv only("PELKO_ADDON_ONLY", value);
        renderAddOnPictures(out.path().string());
        EXPECT_EQ(filesIn(out.path()), names);
    }
    // The moments demo does not follow the "addon-" plus raw name pattern that the tray's does.
    EXPECT_EQ(addOnDemoName(AddOn::moments), "addon-moment-ready");
    EXPECT_EQ(addOnDemoName(AddOn::tray), "addon-tray");
}

TEST(PictureModes, DesktopShots) {
    // The three results fit the argument divided by 1600 and held between 1 and 1.3: 1200 gives
    // 0.75, raised to 1; 1800 gives 1.125; 2560 gives 1.6, lowered to 1.3.
    EXPECT_EQ(desktopLayoutScale(1200), 1);
    EXPECT_EQ(desktopLayoutScale(1800), 1.125);
    EXPECT_EQ(desktopLayoutScale(2560), 1.3);
    TempDir out;
    renderDesktopShots(out.path().string());
    // The morning scene draws the moments page, which waits for its views.
    std::set<std::string> names;
    for (const char* mac : {"imac", "mac-mini"})
        for (const char* scene : {"resting", "music", "player"}) names.insert(std::string(mac) + "-" + scene + ".png");
    // Adding what is in the folder lets the morning pictures be present or absent. The six names
    // above are still required, and any others must pass the same size and blank checks.
    for (const auto& name : filesIn(out.path())) names.insert(name);
    expectPictures(out.path(), names, 3200, 2800);
    auto player = ui::Bitmap::read(out / "mac-mini-player.png");
    ASSERT_TRUE(player);
    EXPECT_TRUE(ui::testing::matchesReference(player->thumbnail(560), "render/testdata/desktop_mac_mini_player.png"));
}

TEST(PictureModes, SiteDevices) {
    EXPECT_EQ(siteDevice("island"), SiteDevice::island);
    EXPECT_FALSE(siteDevice("Island"));
    TempDir out;
    renderSiteDevices(out.path().string());
    std::set<std::string> names;
    for (const char* device : {"notch", "neo", "island", "imac"})
        for (const char* scene : {"rest", "live"}) names.insert(std::string(device) + "-" + scene + ".png");
    expectPictures(out.path(), names, 1200, 940);
    auto rest = ui::Bitmap::read(out / "island-rest.png");
    auto live = ui::Bitmap::read(out / "island-live.png");
    ASSERT_TRUE(rest && live);
    EXPECT_TRUE(ui::testing::matchesReference(rest->thumbnail(470), "render/testdata/site_island_rest.png"));
}

TEST(PictureModes, ProductShots) {
    TempDir out;
    renderProductShots(out.path().string());
    std::set<std::string> names{"site", "pelko-overview.png", "pelko-whats-new-2.3.png"};
    for (const Shot& shot : productShots()) names.insert(shot.file + ".png");
    EXPECT_EQ(filesIn(out.path()), names);
    // These three come out before the loop because "site" is a folder and the two summary pictures
    // have sizes of their own.
    names.erase("site");
    names.erase("pelko-overview.png");
    names.erase("pelko-whats-new-2.3.png");
    for (const auto& name : names) {
        auto picture = ui::Bitmap::read(out / name);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(picture->width(), 2400) << name;
        EXPECT_EQ(picture->height(), 1500) << name;
        EXPECT_TRUE(drawn(*picture)) << name;
    }
    std::set<std::string> site;
    for (const SiteShot& s : siteShots()) {
        site.insert(s.name + ".png");
        auto picture = ui::Bitmap::read(out / "site" / (s.name + ".png"));
        ASSERT_TRUE(picture) << s.name;
        // Site sizes are in points and the pictures have two pixels to each: 1200 by 540 becomes
        // 2400 by 1080.
        EXPECT_EQ(picture->width(), int(2 * s.size.width)) << s.name;
        EXPECT_EQ(picture->height(), int(2 * s.size.height)) << s.name;
    }
    EXPECT_EQ(filesIn(out / "site"), site);
    auto overview = ui::Bitmap::read(out / "pelko-overview.png");
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->width(), 3200);
    // Twice the 3204 points that renderProductShots gives the overview; the two numbers have to
    // change together.
    EXPECT_EQ(overview->height(), 6408);
    auto meeting = ui::Bitmap::read(out / "10-meeting.png");
    ASSERT_TRUE(meeting);
    EXPECT_TRUE(ui::testing::matchesReference(meeting->thumbnail(500), "render/testdata/product_meeting.png"));
    auto news = ui::Bitmap::read(out / "pelko-whats-new-2.3.png");
    ASSERT_TRUE(news);
    EXPECT_TRUE(ui::testing::matchesReference(news->thumbnail(600), "render/testdata/product_whats_new.png"));
}

TEST(PictureModes, GuideShots) {
    TempDir out;
    renderGuideShots((out / "guide").string());
    expectPictures(out / "guide", {"guide-1.png", "guide-2.png", "guide-3.png", "guide-4.png"}, 1280, 1240);
    auto first = ui::Bitmap::read(out / "guide/guide-1.png");
    ASSERT_TRUE(first);
    EXPECT_TRUE(ui::testing::matchesReference(first->thumbnail(620), "render/testdata/guide_welcome.png"));
    EXPECT_EQ(WelcomeGuide::shared().page.get(), WelcomeGuide::Page::welcome) << "the program's guide is left alone";
}

// A file where the folder should be: every mode ends quietly and writes nothing anywhere.
TEST(PictureModes, AFolderThatCannotBeMadeWritesNothing) {
    TempDir out;
    // "taken" is an ordinary file, so no folder can be made beneath it.
    ASSERT_TRUE(platform::writeFileAtomically(out / "taken", "x"));
    // One valid name gives the add-on mode a picture to attempt without drawing all of them seven
    // modes deep into the test.
    ScopedEnv only("PELKO_ADDON_ONLY", "colour");
    // The loop works because all these modes have the same signature, so they form one list of
    // function pointers.
    for (auto mode : {renderUIShots, renderLockShots, renderAddOnPictures, renderDesktopShots, renderSiteDevices,
                      renderProductShots, renderGuideShots})
        mode((out / "taken/pictures").string());
    EXPECT_EQ(filesIn(out.path()), std::set<std::string>{"taken"});
}

}  // namespace
}  // namespace pelko
