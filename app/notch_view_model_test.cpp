// The view model's state, pages and sizes.
#include "app/notch_view_model_test_support.h"

using namespace pelko;
using namespace pelko::testing;
using Page = NotchViewModel::Page;
using P = NotchViewModel::Presentation;

namespace {
using Pages = std::vector<Page>;
}

// MARK: sizes

struct SizeCase {
    // Gives a failed row its name in the output. The generated test name uses the row's index,
    // because names such as "open media" contain spaces, which a test name may not.
    const char* name;
    P presentation;
    Page page;
    Size notch;
    // Whether the row of tabs is shown. It costs 30 points of height: the open media page is 212
    // high with it and 182 without.
    bool strip;
    // What surrounds the camera. With none, a header of 6 points stands in for the notch's own
    // height, so an alert is 6 + 86 = 92 high instead of 32 + 86 = 118.
    CameraArea camera;
    Size expected;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter. Without it a
// failure would list the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SizeTable : public ::testing::TestWithParam<SizeCase> {};

// Calls the static function with every input passed in, so these rows need no view model, settings
// or run loop.
TEST_P(SizeTable, GivesTheWindowSizeOfEachPresentationAndPage) {
    auto& c = GetParam();
    EXPECT_EQ(NotchViewModel::size(c.presentation, c.page, c.notch, c.strip, c.camera), c.expected) << c.name;
}

// The rows pin sums as well as limits. Music adds 88 to the notch's width, 44 for each wing, but
// 74 on an island. A song is 46 higher than the notch and at least 340 wide: a 185 notch stays at
// that minimum, while a 220 notch gives 370. Open media is 32 + 150 + 30 = 212 with the strip, and
// 6 + 150 + 30 = 186 without a housing, where the 40 passed as the notch's height is not used.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, SizeTable,
    ::testing::Values(
        SizeCase{"closed", P::closed, Page::media, {185, 32}, true, CameraArea::notch, {185, 32}},
        SizeCase{"music", P::music, Page::media, {185, 32}, true, CameraArea::notch, {273, 32}},
        SizeCase{"music island", P::music, Page::media, {185, 32}, true, CameraArea::island, {259, 32}},
        SizeCase{"timer", P::timer, Page::media, {185, 32}, true, CameraArea::notch, {333, 32}},
        SizeCase{"volume", P::volume, Page::media, {185, 32}, true, CameraArea::notch, {369, 32}},
        SizeCase{"airpods", P::airpods, Page::media, {185, 32}, true, CameraArea::notch, {341, 32}},
        SizeCase{"battery", P::battery, Page::media, {185, 32}, true, CameraArea::notch, {377, 32}},
        SizeCase{"call", P::call, Page::media, {185, 32}, true, CameraArea::notch, {309, 32}},
        SizeCase{"awake", P::awake, Page::media, {185, 32}, true, CameraArea::notch, {257, 32}},
        SizeCase{"song", P::song, Page::media, {185, 32}, true, CameraArea::notch, {340, 78}},
        SizeCase{"song narrow notch", P::song, Page::media, {100, 30}, true, CameraArea::notch, {340, 76}},
        SizeCase{"song wide notch", P::song, Page::media, {220, 32}, true, CameraArea::notch, {370, 78}},
        SizeCase{"alert", P::alert, Page::media, {185, 32}, true, CameraArea::notch, {440, 118}},
        SizeCase{"alert without housing", P::alert, Page::media, {185, 24}, true, CameraArea::none, {440, 92}},
        SizeCase{"open media", P::open, Page::media, {185, 32}, true, CameraArea::notch, {410, 212}},
        SizeCase{"open media no strip", P::open, Page::media, {185, 32}, false, CameraArea::notch, {410, 182}},
        SizeCase{"open media no housing", P::open, Page::media, {185, 40}, true, CameraArea::none, {410, 186}},
        SizeCase{"open clock", P::open, Page::clock, {185, 32}, true, CameraArea::notch, {430, 230}},
        SizeCase{"open mirror", P::open, Page::mirror, {185, 32}, true, CameraArea::notch, {380, 294}},
        SizeCase{"open weather", P::open, Page::weather, {185, 32}, true, CameraArea::notch, {430, 220}},
        SizeCase{"open notes", P::open, Page::notes, {185, 32}, false, CameraArea::notch, {430, 222}},
        SizeCase{"open gallery", P::open, Page::gallery, {250, 32}, true, CameraArea::notch, {490, 252}}),
    [](const auto& info) { return std::to_string(info.index); });

// The member size() passes the model's own state to the rule the table checks, so a measured
// layout has to reach every later size.
TEST_F(ViewModelTest, SizeFollowsThePresentationAndTheMeasuredHousing) {
    EXPECT_EQ(vm->size(), (Size{185, 32}));
    vm->apply(CameraLayout{CameraArea::island, {200, 37}, 700, 2, 1.2, 24});
    EXPECT_EQ(vm->notchSize.get(), (Size{200, 37}));
    EXPECT_EQ(vm->area.get(), CameraArea::island);
    EXPECT_EQ(vm->topInset.get(), 2);
    EXPECT_EQ(vm->scale.get(), 1.2);
    EXPECT_EQ(vm->menuBarHeight.get(), 24);
    // The wider housing also widens the page: 420 here, against 410 for a 185-point notch in the
    // table.
    vm->isOpen = true;
    EXPECT_EQ(vm->size(), (Size{420, 37 + 150}));  // no add-ons, no strip
}

// MARK: pages

TEST_F(ViewModelTest, AvailablePagesFollowOrderAddOnsHiddenAndLock) {
    EXPECT_EQ(vm->availablePages(), (Pages{Page::media, Page::clock}));
    // Two of these add-ons bring no tab below. The lock art is not a page in the order, and the
    // drives page is held back until there is something to show.
    settings().addOns = std::set<AddOn>{AddOn::weather, AddOn::tray, AddOn::drives, AddOn::lockArt};
    settings().pageOrder = Pages{Page::weather, Page::clock, Page::media, Page::tray, Page::drives};
    EXPECT_EQ(vm->availablePages(), (Pages{Page::weather, Page::clock, Page::media, Page::tray}));

    // Hidden pages apply to the built-in pages only.
    settings().hiddenPages = std::set<Page>{Page::clock, Page::weather};
    EXPECT_EQ(vm->availablePages(), (Pages{Page::weather, Page::media, Page::tray}));

    // The drives page needs a drive, or a drive state still recorded.
    addOns().drives.state = std::map<std::string, Drives::State>{{"/media/u/STICK", Drives::Ejected{"STICK"}}};
    EXPECT_EQ(vm->availablePages(), (Pages{Page::weather, Page::media, Page::tray, Page::drives}));

    // Locking overrides the order, the add-ons and the hidden set together. The settings stay as
    // they were, so unlocking needs no restore.
    vm->isLocked = true;
    EXPECT_EQ(vm->availablePages(), (Pages{Page::media}));
    EXPECT_FALSE(vm->showsStrip());
    vm->isLocked = false;
    // A plain notch is cut down to the media page in the same way, although it is unlocked.
    vm->isPlain = true;
    EXPECT_EQ(vm->availablePages(), (Pages{Page::media}));
}

// The list of pages is never empty in these cases, so code that takes its front element can rely
// on media being there.
TEST_F(ViewModelTest, NoPageLeftGivesMediaEvenWhenHidden) {
    settings().pageOrder = Pages{};
    EXPECT_EQ(vm->availablePages(), (Pages{Page::media}));
    // Notes is in the order but its add-on is off, and the other two are hidden. Nothing survives
    // the filters, so media comes back in spite of being hidden.
    settings().pageOrder = Pages{Page::media, Page::clock, Page::notes};
    settings().hiddenPages = std::set<Page>{Page::media, Page::clock};
    EXPECT_EQ(vm->availablePages(), (Pages{Page::media}));
}

TEST_F(ViewModelTest, StripNeedsAnAddOnWithAPageOrButton) {
    // None of these four puts anything in the strip, so having add-ons switched on is not enough
    // to show it.
    settings().addOns = std::set<AddOn>{AddOn::downloads, AddOn::lockArt, AddOn::headphones, AddOn::screenshots};
    EXPECT_FALSE(vm->showsStrip());
    // Awake brings the strip by itself, which also takes 30 points of height on the open media
    // page.
    settings().addOns = std::set<AddOn>{AddOn::awake};
    EXPECT_TRUE(vm->showsStrip());
    // The header follows the housing: 6 points when there is none, and the notch's full 32 once
    // the area is a notch again.
    vm->area = CameraArea::none;
    EXPECT_EQ(vm->headerHeight(), 6);
    EXPECT_EQ(vm->alertHeader(), 6);
    vm->area = CameraArea::notch;
    EXPECT_EQ(vm->headerHeight(), 32);
}

// The direction has to be known before the page changes, so that the transition can start from the
// correct side. That is why go() writes movesForward at once and leaves the page to the run loop.
TEST_F(ViewModelTest, GoPublishesTheDirectionThenChangesThePageNextTurn) {
    settings().addOns = std::set<AddOn>{AddOn::notes};
    vm->page = Page::clock;
    // With notes on, the order is media, clock, notes. Media comes before clock, so this is a
    // backward move.
    vm->go(Page::media);
    EXPECT_FALSE(vm->movesForward.get());
    EXPECT_EQ(vm->page.get(), Page::clock);  // deferred
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::media);

    vm->go(Page::notes);
    EXPECT_TRUE(vm->movesForward.get());
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::notes);

    // The current page, or one not available, changes nothing (not even the direction).
    vm->movesForward = false;
    vm->go(Page::notes);
    vm->go(Page::weather);
    loop.runUntilIdle();
    EXPECT_FALSE(vm->movesForward.get());
    EXPECT_EQ(vm->page.get(), Page::notes);

    // A page that stops being available before the next turn is not shown.
    vm->go(Page::clock);
    // The page is hidden between the request and the turn that carries it out, so availability has
    // to be tested again when the deferred change runs.
    settings().hiddenPages = std::set<Page>{Page::clock};
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::notes);
}

// Turning moves along the available pages without wrapping round. A turn that is refused at an end
// gives no haptic tap, and one that succeeds gives a single alignment tap.
TEST_F(ViewModelTest, TurnPageStopsAtTheEndsAndLeavesTheGalleryForTheFirstPage) {
    settings().addOns = std::set<AddOn>{AddOn::notes};
    vm->page = Page::notes;  // last: media, clock, notes
    vm->turnPage(1);
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::notes);
    EXPECT_TRUE(haptics.performed.empty());
    vm->turnPage(-1);
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::clock);
    EXPECT_EQ(haptics.performed, std::vector<platform::HapticPattern>{platform::HapticPattern::alignment});
    vm->page = Page::media;
    vm->turnPage(-1);
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::media);

    // The gallery is not one of the ordered pages, so it has no neighbour to turn to. Either
    // direction leads to the first page, without waiting for the loop.
    vm->page = Page::gallery;
    vm->turnPage(-1);
    EXPECT_EQ(vm->page.get(), Page::media);  // at once
    EXPECT_FALSE(vm->movesForward.get());
    vm->page = Page::gallery;
    // Just the sign counts when leaving the gallery: 3 still lands on the first page, not the
    // third, and marks the move as forward.
    vm->turnPage(3);
    EXPECT_EQ(vm->page.get(), Page::media);
    EXPECT_TRUE(vm->movesForward.get());
}

TEST_F(ViewModelTest, SwitchingOffTheShownAddOnFallsBackOnTheNextTurn) {
    settings().addOns = std::set<AddOn>{AddOn::notes, AddOn::weather};
    settings().pageOrder = Pages{Page::weather, Page::media, Page::notes};
    vm->page = Page::notes;
    // Notes goes while it is on screen. The page is corrected a turn later, so the choice is made
    // from the new set and gives weather, the first in the order, not media.
    settings().addOns = std::set<AddOn>{AddOn::weather};
    EXPECT_EQ(vm->page.get(), Page::notes);
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::weather);  // the first available page with the new set in place
    // Another add-on going does not move the page.
    settings().addOns = std::set<AddOn>{AddOn::weather, AddOn::tray};
    // Tray was switched on and off without being the shown page, so losing it must leave weather
    // alone.
    settings().addOns = std::set<AddOn>{AddOn::weather};
    loop.runUntilIdle();
    EXPECT_EQ(vm->page.get(), Page::weather);
}

// Adds one reason after another to see which wins. A later activity has to displace the answer
// given by the earlier ones, so the order of these steps matters.
TEST_F(ViewModelTest, PageToOpen) {
    settings().addOns = std::set<AddOn>{AddOn::moments, AddOn::focus};
    vm->page = Page::clock;
    EXPECT_EQ(vm->pageToOpen(), Page::media);  // opens on the first page
    // With the setting off, the notch opens again on the page it was left on, here the clock.
    settings().opensOnFirstPage = false;
    EXPECT_EQ(vm->pageToOpen(), Page::clock);

    playSong("One");
    EXPECT_EQ(vm->pageToOpen(), Page::clock);  // music leads, but was not chosen as the lead
    // Playing music decides the page once it is also the chosen lead activity. Neither the song
    // nor the choice is tested as enough alone.
    settings().leadActivity = P::music;
    EXPECT_EQ(vm->pageToOpen(), Page::media);

    addOns().focus.start(FocusTimer::Phase::work, 600);
    // The chosen lead is cleared, so the focus page can come from nothing but the running work
    // phase.
    settings().leadActivity = std::nullopt;
    EXPECT_EQ(vm->pageToOpen(), Page::focus);

    // A running timer outranks the focus session, which is still going.
    vm->clock.startTimer(300, loop.now());
    EXPECT_EQ(vm->pageToOpen(), Page::clock);

    // The kind of moment matters: winding down leaves the timer's page in front, while the morning
    // one takes over from it.
    addOns().moments.current = Moments::Moment{Moments::Moment::WindDown{}};
    EXPECT_EQ(vm->pageToOpen(), Page::clock);
    addOns().moments.current = Moments::Moment{Moments::Moment::Morning{}};
    EXPECT_EQ(vm->pageToOpen(), Page::moments);
}

// MARK: wiring

TEST_F(ViewModelTest, RelaysWhatTheClosedNotchReadsButNotWhatOnlyPagesShow) {
    // Eight writes follow and each must give exactly one notification. A count above eight would
    // mean a model is relayed twice, and one below it that a model is not relayed.
    int changes = 0;
    auto sub = vm->objectWillChange.subscribe([&] { ++changes; });
    vm->battery.percent = 50;
    vm->nowPlaying.artist = "A";
    vm->clock.chosenMinutes = 7;
    settings().haptics = false;
    addOns().weather.places = std::vector<Weather::Place>{};
    addOns().calls.showDemo(CallMonitor::Call{"us.zoom.xos", kNoon});
    addOns().moments.wantsMirror = true;
    vm->calendar.upcoming = std::nullopt;
    EXPECT_EQ(changes, 8);
    // The pages that show these follow them themselves, and the visualiser its levels.
    vm->spectrum.levels = std::array<float, 5>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // Relaying these too would redraw the closed notch for things it does not show, so the count
    // has to stay at eight.
    addOns().reminders.items = std::vector<RemindersList::Item>{};
    addOns().batteries.showsAdvanced = true;
    addOns().notes.text = std::string("note");
    addOns().mic.heard = true;
    addOns().whereWasI.story = WhereWasI::Story{};
    addOns().calculator.text = std::string("1+1");
    addOns().warm.pausedFor = std::string("Photos");
    EXPECT_EQ(changes, 8);
}

// Both conditions are needed, and a change in either must be noticed without a turn of the loop.
TEST_F(ViewModelTest, SpectrumRunsWhileMusicPlaysAndTheDisplayIsAwake) {
    EXPECT_FALSE(vm->spectrum.isRunning());
    vm->nowPlaying.isPlaying = true;
    EXPECT_TRUE(vm->spectrum.isRunning());
    EXPECT_TRUE(vm->spectrum.wantsActive);
    // This store is not among those the fixture replaces, so the flag outlives the test. It has to
    // be set back to awake before the end or later tests would start with a sleeping display.
    ScreenPower::shared().isAsleep = true;
    EXPECT_FALSE(vm->spectrum.isRunning());
    ScreenPower::shared().isAsleep = false;
    EXPECT_TRUE(vm->spectrum.isRunning());
    vm->nowPlaying.isPlaying = false;
    EXPECT_FALSE(vm->spectrum.wantsActive);
}

// The camera has two separate reasons to run, and both need the notch open. It starts at once but
// stops after a delay of 5 seconds.
TEST_F(ViewModelTest, CameraRunsOnTheMirrorPageOrForAReadyMomentThatWantsIt) {
    vm->isOpen = true;
    vm->page = Page::mirror;
    EXPECT_TRUE(vm->camera.isActive());
    vm->page = Page::moments;
    loop.advance(5);
    EXPECT_FALSE(vm->camera.isActive());  // stops 5 s later

    CalendarReminders::AgendaItem call;
    call.id = "c";
    // A ready moment is not enough by itself; it must also ask for the mirror.
    addOns().moments.current = Moments::Moment{Moments::Moment::Ready{call}};
    EXPECT_FALSE(vm->camera.isActive());
    addOns().moments.wantsMirror = true;
    EXPECT_TRUE(vm->camera.isActive());
    vm->isOpen = false;
    // The two steps stand on either side of the delay: 4.9 seconds after closing it still runs,
    // and at 5.1 it has stopped.
    loop.advance(4.9);
    EXPECT_TRUE(vm->camera.isActive());
    loop.advance(0.2);
    EXPECT_FALSE(vm->camera.isActive());
}

// Calls the callbacks directly, as the clock and calendar would. Each new alert takes the place of
// the one before, with no button pressed and no turn of the loop in between.
TEST_F(ViewModelTest, ClockAndCalendarCallbacksRaiseTheirAlerts) {
    // Stops the test here if the model has not connected itself, before the callback is called.
    ASSERT_TRUE(vm->clock.onTimerDone);
    vm->clock.onTimerDone(ClockState::ClockTimer{300, {}, {}, {}});
    EXPECT_EQ(shown().title, "Timer Done");
    CalendarReminders::Reminder r{"Standup", kNoon + 120, colors::blue, std::nullopt, "e1"};
    vm->calendar.onReminder(r);
    EXPECT_EQ(shown().title, "Standup");
    ClockState::Alarm alarm;
    alarm.id = 7;
    vm->clock.onAlarm(alarm);
    EXPECT_EQ(shown().title, "Alarm");
}

TEST_F(ViewModelTest, SubscriptionsEndWithTheModel) {
    // The settings, add-ons and screen power live on after this. A subscription left behind would
    // call into a destroyed model on one of the writes below.
    vm.reset();
    // Changes of the models that outlive it reach nothing.
    settings().addOns = std::set<AddOn>{AddOn::weather};
    addOns().moments.wantsMirror = true;
    ScreenPower::shared().isAsleep = true;
    ScreenPower::shared().isAsleep = false;
    // Runs whatever the model left queued on the loop for the next two minutes. Getting through it
    // is the whole check.
    loop.advance(120);
    SUCCEED();
}

// A plain TEST, because the variable must be set before the fixture's constructor makes the model.
// The fixture is therefore a local object declared after it.
TEST(ViewModelTipDemo, ShowsTheThreeTipsAtTheirTimes) {
    ScopedEnv demo("PELKO_TIP_DEMO", "");
    // The test class is abstract until TestBody is defined, so an empty one lets it be created by
    // hand.
    struct Demo : ViewModelTest {
        void TestBody() override {}
    } t;
    // The fixture's model was made with the variable set.
    EXPECT_FALSE(t.vm->alert.get());
    // The steps add up from the model's creation: the tips appear by 3, 20 and 37 seconds.
    t.loop.advance(3);
    EXPECT_EQ(t.vm->alert.get()->symbol, "sun.max.fill");
    t.loop.advance(17);
    EXPECT_EQ(t.vm->alert.get()->symbol, "bolt.horizontal.fill");
    t.loop.advance(17);
    EXPECT_EQ(t.vm->alert.get()->symbol, "battery.50percent");
    EXPECT_EQ(t.vm->alert.get()->title, "35% left");
}

// The tape is returned by reference and must stay one object. A fresh one for each frame would
// lose its position and any movement under way.
TEST_F(ViewModelTest, TheTimerTapeIsKeptAcrossFrames) {
    vm->clock.chosenMinutes = 12;
    TapeModel& tape = vm->timerTape();
    EXPECT_EQ(&tape, &vm->timerTape());  // every frame draws the same tape
    EXPECT_EQ(tape.position.get(), 12);
}
