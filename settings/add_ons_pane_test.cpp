// The add-ons pane, one add-on's pane and the weather places editor, driven through the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "addons/add_ons.h"
#include "addons/weather.h"
#include "core/settings.h"
#include "platform/accessibility.h"
#include "platform/defaults.h"
#include "platform/event_store.h"
#include "platform/file_progress.h"
#include "platform/files.h"
#include "platform/memory/memory_geocoder.h"
#include "platform/run_loop.h"
#include "platform/running_apps.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/add_on_picture.h"
#include "settings/settings_pane_test_support.h"
#include "settings/settings_panes.h"
#include "settings/settings_view.h"

namespace pelko {
namespace {

using namespace ui;
using Place = SettingsWindow::Place;
using Kind = Place::Kind;

class AddOnPanesTest : public pelko::testing::SettingsPaneTest {
protected:
    platform::MemoryFileProgress files;
    platform::MemoryEventStore calendar;
    platform::MemoryGeocoder geocoder{loop};
    // Held by pointer so that it can be made after the services are shared and destroyed before
    // they are withdrawn; a plain member would be built before the constructor's body runs.
    std::unique_ptr<AddOns> registry;

    // The order matters: the services are shared and the set emptied before the registry is made,
    // so it can find only the in-memory services and no add-on switched on.
    AddOnPanesTest() {
        platform::FileProgressService::setShared(&files);
        platform::EventStore::setShared(&calendar);
        platform::Geocoder::setShared(&geocoder);
        settings.addOns = std::set<AddOn>{};
        registry = std::make_unique<AddOns>(loop);
        AddOns::setShared(registry.get());
    }
    // Undoes the constructor backwards. The registry goes while its services are still shared, and
    // no shared pointer is left aimed at a dead fixture for the next test.
    ~AddOnPanesTest() override {
        AddOns::setShared(nullptr);
        registry.reset();
        platform::Geocoder::setShared(nullptr);
        platform::EventStore::setShared(nullptr);
        platform::FileProgressService::setShared(nullptr);
    }
};

TEST_F(AddOnPanesTest, TheCatalogueInItsGroupsWithACardForEach) {
    window.show(Place::of(Kind::addOns));
    auto all = elements();
    std::vector<std::string> headers;
    int cards = 0;
    // Headers are gathered in the order they appear, so the comparison below checks the order of
    // the groups as well as their names. Cards are counted by their picture button's label; rfind
    // with position 0 tests for a prefix, and the Clock row, which lacks it, isn't counted.
    for (const auto& e : all) {
        if (e.traits.isHeader) headers.push_back(e.label);
        if (e.label.rfind("More about ", 0) == 0) ++cards;
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Your day", "Music and files", "Your computer", "Handy tools"}));
    // The scroll view lays out all of them; only those on screen can be clicked.
    EXPECT_EQ(cards, 25);
}

TEST_F(AddOnPanesTest, ACardsSwitchTurnsItsAddOnOnAndItsPictureOpensItsPane) {
    window.show(Place::of(Kind::addOns));
    // The switch is labelled with the bare title and the picture with "More about " before it, so
    // the two can be told apart.
    auto weather = element("Weather");
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->value, "off");
    weather->action();
    EXPECT_TRUE(settings.addOns.get().count(AddOn::weather));
    ASSERT_TRUE(ui::testing::pressLabelled(host, "More about Weather"));
    EXPECT_EQ(window.place.get(), Place::of(AddOn::weather));
    EXPECT_TRUE(settings.addOns.get().count(AddOn::weather));  // unchanged by opening it
}

// The lock-screen cover stays in the catalogue, greyed: its card's switch is off and switches
// nothing, even while the add-on is among the user's, and its line says why.
TEST_F(AddOnPanesTest, TheLockScreenCoversCardIsGreyedWithItsReason) {
    // Stored as on deliberately: the card must still show off, which proves that the reason wins
    // over the set.
    settings.addOns = std::set<AddOn>{AddOn::lockArt};
    window.show(Place::of(Kind::addOns));
    auto cover = element(std::string(AddOn(AddOn::lockArt).title()));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->value, "off");
    // A disabled switch is built without an accessibility action, so there is none to call.
    EXPECT_FALSE(cover->action);
    elements();
    ui::testing::pressLabelled(host, std::string(AddOn(AddOn::lockArt).title()));
    // The set must be exactly as before: the press neither removed the add-on nor added another.
    EXPECT_EQ(settings.addOns.get(), std::set<AddOn>{AddOn::lockArt});
    EXPECT_TRUE(AddOn(AddOn::lockArt).whyUnavailable());
    EXPECT_TRUE(AddOn::starters().count(AddOn::lockArt));
}

TEST_F(AddOnPanesTest, OptionsShowWhileTheAddOnIsOn) {
    window.show(Place::of(AddOn::focus));
    EXPECT_FALSE(element("Focus for 25 minutes"));
    // Elements are looked up again after each change, since the options exist only in the redraw
    // that follows the switch.
    element(std::string(AddOn(AddOn::focus).title()))->action();
    auto focus = element("Focus for 25 minutes");
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->value, "25");
    EXPECT_TRUE(element("Break for 5 minutes"));
    focus->increment();
    EXPECT_EQ(settings.focusMinutes.get(), 26);
    // The number is part of the label, so after every change the stepper has to be found under its
    // new text. Writing the setting directly reaches both limits, 1440 and 1, without hundreds of
    // presses.
    settings.focusMinutes = 1440;
    element("Focus for 1440 minutes")->increment();
    EXPECT_EQ(settings.focusMinutes.get(), 1440);  // stops at the top
    settings.focusMinutes = 1;
    element("Focus for 1 minutes")->decrement();
    EXPECT_EQ(settings.focusMinutes.get(), 1);

    window.show(Place::of(AddOn::headphones));
    element(std::string(AddOn(AddOn::headphones).title()))->action();
    auto silence = element("Silence the speakers");
    ASSERT_TRUE(silence);
    EXPECT_EQ(silence->value, "on");
    silence->action();
    EXPECT_FALSE(settings.headphonesSilence.get());
    EXPECT_EQ(element("Keep the computer's microphone")->value, "on");
    // The calendar falls to the default case of the options switch, so even when it is on there
    // must be no "Options" heading.
    window.show(Place::of(AddOn::calendar));
    element(std::string(AddOn(AddOn::calendar).title()))->action();
    auto all = elements();
    EXPECT_FALSE(std::any_of(all.begin(), all.end(), [](const auto& e) { return e.label == "Options"; }));
}

// Window detail needs the trust: switching it on without asks, "Not Now" leaves it off,
// "Continue" switches it on at once and shows where the grant is; off never asks.
TEST_F(AddOnPanesTest, WhereWasIOptionsAskForTheTrustBeforeWindowDetail) {
    settings.addOns = std::set<AddOn>{AddOn::whereWasI};
    // Fixes the answer to the trust question, so that the test doesn't depend on what the machine
    // running it has granted.
    platform::setProcessTrustedForAccessibility(false);
    window.show(Place::of(AddOn::whereWasI));
    // Several elements may share this label; the control is the one with a value. When none is
    // found an empty element comes back, whose missing increment fails the assertion below instead
    // of crashing.
    auto minutes = [&] {
        for (auto& e : elements())
            if (e.label == "After being away for" && !e.value.empty()) return e;
        return AccessibilityElement{};
    };
    EXPECT_EQ(minutes().value, "5 minutes");
    EXPECT_EQ(element("Show it as soon as I'm back")->value, "on");
    ASSERT_TRUE(minutes().increment);
    // Three steps lead from 5 minutes to 60, so the stepper doesn't go minute by minute. The
    // element is fetched each time, to step from the value now shown.
    for (int i = 0; i < 3; ++i) minutes().increment();
    EXPECT_EQ(settings.whereMinutes.get(), 60);
    EXPECT_EQ(minutes().value, "1 hour");

    element("Remember the window and document")->action();
    ASSERT_TRUE(window.alert.get());
    // Answers are given by the button's index, so this depends on the order of the alert's
    // buttons.
    window.answer(1);  // Not Now
    EXPECT_FALSE(settings.whereDetail.get());
    EXPECT_EQ(window.place.get(), Place::of(AddOn::whereWasI));

    element("Remember the window and document")->action();
    ASSERT_TRUE(window.alert.get());
    window.answer(0);  // Continue
    // The setting is on although the process is still untrusted: "Continue" doesn't wait for the
    // grant.
    EXPECT_TRUE(settings.whereDetail.get());
    EXPECT_EQ(window.place.get(), Place::of(Kind::extras));

    // Window detail is on now, so the same action turns it off. The trust is still refused, which
    // shows that it is the direction of the switch that decides whether to ask.
    window.show(Place::of(AddOn::whereWasI));
    platform::setProcessTrustedForAccessibility(false);
    element("Remember the window and document")->action();
    EXPECT_FALSE(window.alert.get());
    EXPECT_FALSE(settings.whereDetail.get());
    platform::setProcessTrustedForAccessibility(std::nullopt);
}

TEST_F(AddOnPanesTest, TheWarmScreensRowsFollowItsSettings) {
    settings.addOns = std::set<AddOn>{AddOn::warm};
    settings.warmSchedule = true;
    // An identifier no installed app has, so the row must fall back to showing the identifier
    // itself.
    settings.warmApps = std::vector<std::string>{"org.example.NoSuchApp"};
    window.show(Place::of(AddOn::warm));
    EXPECT_EQ(element("Every evening")->value, "on");
    // The row's title and its picker share the name; the picker is the one with a value.
    auto picker = [&](const std::string& label) {
        for (auto& e : elements())
            if (e.label == label && !e.value.empty()) return e;
        return AccessibilityElement{};
    };
    EXPECT_EQ(picker("From").value, "21:00");
    ASSERT_TRUE(picker("Until").increment);
    picker("Until").increment();
    // One step is one minute: 420, which is 7:00, becomes 421.
    EXPECT_EQ(settings.warmUntil.get(), 421);
    // The menu lists the open apps; with none it says so (greyed) rather than opening empty.
    platform::MemoryRunningApps apps;
    platform::RunningApps::setShared(&apps);
    std::vector<std::pair<std::string, bool>> menu;  // title, disabled
    // Catches the menu instead of showing it and keeps each item's title and disabled state, so
    // the contents can be compared as plain pairs.
    host.showPopUpMenu = [&](std::vector<MenuItem> items, Rect) {
        menu.clear();
        for (const auto& item : items) menu.emplace_back(item.title, item.disabled);
    };
    // Presses with the pointer in the middle of the button's frame, down and then up. ADD_FAILURE
    // yields void, so a missing button can be reported and the lambda left in one statement.
    auto pressAdd = [&] {
        auto add = element("Add an App");
        if (!add) return ADD_FAILURE() << "no Add an App";
        host.pointerDown({add->frame.midX(), add->frame.midY()});
        host.pointerUp({add->frame.midX(), add->frame.midY()});
    };
    pressAdd();
    EXPECT_EQ(menu, (decltype(menu){{"No other app is open", true}}));
    // The number 41 links the app to its name. No setting changes between the two presses, so the
    // new menu content can only come from the list being read again on opening.
    apps.apps = {{41, "org.example.Editor", {}}};
    apps.names = {{41, "Editor"}};
    pressAdd();
    EXPECT_EQ(menu, (decltype(menu){{"Editor", false}}));
    // The fake list is local to this test, so it must be withdrawn before it goes out of scope.
    platform::RunningApps::setShared(nullptr);
    auto remove = element("Remove org.example.NoSuchApp");  // not installed: named by its identifier
    ASSERT_TRUE(remove && remove->action);
    remove->action();
    EXPECT_TRUE(settings.warmApps.get().empty());
    // With the schedule off, the rows for the times must go too.
    element("Every evening")->action();
    EXPECT_FALSE(element("From"));
}

TEST_F(AddOnPanesTest, WeatherPlacesMoveRemoveAndAdd) {
    auto& weather = registry->weather;
    weather.places =
        std::vector<Weather::Place>{{"Oslo", 59.91, 10.75, "Europe/Oslo"}, {"Bergen", 60.39, 5.32, "Europe/Oslo"}};
    // The view is made anew for each update, but in the same host and under the same key, so the
    // query and its typed text carry over.
    auto view = [&] { return WeatherPlaces::view(weather).frame(500, 300); };
    host.update(view(), {500, 300});
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Remove Oslo"));
    ASSERT_EQ(weather.places.get().size(), 1u);
    EXPECT_EQ(weather.places.get()[0].name, "Bergen");

    // A place that cannot be found keeps the text and says so.
    host.update(view(), {500, 300});
    // Gives an empty element when the field isn't there; the last check of this test relies on
    // that.
    auto field = [&] {
        for (auto& e : host.accessibilityElements())
            if (e.label == "Add a place") return e;
        return AccessibilityElement{};
    };
    field().action();  // the focus
    host.keyDown({0, "Nowhere", 0});
    // The Add button's enabled state is worked out when the view is built, so the typed text needs
    // an update before the button can be pressed.
    host.update(view(), {500, 300});
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Add"));
    // Runs both the geocoder's answer and the turn the query posts after it. Without the second,
    // the check that the text was kept would say nothing, as finish wouldn't have run yet.
    loop.runUntilIdle();
    host.update(view(), {500, 300});
    EXPECT_EQ(field().value, "Nowhere");
    ASSERT_TRUE(weather.failure.get());

    // Ten places or more (a list stored by hand): every row, no field.
    std::vector<Weather::Place> many;
    // Each gets its own name and coordinates, so that no two rows are the same place.
    for (int i = 0; i < 50; ++i) many.push_back({"P" + std::to_string(i), double(i), double(i), "UTC"});
    weather.places = many;
    host.update(view(), {500, 300});
    EXPECT_EQ(field().label, "");
}

TEST_F(AddOnPanesTest, TheWeatherPaneWithItsPlacesMatchesTheReference) {
    settings.addOns = std::set<AddOn>{AddOn::weather};
    // Set directly instead of searched for, so the picture has the same rows on every run.
    registry->weather.places =
        std::vector<Weather::Place>{{"Oslo", 59.91, 10.75, "Europe/Oslo"}, {"Bergen", 60.39, 5.32, "Europe/Oslo"}};
    window.show(Place::of(AddOn::weather));
    // A separate host, so that no state from the fixture's own host can show up in the picture.
    OffscreenHost pictures(1, {}, &loop);
    Bitmap picture = pictures.render(SettingsView(window), {kSettingsWidth, kSettingsHeight});
    EXPECT_TRUE(ui::testing::matchesReference(picture, "settings/testdata/weather_pane.png"));
}

TEST_F(AddOnPanesTest, TheScreenshotsRowCountsOldOnesEachTimeItShowsAndTidiesThem) {
    settings.addOns = std::set<AddOn>{AddOn::screenshots};
    pelko::testing::TempDir home;
    // HOME must point at the temporary folder before the screenshots folder is asked for, or the
    // test could write into and tidy the real one.
    pelko::testing::ScopedEnv homeFolder("HOME", home.path().c_str());
    const auto folder = registry->screenshots.folder();
    // Makes a file that looks age seconds old by the loop's clock. The times are set after
    // writing, since writing would reset them to the present; the two entries are last access and
    // last modification.
    auto make = [&](const std::string& name, double age) {
        std::filesystem::create_directories(folder);
        platform::writeFileAtomically(folder / name, "\x89PNG");
        timespec times[2] = {{time_t(loop.now() - age), 0}, {time_t(loop.now() - age), 0}};
        utimensat(AT_FDCWD, (folder / name).c_str(), times, 0);
    };
    // Eight days are 691,200 seconds, past the week's 604,800, so this one counts as old.
    make("Screenshot 1.png", 8 * 86'400);
    make("Screenshot 2.png", 3600);  // too new to tidy
    window.show(Place::of(AddOn::screenshots));
    EXPECT_TRUE(element("1 screenshot older than a week"));

    // Shown again after another one aged: counted afresh.
    window.show(Place::of(AddOn::weather));
    // Reads the weather pane's elements while it is the page shown, so that the screenshots row is
    // really away when the next file is made.
    elements();
    make("Screenshot 3.png", 9 * 86'400);
    window.show(Place::of(AddOn::screenshots));
    EXPECT_TRUE(element("2 screenshots older than a week"));

    ASSERT_TRUE(ui::testing::pressLabelled(host, "Tidy Now"));
    // Both old files must have been moved and the recent one left where it was; checking only the
    // row's text would miss a file tidied by mistake.
    EXPECT_TRUE(std::filesystem::exists(Screenshots::tidyFolder() / "Screenshot 1.png"));
    EXPECT_TRUE(std::filesystem::exists(Screenshots::tidyFolder() / "Screenshot 3.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Screenshot 2.png"));
    EXPECT_TRUE(element("No old screenshots"));
    // The same host, which keeps the row's number moved.
    EXPECT_TRUE(ui::testing::matchesReference(host.render(SettingsView(window), {kSettingsWidth, kSettingsHeight}),
                                              "settings/testdata/screenshots_pane_tidied.png"));
}

// An add-on without a picture file must still draw something, so its card and pane never depend on
// the resources being there.
TEST(AddOnPictureTest, WithoutAFileTheTintAndSymbol) {
    EXPECT_FALSE(AddOnPicture::picture(AddOn::weather));
    OffscreenHost host(1);
    Bitmap a = host.render(AddOnPicture::view(AddOn::weather).frame(200, 100), {200, 100});
    EXPECT_FALSE(a.isNull());
}

// A picture among the resources is read once and kept; laid into a frame of another shape it
// fills it from its top edge, its lower part cut off.
TEST(AddOnPictureTest, ReadOnceAndCroppedFromTheTop) {
    pelko::testing::TempDir resources;
    pelko::testing::ScopedEnv place("PELKO_RESOURCES", resources.path().c_str());
    std::filesystem::create_directories(resources / "AddOns");
    OffscreenHost painter(1);
    // Red above and blue below, so the colour of a pixel tells which half of the picture it came
    // from.
    const Bitmap halves =
        painter.render(VStack(0, {View(ui::Color(1, 0, 0)), View(ui::Color(0, 0, 1))}).frame(100, 100), {100, 100});
    ASSERT_TRUE(halves.writeJPEG(resources / "AddOns/focus.jpg", 95));

    // The counter runs for the whole process, and other tests may have read pictures already, so
    // only the difference is compared.
    const int before = AddOnPicture::reads();
    ASSERT_TRUE(AddOnPicture::picture(AddOn::focus));
    // With the file gone, a second success can only come from the kept copy.
    std::filesystem::remove(resources / "AddOns/focus.jpg");
    EXPECT_TRUE(AddOnPicture::picture(AddOn::focus)) << "kept after the first read";
    OffscreenHost host(1);
    const Bitmap wide = host.render(AddOnPicture::view(AddOn::focus).frame(200, 50), {200, 50});
    EXPECT_EQ(AddOnPicture::reads(), before + 1);

    // Scaled to 200 × 200 and cut to its top quarter: red from the top to the bottom of the frame.
    auto red = [](uint32_t p) { return ((p >> 16) & 0xff) > 200 && (p & 0xff) < 60; };
    // Row 48 of the scaled picture comes from about row 24 of the original, well inside the red
    // half. Had the crop been centred, the frame would show rows 75 to 125 of 200 and turn blue at
    // y = 25, so the lower samples would fail.
    for (int y : {1, 25, 48})
        for (int x : {1, 100, 198}) EXPECT_TRUE(red(wide.pixel(x, y))) << x << "," << y;
}

}  // namespace
}  // namespace pelko
