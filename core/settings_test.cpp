/*
 * Tests the settings store over defaults stores that each test makes for itself, in memory or in a
 * temporary folder. A table with one row per key drives four parameterized tests: first read,
 * storage form, preview mode and restart. The other tests cover what a single row can't show, such
 * as bounds, unknown names, steps that run once, and the starting sets. A settings object reads
 * the defaults when it is built, so a test stores its values first and then makes the object, and
 * making another one over the same defaults stands for a restart. The accessibility override and
 * the shared instance are process-wide, so the tests that change them also put them back.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "platform/accessibility.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using platform::Defaults;
using platform::PropertyValue;
using Names = std::vector<std::string>;

// One row of the key table: how a fresh store reads the key, whether it is registered, whether
// a set in preview mode is written, and what a set stores.
struct Row {
    // Also names the parameterized test, so it must be unique and hold only letters, digits and
    // underscores.
    std::string key;
    std::optional<PropertyValue> registered;  // none: not registered
    bool writesInPreview;
    // Asks the property and not the defaults, so it can also be used on a second store after a
    // restart.
    std::function<bool(const Settings&)> hasDefault;
    std::function<void(Settings&)> change;  // a set to a value other than the default
    // Compared with the raw stored value, so for a list the order of the names counts.
    PropertyValue stored;                   // what that set stores
};

// Negating the default makes sure the set is a real change. The default and its registration are
// separate arguments because a switch that is off may go unregistered: whereDetail reads false
// simply because its key is absent. The lambdas capture by value since the row outlives this call.
Row boolRow(std::string key, Published<bool> Settings::*p, bool def, bool registered, bool always) {
    return {key,
            registered ? std::optional<PropertyValue>(def) : std::nullopt,
            always,
            [=](const Settings& s) { return (s.*p).get() == def; },
            [=](Settings& s) { (s.*p) = !def; },
            PropertyValue(!def)};
}

// Adding 7 keeps each value used here inside the bounds applied on reading, for example 25 becomes
// 32 and 1350 becomes 1357, below 1439. The changed value therefore reads back unaltered after a
// restart. Integer rows are taken as registered and as not written in preview.
Row intRow(std::string key, Published<int> Settings::*p, int def) {
    return {key,
            PropertyValue(def),
            false,
            [=](const Settings& s) { return (s.*p).get() == def; },
            [=](Settings& s) { (s.*p) = def + 7; },
            PropertyValue(def + 7)};
}

std::vector<Row> keyTable() {
    // The registered list has this order, which is not alphabetical, and it is compared as an
    // array, so don't sort it.
    const Names allMoments{"morning", "ready", "timeLeft", "followUp", "leave", "windDown"};
    return {
        boolRow("showMusicActivity", &Settings::showMusicActivity, true, true, true),
        boolRow("showVolumeHUD", &Settings::showVolumeHUD, true, true, true),
        boolRow("showBrightnessHUD", &Settings::showBrightnessHUD, true, true, true),
        boolRow("showBatteryActivity", &Settings::showBatteryActivity, true, true, true),
        boolRow("showAirPodsActivity", &Settings::showAirPodsActivity, true, true, true),
        boolRow("showOnLockScreen", &Settings::showOnLockScreen, false, true, true),
        boolRow("batteryAlerts", &Settings::batteryAlerts, true, true, true),
        boolRow("batteryTips", &Settings::batteryTips, true, true, true),
        boolRow("spotlightFromNotch", &Settings::spotlightFromNotch, false, true, true),
        boolRow("hideSystemPopups", &Settings::hideSystemPopups, false, true, true),
        boolRow("calendarReminders", &Settings::calendarReminders, true, true, true),
        {"addOns", std::nullopt, false, [](const Settings& s) { return s.addOns.get() == AddOn::starters(); },
         [](Settings& s) {
             // Given out of name order on purpose: the expected array is sorted by name, so the
             // stored form of a set doesn't depend on how it was filled.
             s.addOns = {AddOn::weather, AddOn::breathe, AddOn::calculator};
         },
         PropertyValue::stringArray({"breathe", "calculator", "weather"})},
        intRow("focusMinutes", &Settings::focusMinutes, 25),
        intRow("breakMinutes", &Settings::breakMinutes, 5),
        {"liveExtras", std::nullopt, false,
         [](const Settings& s) { return s.liveExtras.get() == LiveExtra::starters(); },
         [](Settings& s) {
             s.liveExtras = {LiveExtra::song, LiveExtra::call, LiveExtra::agent};
         },
         PropertyValue::stringArray({"agent", "call", "song"})},
        {"pageOrder", std::nullopt, false,
         [](const Settings& s) { return s.pageOrder.get() == NotchPage::defaultOrder(); },
         [](Settings& s) {
             // Unlike the sets, this list keeps the order it was given. After a restart the
             // missing pages are added behind these two, and the order still differs from the
             // default.
             s.pageOrder = {NotchPage::weather, NotchPage::media};
         },
         PropertyValue::stringArray({"weather", "media"})},
        {"hiddenPages", std::nullopt, false, [](const Settings& s) { return s.hiddenPages->empty(); },
         [](Settings& s) {
             s.hiddenPages = {NotchPage::mirror, NotchPage::clock};
         },
         PropertyValue::stringArray({"clock", "mirror"})},
        boolRow("opensOnFirstPage", &Settings::opensOnFirstPage, true, true, false),
        {"moments", PropertyValue::stringArray(allMoments), false,
         [](const Settings& s) { return s.moments->size() == 6; },
         [](Settings& s) {
             // The default check for this row only counts to six, so the changed set must have
             // another size.
             s.moments = {MomentKind::windDown, MomentKind::followUp};
         },
         PropertyValue::stringArray({"followUp", "windDown"})},
        intRow("leaveMinutes", &Settings::leaveMinutes, 30),
        intRow("windDownAt", &Settings::windDownAt, 1350),
        intRow("whereMinutes", &Settings::whereMinutes, 5),
        boolRow("wherePopsUp", &Settings::wherePopsUp, true, true, false),
        boolRow("whereDetail", &Settings::whereDetail, false, false, false),
        boolRow("lockArtStaysOn", &Settings::lockArtStaysOn, true, true, false),
        {"leadActivity", std::nullopt, false, [](const Settings& s) { return !s.leadActivity->has_value(); },
         [](Settings& s) { s.leadActivity = NotchPresentation(NotchPresentation::rain); }, PropertyValue("rain")},
        boolRow("opensOnClick", &Settings::opensOnClick, false, false, false),
        {"displayChoice", std::nullopt, false,
         [](const Settings& s) { return s.displayChoice.get() == DisplayChoice::builtIn; },
         [](Settings& s) { s.displayChoice = DisplayChoice::pointer; }, PropertyValue("pointer")},
        boolRow("restingHandle", &Settings::restingHandle, true, true, false),
        boolRow("activitiesWithoutNotch", &Settings::activitiesWithoutNotch, true, true, false),
        boolRow("deferToMacOS", &Settings::deferToMacOS, true, true, false),
        boolRow("haptics", &Settings::haptics, true, true, true),
        {"warmth", PropertyValue(0.55), false, [](const Settings& s) { return s.warmth.get() == 0.55; },
         [](Settings& s) { s.warmth = 0.05; }, PropertyValue(0.05)},
        boolRow("warmSchedule", &Settings::warmSchedule, true, true, false),
        intRow("warmFrom", &Settings::warmFrom, 1260),
        intRow("warmUntil", &Settings::warmUntil, 420),
        boolRow("travelHome", &Settings::travelHome, true, true, false),
        // The chip of a test machine is no M5 Pro or Max.
        boolRow("warmViaNightShift", &Settings::warmViaNightShift, false, true, false),
        {"warmApps", std::nullopt, false, [](const Settings& s) { return s.warmApps->empty(); },
         [](Settings& s) {
             // Out of alphabetical order, to show that this list is stored as given and not sorted
             // like the sets.
             s.warmApps = Names{"org.b", "org.a"};
         },
         PropertyValue::stringArray({"org.b", "org.a"})},
        boolRow("headphonesSilence", &Settings::headphonesSilence, true, true, false),
        boolRow("headphonesKeepMic", &Settings::headphonesKeepMic, true, true, false),
    };
}

// Holds the defaults as a member, so they outlive any settings object made in a test body, which
// keeps a reference to them.
class SettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    // Returns a temporary, which is built directly in the caller's variable without a copy or
    // move. That matters because each property is constructed with a pointer to its owner. Every
    // call reads the defaults afresh.
    Settings make() { return Settings(*defaults); }
};

// The table against the real store: its registered rows are exactly what the store registers,
// with the same values; 41 keys, none twice, twelve written in preview.
TEST_F(SettingsTest, TheTableHasFortyOneKeysAndRegistersWhatTheStoreRegisters) {
    auto table = keyTable();
    // Made for its side effect: the constructor registers the defaults that are compared below.
    Settings settings(*defaults);
    // A set, so a key entered twice makes this count fall below the number of rows.
    std::set<std::string> keys;
    platform::PropertyDictionary registered;
    for (const Row& r : table) {
        keys.insert(r.key);
        if (r.registered) registered[r.key] = *r.registered;
    }
    EXPECT_EQ(keys.size(), 41u);
    EXPECT_EQ(table.size(), 41u);
    // The nine others are addOns, liveExtras, pageOrder, hiddenPages, whereDetail, leadActivity,
    // opensOnClick, displayChoice and warmApps.
    EXPECT_EQ(registered.size(), 32u);  // with activitiesWithoutNotch, on here
    // Compares the whole dictionaries, so a key that the store registers and the table lacks fails
    // too.
    EXPECT_EQ(defaults->registeredValues(), registered);
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const Row& r) { return r.writesInPreview; }), 12);
}

// Each row gets fresh defaults, so a value set for one key can't be seen by the test of another.
class SettingsRowTest : public ::testing::TestWithParam<Row> {
protected:
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
};

TEST_P(SettingsRowTest, ReadsItsDefaultAndRegistersItOrNot) {
    const Row& row = GetParam();
    Settings settings(*defaults);
    EXPECT_TRUE(row.hasDefault(settings));
    // A registered default is not a stored value. This tells the two apart, while object() below
    // falls back to the registered one.
    EXPECT_FALSE(defaults->hasStoredValue(row.key)) << "reading wrote " << row.key;
    if (row.registered)
        EXPECT_EQ(defaults->object(row.key), row.registered);
    else
        EXPECT_FALSE(defaults->object(row.key).has_value());
}

TEST_P(SettingsRowTest, WritesEverySetInItsStorageForm) {
    const Row& row = GetParam();
    Settings settings(*defaults);
    row.change(settings);
    EXPECT_EQ(defaults->object(row.key), row.stored);
    // Without this removal the second check would pass on the value left by the first set, even if
    // an equal value were not written again.
    defaults->remove(row.key);
    row.change(settings);  // the same value again is written again
    EXPECT_EQ(defaults->object(row.key), row.stored);
}

TEST_P(SettingsRowTest, InPreviewWritesOnlyTheAlwaysSwitches) {
    const Row& row = GetParam();
    Settings settings(*defaults);
    // Set after construction, so reading has run as usual and only the writing of later sets is
    // affected.
    settings.isPreview = true;
    row.change(settings);
    EXPECT_FALSE(row.hasDefault(settings)) << "the published value changes in preview too";
    EXPECT_EQ(defaults->hasStoredValue(row.key), row.writesInPreview);
}

TEST_P(SettingsRowTest, SurvivesARestartThroughItsFile) {
    const Row& row = GetParam();
    testing::TempDir folder;
    // The folder and the loop are declared before both defaults stores, so they are destroyed
    // after them.
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    {
        // This block ends the first pair before the second opens, so the value can only come back
        // through the file.
        Defaults stored("local.pelko.app", folder.path(), &loop);
        Settings settings(stored);
        row.change(settings);
        // Runs the work queued on the loop while the first store still exists, so that a delayed
        // save is done before the file is opened again.
        loop.runUntilIdle();
    }
    Defaults reopened("local.pelko.app", folder.path(), &loop);
    Settings again(reopened);
    // Only a difference from the default is asked for, as reading may bound the value: warmth is
    // stored as 0.05 and comes back as 0.15, which is still not 0.55.
    EXPECT_FALSE(row.hasDefault(again));
    // The stored form must be untouched by the second start. For moments and liveExtras this means
    // that the first start, with no list stored, already used up the step that adds morning or
    // done once. Otherwise that name would be appended here.
    EXPECT_EQ(reopened.object(row.key), row.stored);
}

// Uses the key as the test's suffix, so a failure names the setting and not a row number.
INSTANTIATE_TEST_SUITE_P(KeyTable, SettingsRowTest, ::testing::ValuesIn(keyTable()),
                         [](const auto& info) { return info.param.key; });

struct BoundCase {
    std::string key;
    PropertyValue stored;
    // Returns a double so that integers and warmth share one type. A double holds every 32-bit
    // integer exactly, so comparing for equality is sound.
    std::function<double(const Settings&)> read;
    double expected;
};

class SettingsBoundsTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(SettingsBoundsTest, BoundsApplyOnlyWhenRead) {
    auto defaults = Defaults::inMemory();
    // Must come before the settings object is made, since the bounds are applied while it reads.
    defaults->set(GetParam().key, GetParam().stored);
    Settings settings(*defaults);
    EXPECT_EQ(GetParam().read(settings), GetParam().expected);
    EXPECT_EQ(defaults->object(GetParam().key), GetParam().stored) << "reading never writes the bounded value back";
}

auto readInt(Published<int> Settings::*p) {
    return [p](const Settings& s) { return double((s.*p).get()); };
}

// Times of day are held within 0 to 1439, the last minute of a day, and warmth within 0.15 to 1.0.
// The 45 shows that a value in range passes unchanged. The shifted value, 2 to the power of 40,
// must stop at the largest int: keeping only its low 32 bits would give 0, which the lower bound
// would turn into 1.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsBoundsTest,
    ::testing::Values(BoundCase{"focusMinutes", 0, readInt(&Settings::focusMinutes), 1},
                      BoundCase{"breakMinutes", -4, readInt(&Settings::breakMinutes), 1},
                      BoundCase{"leaveMinutes", 3, readInt(&Settings::leaveMinutes), 5},
                      BoundCase{"leaveMinutes", 45, readInt(&Settings::leaveMinutes), 45},
                      BoundCase{"windDownAt", 1500, readInt(&Settings::windDownAt), 1439},
                      BoundCase{"windDownAt", -20, readInt(&Settings::windDownAt), 0},
                      BoundCase{"whereMinutes", 0, readInt(&Settings::whereMinutes), 1},
                      BoundCase{"warmFrom", 2000, readInt(&Settings::warmFrom), 1439},
                      BoundCase{"warmUntil", -1, readInt(&Settings::warmUntil), 0},
                      BoundCase{"focusMinutes", int64_t{1} << 40, readInt(&Settings::focusMinutes), 2147483647},
                      BoundCase{"warmth", 0.05, [](const Settings& s) { return s.warmth.get(); }, 0.15},
                      BoundCase{"warmth", 1.4, [](const Settings& s) { return s.warmth.get(); }, 1.0},
                      // A value of the wrong type reads as that type's empty value, then bounded.
                      BoundCase{"focusMinutes", "many", readInt(&Settings::focusMinutes), 1}));

TEST_F(SettingsTest, SettingAValueOutsideTheBoundsStoresItUnbounded) {
    auto settings = make();
    // Zero is below the minimum of 1, yet it is stored as it is. Only a settings object made later
    // over these defaults would read it as 1.
    settings.focusMinutes = 0;
    EXPECT_EQ(defaults->object("focusMinutes"), PropertyValue(0));
}

TEST_F(SettingsTest, SubscribersHearOfASetBeforeTheValueIsStoredAndWritten) {
    auto settings = make();
    std::vector<std::string> seen;
    // Reads both the property and the defaults at the moment of the call. Nothing is stored yet,
    // so the defaults answer with the registered 25.
    auto will = settings.objectWillChange.subscribe([&] {
        seen.push_back("will:" + std::to_string(settings.focusMinutes.get()) + ":" +
                       std::to_string(defaults->integerForKey("focusMinutes")));
    });
    auto sub = settings.focusMinutes.sinkChanges([&](const int& v) { seen.push_back("new:" + std::to_string(v)); });
    settings.focusMinutes = 40;
    // The first entry holds the old value twice, so the notice comes before both the change and
    // the write. There is no "new:25", so subscribing to changes does not replay the current
    // value.
    EXPECT_EQ(seen, (std::vector<std::string>{"will:25:25", "new:40"}));
    EXPECT_EQ(defaults->integerForKey("focusMinutes"), 40);
}

TEST_F(SettingsTest, UnknownNamesAreDroppedWhenReadAndVanishAtTheNextWrite) {
    // Only exact names count: "gone" and "Tray" are dropped, and the known name beside them stays.
    defaults->set("addOns", PropertyValue::stringArray({"notes", "gone", "Tray"}));
    // This list already holds done, and the moments list below already holds morning, so the steps
    // that add those names once can't blur the result of the filtering.
    defaults->set("liveExtras", PropertyValue::stringArray({"song", "later", "done"}));
    defaults->set("hiddenPages", PropertyValue::stringArray({"clock", "nowhere"}));
    defaults->set("moments", PropertyValue::stringArray({"ready", "brunch", "morning"}));
    // A single choice has nothing left once its name is dropped, so this one reads as none and the
    // display choice falls back to the built-in display.
    defaults->set("leadActivity", "hologram");
    defaults->set("displayChoice", "left");
    auto settings = make();
    EXPECT_EQ(settings.addOns.get(), std::set<AddOn>{AddOn::notes});
    EXPECT_EQ(settings.liveExtras.get(), (std::set<LiveExtra>{LiveExtra::song, LiveExtra::done}));
    EXPECT_EQ(settings.hiddenPages.get(), std::set<NotchPage>{NotchPage::clock});
    EXPECT_EQ(settings.moments.get(), (std::set<MomentKind>{MomentKind::ready, MomentKind::morning}));
    EXPECT_FALSE(settings.leadActivity->has_value());
    EXPECT_EQ(settings.displayChoice.get(), DisplayChoice::builtIn);

    // Changing the set in place is written like a plain assignment. The whole set is stored, which
    // is when the unknown names leave the defaults.
    settings.addOns.modify([](auto& set) { set.insert(AddOn::clipboard); });
    EXPECT_EQ(defaults->object("addOns"), PropertyValue::stringArray({"clipboard", "notes"}));
}

TEST_F(SettingsTest, AnArrayHoldingOtherThanStringsOrAWrongTypeCountsAsAbsent) {
    // Both lists count as absent as a whole. The known name next to the number is not rescued, so
    // the result is the starting set and not just notes.
    defaults->set("addOns", platform::PropertyArray{PropertyValue("notes"), PropertyValue(3)});
    defaults->set("warmApps", "org.example");
    auto settings = make();
    EXPECT_EQ(settings.addOns.get(), AddOn::starters());
    EXPECT_TRUE(settings.warmApps->empty());
}

TEST_F(SettingsTest, AStoredMainOrPointerChoiceIsKept) {
    defaults->set("displayChoice", "main");
    // The temporary store reads the key and is gone at the end of the line, so the next one sees
    // the new value.
    EXPECT_EQ(make().displayChoice.get(), DisplayChoice::main);
    defaults->set("displayChoice", "pointer");
    EXPECT_EQ(make().displayChoice.get(), DisplayChoice::pointer);
}

TEST_F(SettingsTest, ANewUserGetsTheStartingSetsWhichKeepingMakesLasting) {
    auto settings = make();
    EXPECT_EQ(settings.addOns.get(), AddOn::starters());
    EXPECT_EQ(settings.liveExtras.get(), LiveExtra::starters());
    EXPECT_EQ(settings.moments->size(), 6u);
    EXPECT_FALSE(defaults->hasStoredValue("moments"));
    // Until now the starting sets exist only in memory. If the key stayed absent and
    // hasSeenWelcomeGuide became true, the next start would give no add-ons and only pairs, as the
    // next test shows.
    settings.keepStartingChoices();
    EXPECT_EQ(defaults->object("addOns"),
              PropertyValue::stringArray({"awake", "batteries", "calendar", "downloads", "focus", "lockArt", "moments",
                                          "reminders", "weather", "whereWasI"}));
    EXPECT_EQ(defaults->object("liveExtras"),
              PropertyValue::stringArray({"agent", "call", "charging", "done", "event", "pairs", "rain", "song"}));
}

TEST_F(SettingsTest, AnEarlierUserGetsNoAddOnsAndOnlyPairs) {
    // This key marks someone who has used the program before. With no stored sets, such a user
    // gets the smaller choice and not the starters.
    defaults->set("hasSeenWelcomeGuide", true);
    auto settings = make();
    settings.keepStartingChoices();
    // An empty array is stored, not a missing key, so having no add-ons becomes a lasting choice.
    EXPECT_EQ(defaults->object("addOns"), PropertyValue::stringArray({}));
    EXPECT_EQ(defaults->object("liveExtras"), PropertyValue::stringArray({"pairs"}));
}

TEST_F(SettingsTest, KeepingStartingChoicesLeavesStoredSetsAndPreviewAlone) {
    defaults->set("addOns", PropertyValue::stringArray({"notes"}));
    auto settings = make();
    // In preview the missing liveExtras key must stay missing. The same call after preview ends
    // fills it in and leaves the stored addOns list alone.
    settings.isPreview = true;
    settings.keepStartingChoices();
    EXPECT_FALSE(defaults->hasStoredValue("liveExtras"));
    settings.isPreview = false;
    settings.keepStartingChoices();
    EXPECT_EQ(defaults->object("addOns"), PropertyValue::stringArray({"notes"}));
    EXPECT_TRUE(defaults->hasStoredValue("liveExtras"));
}

TEST_F(SettingsTest, MorningJoinsAStoredMomentsListOnce) {
    defaults->set("moments", PropertyValue::stringArray({"ready"}));
    {
        auto settings = make();
        // The constructor itself writes the longer list, with the new name appended at the end and
        // not sorted in.
        EXPECT_EQ(defaults->object("moments"), PropertyValue::stringArray({"ready", "morning"}));
        EXPECT_TRUE(defaults->boolForKey("added.morning"));
        // Takes morning out again, as a user might. The added.morning flag must keep the next
        // start from putting it back.
        settings.moments = {MomentKind::ready};
    }
    auto later = make();
    EXPECT_EQ(later.moments.get(), std::set<MomentKind>{MomentKind::ready});
}

TEST_F(SettingsTest, DoneJoinsAStoredLiveExtrasListOnceButAnEmptyListStaysEmpty) {
    defaults->set("liveExtras", PropertyValue::stringArray({"song"}));
    // An empty list is a choice of no moments at all, so morning must not be added to it, while
    // the song list above does gain done.
    defaults->set("moments", PropertyValue::stringArray({}));
    auto settings = make();
    EXPECT_EQ(settings.liveExtras.get(), (std::set<LiveExtra>{LiveExtra::song, LiveExtra::done}));
    EXPECT_EQ(defaults->object("liveExtras"), PropertyValue::stringArray({"song", "done"}));
    EXPECT_TRUE(settings.moments->empty());
    EXPECT_EQ(defaults->object("moments"), PropertyValue::stringArray({}));
}

TEST_F(SettingsTest, AStoredLockScreenChoiceIsRemovedOnceThenKept) {
    // A choice stored before the removal step has run is dropped, so the switch reads its default
    // of off.
    defaults->set("showOnLockScreen", true);
    {
        auto settings = make();
        EXPECT_FALSE(settings.showOnLockScreen.get());
        EXPECT_FALSE(defaults->hasStoredValue("showOnLockScreen"));
        // Set after the removal step has run, so it must last. The two starts below check that the
        // step runs neither on the next start nor on the one after.
        settings.showOnLockScreen = true;
    }
    EXPECT_TRUE(make().showOnLockScreen.get());
    EXPECT_TRUE(make().showOnLockScreen.get());
}

// The trust override is set in the constructor, before a test body can make its settings, because
// the settings object looks at it while being built. The destructor clears it, or later tests in
// the same process would run as trusted.
class AccessibilityTest : public SettingsTest {
protected:
    AccessibilityTest() { platform::setProcessTrustedForAccessibility(true); }
    ~AccessibilityTest() override { platform::setProcessTrustedForAccessibility(std::nullopt); }
};

// With neither key stored, a trusted process turns both switches on, and the popup choice is also
// written to the defaults.
TEST_F(AccessibilityTest, ATrustedProcessTakesTheKeysOverOnce) {
    auto settings = make();
    EXPECT_TRUE(settings.hideSystemPopups.get());
    EXPECT_TRUE(settings.spotlightFromNotch.get());
    EXPECT_TRUE(defaults->hasStoredValue("hideSystemPopups"));
}

// A stored choice about the popups, even off, stops the whole step, so the Spotlight switch stays
// off as well.
TEST_F(AccessibilityTest, AUsersOwnChoiceIsKept) {
    defaults->set("hideSystemPopups", false);
    auto settings = make();
    EXPECT_FALSE(settings.hideSystemPopups.get());
    EXPECT_FALSE(settings.spotlightFromNotch.get());
}

// The other way round, a stored Spotlight choice protects only itself, and the popups are still
// taken over.
TEST_F(AccessibilityTest, AStoredSpotlightChoiceIsKeptWhileThePopupsAreTaken) {
    defaults->set("spotlightFromNotch", false);
    auto settings = make();
    EXPECT_TRUE(settings.hideSystemPopups.get());
    EXPECT_FALSE(settings.spotlightFromNotch.get());
}

// Uses the plain fixture, so it relies on the test process not being trusted when no override is
// set.
TEST_F(SettingsTest, AnUntrustedProcessLeavesThePopupsAlone) {
    auto settings = make();
    EXPECT_FALSE(settings.hideSystemPopups.get());
    EXPECT_FALSE(defaults->hasStoredValue("hideSystemPopups"));
}

TEST_F(SettingsTest, AStoredPageOrderIsCompletedWithoutMirrorGalleryOrUnknownNames) {
    // Reading drops the unknown name, gallery, mirror and the second notes, which leaves notes and
    // media. The missing default pages then follow, clock first, until the list is as long as the
    // default order.
    defaults->set("pageOrder", PropertyValue::stringArray({"notes", "bogus", "gallery", "media", "mirror", "notes"}));
    auto settings = make();
    const auto& order = settings.pageOrder.get();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], NotchPage::notes);
    EXPECT_EQ(order[1], NotchPage::media);
    EXPECT_EQ(order[2], NotchPage::clock);
    EXPECT_EQ(order.size(), NotchPage::defaultOrder().size());
    EXPECT_EQ(std::count(order.begin(), order.end(), NotchPage(NotchPage::gallery)), 0);
    EXPECT_EQ(std::count(order.begin(), order.end(), NotchPage(NotchPage::mirror)), 0);
}

TEST_F(SettingsTest, PlaceFirstMovesOrAddsAPageAndAlwaysWrites) {
    auto settings = make();
    settings.placeFirst(NotchPage::weather);
    EXPECT_EQ(settings.pageOrder->front(), NotchPage::weather);
    // The page is moved and not copied, so it still appears once.
    EXPECT_EQ(std::count(settings.pageOrder->begin(), settings.pageOrder->end(), NotchPage(NotchPage::weather)), 1);

    int writes = 0;
    // Installed after the first move, so the count covers only the call below. That call leaves
    // the order as it is but must still write exactly once.
    defaults->onWrite = [&] { ++writes; };
    auto before = settings.pageOrder.get();
    settings.placeFirst(NotchPage::weather);
    EXPECT_EQ(settings.pageOrder.get(), before);
    EXPECT_EQ(writes, 1);

    // A set is not tidied, so media stays in twice. Moving clock then touches only clock and
    // leaves both entries behind it.
    settings.pageOrder = {NotchPage::media, NotchPage::media, NotchPage::clock};
    settings.placeFirst(NotchPage::clock);
    EXPECT_EQ(settings.pageOrder.get(), (std::vector<NotchPage>{NotchPage::clock, NotchPage::media, NotchPage::media}));
    // Mirror is never part of the order that was read, so this is the case of adding a page and
    // not of moving one.
    settings.placeFirst(NotchPage::mirror);
    EXPECT_EQ(settings.pageOrder->front(), NotchPage::mirror);
}

TEST_F(SettingsTest, LeadActivityOfNoneRemovesTheKey) {
    auto settings = make();
    settings.leadActivity = NotchPresentation(NotchPresentation::music);
    EXPECT_EQ(defaults->stringForKey("leadActivity"), "music");
    // None has no name to store, so the key is removed, and the next start reads none again.
    settings.leadActivity = std::nullopt;
    EXPECT_FALSE(defaults->hasStoredValue("leadActivity"));
    // Written straight to the defaults. The existing settings object has already done its reading,
    // so a new one is made to see it.
    defaults->set("leadActivity", "agent");
    EXPECT_EQ(make().leadActivity.get(), NotchPresentation(NotchPresentation::agent));
}

TEST_F(SettingsTest, SharedCanBeReplacedByATestStore) {
    auto settings = make();
    Settings::setShared(&settings);
    EXPECT_EQ(&Settings::shared(), &settings);
    // Must run before the local store goes out of scope, or shared() would be left with a dangling
    // pointer for later tests.
    Settings::setShared(nullptr);
}

}  // namespace
}  // namespace pelko

namespace pelko {
// A stored list keeps the names it knows; a list with anything but names in it counts as no
// list at all: the starters for someone new, nothing (and the pairs) for someone who has used
// the program. So does a value that is not a list.
TEST(SettingsAddOnsTest, AStoredListWithOtherEntriesCountsAsAbsent) {
    using platform::PropertyArray;
    using platform::PropertyValue;
    // The two strings alone would make a valid list. The number and the boolean are what make it
    // count as absent.
    const PropertyValue mixed(PropertyArray{PropertyValue(std::string("tray")), PropertyValue(int64_t(3)),
                                            PropertyValue(true), PropertyValue(std::string("song"))});
    struct Case {
        PropertyValue stored;
        bool hasUsedPelko;
        std::set<AddOn> addOns;
        std::set<LiveExtra> liveExtras;
    };
    // Each value is stored under both keys. From the first list, add-ons keep notes and weather,
    // with the repeated notes folded into one and "Weather" dropped for its capital, and live
    // extras keep only song.
    const std::vector<Case> cases{
        {PropertyValue::stringArray({"notes", "gone", "notes", "Weather", "weather", "song"}),
         true,
         {AddOn::notes, AddOn::weather},
         {LiveExtra::song}},
        {mixed, true, {}, {LiveExtra::pairs}},
        {mixed, false, AddOn::starters(), LiveExtra::starters()},
        {PropertyValue(std::string("notes")), true, {}, {LiveExtra::pairs}},
    };
    for (const auto& c : cases) {
        // New defaults for each case, so that neither stored lists nor flags carry over.
        auto d = platform::Defaults::inMemory();
        d->set("hasSeenWelcomeGuide", PropertyValue(c.hasUsedPelko));
        // Marks the step that adds done as already run. Without it the first case would read song
        // and done and not song alone.
        d->set("added.done", PropertyValue(true));
        d->set("addOns", c.stored);
        d->set("liveExtras", c.stored);
        Settings s(*d);
        EXPECT_EQ(s.addOns.get(), c.addOns);
        EXPECT_EQ(s.liveExtras.get(), c.liveExtras);
    }
}

}  // namespace pelko
