// What the closed notch shows: the priority, the flashes, the activities and companions.
#include "app/notch_view_model_test_support.h"

using namespace pelko;
using namespace pelko::testing;
using P = NotchViewModel::Presentation;
using Ps = std::vector<P>;

namespace {

// Everything that can compete for the closed notch, switched on one by one.
struct Competitors {
    // Music has no switch, because the test body plays a song for every row. A row with nothing on
    // therefore expects music, not closed.
    bool forced = false, alert = false, open = false, brightness = false, volume = false, airpods = false,
         battery = false, song = false, noHousing = false, timer = false;
};

struct PriorityRow {
    const char* name;
    Competitors on;
    P expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PriorityRow. Without it a failure would print the row as raw bytes.
void PrintTo(const PriorityRow& r, std::ostream* os) { *os << r.name; }

// WithParamInterface adds only the parameter; the test base class already comes with
// ViewModelTest.
class PriorityTable : public ViewModelTest, public ::testing::WithParamInterface<PriorityRow> {};

}  // namespace

// The order of the steps matters. The songs play before the notch opens, since an open notch
// suppresses the song flash, and brightness changes after volume, since the later of the two
// clears the other.
TEST_P(PriorityTable, TheFirstRowThatHoldsWins) {
    auto& row = GetParam();
    auto& c = row.on;
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::song};
    playSong("First");
    // The first title only gives the model something to compare with. It takes a second, different
    // one to flash.
    if (c.song) playSong("Second");
    if (c.timer) vm->clock.startTimer(600, loop.now());
    if (c.battery) vm->battery.plugChangeCount = 1;
    if (c.airpods) {
        // Both lines are needed: the count starts the flash, and presentation() shows it only
        // while there are current headphones.
        vm->airPods.current = AirPodsMonitor::Headphones{"Buds", "airpods", {}, 80, 80, {}};
        vm->airPods.connectCount = 1;
    }
    if (c.volume) vm->volume.changeCount = 1;
    if (c.brightness) vm->brightness.changeCount = 1;  // clears the volume flash
    if (c.noHousing) vm->area = CameraArea::none;
    if (c.open) vm->isOpen = true;
    if (c.alert) vm->show(NotchAlert{});
    // Awake isn't switched on in this test, so this value can only come from the override.
    if (c.forced) vm->forcedPresentation = P::awake;
    EXPECT_EQ(vm->presentation(), row.expected) << row.name;
}

// Most rows also switch on weaker competitors, which would show if the expected one failed to win.
// Tests are named by index because the row names contain spaces, which GoogleTest doesn't accept
// in a test name.
INSTANTIATE_TEST_SUITE_P(
    Rows, PriorityTable,
    ::testing::Values(
        PriorityRow{"forced beats an alert", {.forced = true, .alert = true, .open = true}, P::awake},
        PriorityRow{"alert beats open", {.alert = true, .open = true, .brightness = true}, P::alert},
        PriorityRow{"open beats flashes", {.open = true, .brightness = true, .timer = true}, P::open},
        PriorityRow{"brightness beats volume and the rest",
                    {.brightness = true, .volume = true, .battery = true, .timer = true}, P::brightness},
        PriorityRow{"volume beats the charger and the song",
                    {.volume = true, .battery = true, .song = true}, P::volume},
        PriorityRow{"headphones beat the charger", {.airpods = true, .battery = true, .song = true}, P::airpods},
        PriorityRow{"charger beats the song", {.battery = true, .song = true, .timer = true}, P::battery},
        PriorityRow{"song beats activities", {.song = true, .timer = true}, P::song},
        PriorityRow{"no housing hides activities", {.noHousing = true, .timer = true}, P::closed},
        PriorityRow{"no housing still flashes", {.volume = true, .noHousing = true, .timer = true}, P::volume},
        PriorityRow{"the leading activity", {.timer = true}, P::timer},
        PriorityRow{"music plays", {}, P::music}),
    [](const auto& info) { return std::to_string(info.index); });

// Without a song, timer or flash, every check in presentation() falls through to its last line.
TEST_F(ViewModelTest, NothingAtAllIsClosed) { EXPECT_EQ(vm->presentation(), P::closed); }

// MARK: flashes

struct FlashCase {
    const char* name;
    // Changes the monitor's value instead of calling the flash method, so the model's reaction to
    // the monitor is tested as well.
    std::function<void(NotchViewModel&)> start;
    P shows;
    // Has to match the duration that the flash method passes to flash(), because the test checks
    // 0.01 s on either side of it.
    double seconds;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class FlashTimes : public ViewModelTest, public ::testing::WithParamInterface<FlashCase> {};

// For volume: started at 0 and again at 0.8, still shown at 2.39, gone at 2.41. If the second
// start didn't replace the first hide, the flash would already end at 1.6.
TEST_P(FlashTimes, EachFlashHidesAfterItsTimeFromTheLatestStart) {
    auto& c = GetParam();
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::song};
    // Set for all cases, though only the headphones flash reads it.
    vm->airPods.current = AirPodsMonitor::Headphones{"Buds", "airpods", {}, 80, 80, {}};
    // Gives the song case a previous title. Without one, its first start would count as the first
    // song seen and not flash.
    playSong("First");
    vm->nowPlaying.isPlaying = false;  // no music activity under the flash
    loop.runUntilIdle();
    c.start(*vm);
    EXPECT_EQ(vm->presentation(), c.shows) << c.name;
    loop.advance(c.seconds / 2);
    c.start(*vm);  // started again: the full time from now
    loop.advance(c.seconds - 0.01);
    EXPECT_EQ(vm->presentation(), c.shows) << c.name;
    loop.advance(0.02);
    EXPECT_EQ(vm->presentation(), P::closed) << c.name;
}

// The starts add one to the present count, so the second start in a test is a change again. A
// fixed number would be the same value twice.
INSTANTIATE_TEST_SUITE_P(
    Flashes, FlashTimes,
    ::testing::Values(
        FlashCase{"volume", [](NotchViewModel& m) { m.volume.changeCount = m.volume.changeCount.get() + 1; }, P::volume, 1.6},
        FlashCase{"brightness", [](NotchViewModel& m) { m.brightness.changeCount = m.brightness.changeCount.get() + 1; },
                  P::brightness, 1.6},
        FlashCase{"battery", [](NotchViewModel& m) { m.battery.plugChangeCount = m.battery.plugChangeCount.get() + 1; },
                  P::battery, 3},
        FlashCase{"airpods", [](NotchViewModel& m) { m.airPods.connectCount = m.airPods.connectCount.get() + 1; },
                  P::airpods, 4},
        FlashCase{"song",
                  [](NotchViewModel& m) {
                      // Kept between calls so that the second start has a new title; the same
                      // title again would be ignored.
                      static int n = 0;
                      // Has to come before the title, because a title that arrives while nothing
                      // plays is ignored.
                      m.nowPlaying.isPlaying = true;
                      m.nowPlaying.title = "Song " + std::to_string(++n);
                      // The flash has begun by now and doesn't depend on playing. Stopping here
                      // keeps the music activity from showing once the flash is over.
                      m.nowPlaying.isPlaying = false;
                  },
                  P::song, 3.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewModelTest, VolumeAndBrightnessReplaceEachOther) {
    vm->volume.changeCount = 1;
    EXPECT_EQ(vm->presentation(), P::volume);
    vm->brightness.changeCount = 1;
    EXPECT_EQ(vm->presentation(), P::brightness);
    // Brightness outranks volume, so volume can show here only because its flash took the
    // brightness flag down.
    vm->volume.changeCount = 2;
    EXPECT_EQ(vm->presentation(), P::volume);
    // The latest start was at the same moment, so 1.7 s is past the 1.6 s of both flashes and no
    // older flag comes back.
    loop.advance(1.7);
    EXPECT_EQ(vm->presentation(), P::closed);
}

TEST_F(ViewModelTest, VolumeFlagRunsEvenWhenItsDisplayIsOff) {
    settings().showVolumeHUD = false;
    vm->clock.startTimer(600, loop.now());
    vm->volume.changeCount = 1;
    EXPECT_EQ(vm->presentation(), P::timer);
    // The setting is read when the presentation is asked for, so the flash already running appears
    // at once, without another volume change.
    settings().showVolumeHUD = true;
    EXPECT_EQ(vm->presentation(), P::volume);
    // No time has passed since the flash began, so its end still counts from the volume change and
    // not from the setting.
    loop.advance(1.61);
    EXPECT_EQ(vm->presentation(), P::timer);
}

TEST_F(ViewModelTest, VolumeGuardKeepsTheHeadphonesFlashAgainstOutsideChanges) {
    loop.advance(3);  // past the quiet time after the monitor bound its output
    vm->airPods.current = AirPodsMonitor::Headphones{"Buds", "airpods", {}, 80, 80, {}};
    vm->airPods.connectCount = 1;
    // The headphones flash began at 3 s and lasts until 7 s. The outside change comes at 4 s, with
    // no key press in the last half second.
    loop.advance(1);
    audio.change(speakers, [](auto& d) { d.volume = 0.25f; });  // the device reported it: ignored
    loop.runUntilIdle();
    // Shows that the change did reach the monitor, so it was the guard in flashVolume() that kept
    // the headphones up.
    EXPECT_EQ(vm->volume.changeCount.get(), 1);
    EXPECT_EQ(vm->presentation(), P::airpods);
    loop.advance(1.7);
    EXPECT_EQ(vm->presentation(), P::airpods);  // and no hide was scheduled that matters
    // A key press is recent by definition, so it passes the guard and replaces the headphones,
    // which had 1.3 s left.
    vm->volume.step(1 / 16.f);  // a key press
    EXPECT_EQ(vm->presentation(), P::volume);
    // 0.25 + 1/16 = 0.3125. These values are exact in binary, so plain equality is enough for the
    // float.
    EXPECT_EQ(vm->volume.level.get(), 0.3125f);
}

TEST_F(ViewModelTest, SongFlashRules) {
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::song};
    playSong("One");  // the first song seen never flashes
    EXPECT_EQ(vm->presentation(), P::music);
    playSong("Two");
    EXPECT_EQ(vm->presentation(), P::song);
    // Longer than the 3.5 s of the song flash. Otherwise the flash for the first "Two" would still
    // show and hide the result for the second.
    loop.advance(3.6);
    playSong("Two");  // the same title again
    EXPECT_EQ(vm->presentation(), P::music);

    vm->isOpen = true;
    playSong("Three");  // while open: remembered, never flashed later
    vm->isOpen = false;
    loop.runUntilIdle();
    EXPECT_EQ(vm->presentation(), P::music);

    // The same rule with the extra off: "Four" is remembered without a flash, and switching the
    // extra on afterwards doesn't make up for it.
    settings().liveExtras = std::set<LiveExtra>{};
    playSong("Four");
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::song};
    EXPECT_EQ(vm->presentation(), P::music);
}

// Deferral isn't set here, so the test relies on it being on by default. The song and charger
// flags are both up, but presentation() skips them on an island.
TEST_F(ViewModelTest, IslandWithDeferralLeavesBatteryAndSongToTheSystem) {
    vm->area = CameraArea::island;
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::song};
    playSong("One");
    playSong("Two");
    vm->battery.plugChangeCount = 1;
    EXPECT_EQ(vm->presentation(), P::closed);  // music is left to the system too
    // Volume isn't among the things left to the system, so it still flashes.
    vm->volume.changeCount = 1;
    EXPECT_EQ(vm->presentation(), P::volume);
}

TEST_F(ViewModelTest, RestingHandleOnAScreenWithoutAHousing) {
    EXPECT_FALSE(vm->showsHandle());
    vm->area = CameraArea::none;
    EXPECT_TRUE(vm->showsHandle());
    vm->isLocked = true;
    EXPECT_FALSE(vm->showsHandle());
    vm->isLocked = false;
    settings().restingHandle = false;
    EXPECT_FALSE(vm->showsHandle());
    settings().restingHandle = true;
    // The handle needs a closed presentation, and the flash takes that away although the other
    // conditions hold again.
    vm->volume.changeCount = 1;
    EXPECT_FALSE(vm->showsHandle());
}

// MARK: activities

TEST_F(ViewModelTest, ActivitiesInTheirFixedOrder) {
    // The activities are switched on in a different order from the expected list, so the result
    // shows the order of allActivities() and not that of starting. The stopwatch isn't running and
    // no download reports a fraction, so both are absent.
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::call, LiveExtra::event, LiveExtra::agent,
                                                LiveExtra::rain, LiveExtra::charging};
    settings().addOns = std::set<AddOn>{AddOn::downloads, AddOn::weather};
    addOns().awake.isOn = true;
    vm->battery.hasBattery = true;
    vm->battery.isPluggedIn = true;
    vm->battery.isCharging = true;
    // The highest level that still counts as charging.
    vm->battery.percent = 99;
    Weather::Place oslo{"Oslo", 59.91, 10.75, "Europe/Oslo"};
    addOns().weather.showDemo({{oslo, {10, "cloud.fill", "Cloudy", 12, 8, {{kNoon + 1800, 9, "cloud.rain.fill"}}}}});
    playSong("One");
    addOns().ai.working = AIWork::Work{AIWork::Tool::codex, kNoon, "pelko", "s"};
    CalendarReminders::AgendaItem next;
    next.start = kNoon + 600;
    vm->calendar.upcoming = next;
    addOns().calls.showDemo(CallMonitor::Call{"us.zoom.xos", kNoon});
    vm->clock.startTimer(60, loop.now());
    addOns().focus.start(FocusTimer::Phase::work, 600);
    EXPECT_EQ(vm->activities(),
              (Ps{P::timer, P::focus, P::call, P::event, P::agent, P::music, P::rain, P::charging, P::awake}));

    vm->battery.percent = 100;  // charging stops counting at 100 %
    next.start = kNoon - 1;     // an event that has started is no longer an activity
    vm->calendar.upcoming = next;
    settings().addOns = std::set<AddOn>{AddOn::downloads};  // rain needs the weather add-on
    EXPECT_EQ(vm->activities(), (Ps{P::timer, P::focus, P::call, P::agent, P::music, P::awake}));

    // Only music moves. The others keep their order among themselves.
    settings().leadActivity = P::music;
    EXPECT_EQ(vm->activities(), (Ps{P::music, P::timer, P::focus, P::call, P::agent, P::awake}));

    vm->area = CameraArea::island;  // deferring to the system: no music, calls or charging, even as the lead
    EXPECT_EQ(vm->activities(), (Ps{P::timer, P::focus, P::agent, P::awake}));
}

TEST_F(ViewModelTest, CallWithoutTheExtraNeedsTheTimeLeftMomentAndACalendarCall) {
    addOns().calls.showDemo(CallMonitor::Call{"us.zoom.xos", kNoon});
    // Neither way in is open yet: the call extra isn't on, and without the moments add-on
    // callEnds() is empty.
    EXPECT_EQ(vm->activities(), Ps{});
    settings().addOns = std::set<AddOn>{AddOn::moments};
    CalendarReminders::AgendaItem meeting;
    // Only the end is needed, as callEnds() reads nothing else from the event.
    meeting.end = kNoon + 1800;
    addOns().moments.current = Moments::Moment{Moments::Moment::OnCall{{"us.zoom.xos", kNoon, meeting}}};
    EXPECT_EQ(vm->callEnds(), kNoon + 1800);
    EXPECT_EQ(vm->activities(), Ps{P::call});
    // The end of the call is still known, but time left is no longer among the wanted moments, so
    // the activity goes.
    settings().moments = std::set<MomentKind>{MomentKind::ready};
    EXPECT_EQ(vm->activities(), Ps{});
}

TEST_F(ViewModelTest, DownloadActivityNeedsTheAddOnAndAFraction) {
    platform::MemoryFileProgress service;
    // Installed before the local add-ons are built, so that whatever in them asks for the shared
    // service gets this one.
    platform::FileProgressService::setShared(&service);
    AddOns local{loop};
    AddOns::setShared(&local);
    local.progress.setRunning(true);
    auto p = std::make_shared<platform::FileProgress>();
    p->fractionCompleted = 0.5;
    service.publish(p, local.progress.folder / "file.iso");
    loop.runUntilIdle();
    // The download already has a fraction, so only the add-on being off keeps it out.
    EXPECT_EQ(vm->activities(), Ps{});
    settings().addOns = std::set<AddOn>{AddOn::downloads};
    EXPECT_EQ(vm->activities(), Ps{P::download});
    // The add-ons and the service are locals. The shared pointers have to be set back before the
    // test returns, or later tests would use destroyed objects.
    local.progress.setRunning(false);
    AddOns::setShared(registry.get());
    platform::FileProgressService::setShared(nullptr);
}

TEST_F(ViewModelTest, DismissedActivityComesBackOnceItStoppedApplying) {
    playSong("One");
    vm->volume.changeCount = 1;
    vm->dismissActivity();  // a flash shows over it: nothing
    EXPECT_EQ(vm->activities(), Ps{P::music});
    // Lets the 1.6 s volume flash end, so that music itself is showing and can be dismissed.
    loop.advance(2);
    vm->dismissActivity();
    EXPECT_EQ(vm->activities(), Ps{});
    EXPECT_EQ(vm->presentation(), P::closed);
    // Gives the pruning a turn. It compares with the unfiltered list, where music still stands, so
    // the dismissal survives.
    loop.runUntilIdle();
    EXPECT_EQ(vm->dismissedActivities(), std::set<P>{P::music});  // still applies: kept

    vm->nowPlaying.isPlaying = false;
    loop.runUntilIdle();
    EXPECT_TRUE(vm->dismissedActivities().empty());  // pruned on the next turn
    vm->nowPlaying.isPlaying = true;
    EXPECT_EQ(vm->presentation(), P::music);
}

// MARK: companions

TEST_F(ViewModelTest, CompanionsAreTheNextTwoWhileTheLeadShows) {
    playSong("One");
    vm->clock.startTimer(600, loop.now());
    addOns().awake.isOn = true;
    addOns().focus.start(FocusTimer::Phase::work, 600);
    EXPECT_EQ(vm->companions(), Ps{});  // without pairs
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::pairs};
    // The full list is timer, focus, music, awake. The timer leads, the next two accompany it, and
    // awake is cut off as the fourth.
    EXPECT_EQ(vm->companions(), (Ps{P::focus, P::music}));
    vm->volume.changeCount = 1;
    EXPECT_EQ(vm->companions(), Ps{});
    // Ends the flash first, so that the next check depends on the open notch alone.
    loop.advance(2);
    vm->isOpen = true;
    EXPECT_EQ(vm->companions(), Ps{});
    vm->isOpen = false;
    // Returned as given, though rain isn't among the activities that apply.
    vm->forcedCompanions = {P::rain};
    EXPECT_EQ(vm->companions(), Ps{P::rain});
    vm->forcedCompanions = {};
    // The timer is also the real lead, yet a forced presentation has no companions unless they are
    // forced too.
    vm->forcedPresentation = P::timer;
    EXPECT_EQ(vm->companions(), Ps{});
}

TEST_F(ViewModelTest, CompanionFramesAtTheWorkedPositions) {
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::pairs};
    settings().leadActivity = P::music;
    playSong("One");
    vm->clock.startTimer(600, loop.now());
    addOns().awake.isOn = true;
    // Companions sit 3 below the inset, hence y = 7 in the frames.
    vm->topInset = 4;
    // The positions below are worked out from this width and height, so the test stops here if
    // they differ. The height also gives the side: 32 - 6 = 26.
    ASSERT_EQ(vm->size(), (Size{273, 32}));
    EXPECT_EQ(vm->companionFrames(), (std::vector<NotchViewModel::CompanionFrame>{
                                         {P::timer, Rect{148.5, 7, 26, 26}}, {P::awake, Rect{-174.5, 7, 26, 26}}}));
    vm->area = CameraArea::island;
    // With deferral on, an island would drop music from the list. The timer would then lead, and
    // the width would no longer be that of music.
    settings().deferToMacOS = false;
    // Island: music is W + 2 × (H + 5) = 259 wide and the gap is 6.
    EXPECT_EQ(vm->companionFrames().front().rect, (Rect{135.5, 7, 26, 26}));
}

TEST_F(ViewModelTest, LeadingWithACompanionSwapsItWithTheLead) {
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::pairs};
    playSong("One");
    vm->clock.startTimer(600, loop.now());
    EXPECT_EQ(vm->presentation(), P::timer);
    vm->lead(P::awake);  // not a companion: nothing
    EXPECT_EQ(settings().leadActivity.get(), std::nullopt);
    // Set only to show that lead() clears it.
    vm->hoveredCompanion = P::music;
    vm->lead(P::music);
    EXPECT_EQ(settings().leadActivity.get(), P::music);
    EXPECT_EQ(vm->hoveredCompanion.get(), std::nullopt);
    EXPECT_EQ(vm->presentation(), P::music);
    // The timer isn't stored anywhere as the former lead. It comes second because it is first in
    // the default order after music was moved to the front.
    EXPECT_EQ(vm->companions(), Ps{P::timer});
    // One tap, for the lead that was accepted; the refused one gave none.
    EXPECT_EQ(haptics.performed.size(), 1u);
}
