/*
 * Runs the real registry against an in-memory defaults store and a hand-driven loop, and checks
 * which models run as settings change. The fixture starts with the guide seen and both sets empty,
 * and leaves start() to each test, so a test can arrange the state before or after the
 * subscriptions exist. Assigning to the settings then drives the registry through the same path as
 * in the program. Services that only one test needs are installed and removed within that test.
 */
#include "addons/add_ons.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/file_progress.h"
#include "platform/memory/memory_http_client.h"
#include "platform/memory/memory_idle_inhibitor.h"
#include "platform/paths.h"
#include "platform/run_loop.h"

using namespace pelko;

namespace {
// Members are declared so that what others refer to comes first: the settings are built over the
// defaults, and the registry over the loop.
struct RegistryTest : testing::Test {
    platform::ManualRunLoop loop{1'797'336'000};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    platform::MemoryFileProgress files;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AddOns> registry;

    // The shared services go in before the registry is built, because its constructor takes
    // Defaults::standard() for several models.
    RegistryTest() {
        platform::FileProgressService::setShared(&files);
        platform::Defaults::setStandard(defaults.get());
        // The folders that the downloads and screenshots watch.
        std::filesystem::create_directories(platform::paths::downloads());
        std::filesystem::create_directories(platform::paths::pictures());
        defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(true));
        settings = std::make_unique<Settings>(*defaults);
        Settings::setShared(settings.get());
        // Both sets are assigned outright, so no test depends on what a fresh store would enable.
        settings->addOns = std::set<AddOn>{};
        settings->liveExtras = std::set<LiveExtra>{};
        registry = std::make_unique<AddOns>(loop);
    }
    ~RegistryTest() override {
        // The registry goes first, while the settings it may be subscribed to and the defaults its
        // models were given still exist. The shared pointers are cleared next, so none is left
        // pointing into a destroyed fixture.
        registry.reset();
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::FileProgressService::setShared(nullptr);
    }
};
}  // namespace

// Either source is enough, so each is tried alone. The first check also shows that start() acts on
// extras set before it, and the last that a repeated start() leaves switching off intact.
TEST_F(RegistryTest, CallsRunForTheCallExtraOrTheMomentsAddOn) {
    settings->liveExtras = std::set<LiveExtra>{LiveExtra::call};
    registry->start();
    EXPECT_TRUE(registry->calls.isRunning());
    settings->liveExtras = std::set<LiveExtra>{};
    EXPECT_FALSE(registry->calls.isRunning());
    settings->addOns = std::set<AddOn>{AddOn::moments};
    EXPECT_TRUE(registry->calls.isRunning());
    registry->start();  // once only
    settings->addOns = std::set<AddOn>{};
    EXPECT_FALSE(registry->calls.isRunning());
}

TEST_F(RegistryTest, DownloadProgressRunsWithTheAddOnOnceOnboarded) {
    registry->start();
    EXPECT_FALSE(registry->progress.isRunning());
    settings->addOns = std::set<AddOn>{AddOn::downloads};
    EXPECT_TRUE(registry->progress.isRunning());
    EXPECT_EQ(files.subscriberCount(), 1u);
    settings->addOns = std::set<AddOn>{AddOn::weather};
    EXPECT_FALSE(registry->progress.isRunning());

    // The flag is read when the set changes, so the same add-on that ran above now stays stopped.
    defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(false));
    settings->addOns = std::set<AddOn>{AddOn::downloads};
    EXPECT_FALSE(registry->progress.isRunning());
}

// Which model runs for a set, onboarded or not.
struct ApplyCase {
    // The names in running must follow the order in which runningModels() notes them, since the
    // two vectors are compared element by element.
    std::set<AddOn> addOns;
    bool onboarded;
    std::vector<std::string> running;
};

// Covers the ten models that apply() switches through setRunning(). Calls, AI work and long tasks
// are left out because live extras drive them as well; awake and focus have tests of their own.
std::vector<std::string> runningModels(const AddOns& r) {
    std::vector<std::string> on;
    auto note = [&](bool running, const char* name) {
        if (running) on.push_back(name);
    };
    note(r.clipboard.isRunning(), "clipboard");
    note(r.downloads.isRunning(), "downloads");
    note(r.batteries.isRunning(), "batteries");
    note(r.whereWasI.isRunning(), "whereWasI");
    note(r.moments.isRunning(), "moments");
    note(r.progress.isRunning(), "progress");
    note(r.warm.isRunning(), "warm");
    note(r.headphones.isRunning(), "headphones");
    note(r.drives.isRunning(), "drives");
    note(r.screenshots.isRunning(), "screenshots");
    return on;
}

class RegistryApply : public RegistryTest, public testing::WithParamInterface<ApplyCase> {};

// Starts with the empty set, so the models are switched by a change and not by the first pass.
// Clearing the set at the end checks that each of them also stops.
TEST_P(RegistryApply, SwitchesEachModelByTheSet) {
    defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(GetParam().onboarded));
    registry->start();
    settings->addOns = GetParam().addOns;
    EXPECT_EQ(runningModels(*registry), GetParam().running);
    settings->addOns = std::set<AddOn>{};
    EXPECT_TRUE(runningModels(*registry).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sets, RegistryApply,
    testing::Values(ApplyCase{AddOn::starters(), true, {"downloads", "batteries", "whereWasI", "moments", "progress"}},
                    // Before the welcome guide is done, downloads and screenshots wait.
                    ApplyCase{AddOn::starters(), false, {"batteries", "whereWasI", "moments"}},
                    ApplyCase{{AddOn::screenshots, AddOn::clipboard}, false, {"clipboard"}},
                    ApplyCase{{AddOn::screenshots, AddOn::warm, AddOn::headphones, AddOn::drives},
                              true,
                              {"warm", "headphones", "drives", "screenshots"}},
                    ApplyCase{{AddOn::notes, AddOn::tray, AddOn::stats, AddOn::awake}, true, {}}));

// Setting the flag is not enough, since the registry doesn't watch it. The explicit apply() with
// an unchanged set stands for what the guide does on closing.
TEST_F(RegistryTest, TheGuidesReapplyStartsWhatWaitedForIt) {
    defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(false));
    settings->addOns = AddOn::starters();
    registry->start();
    EXPECT_FALSE(registry->downloads.isRunning());
    defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(true));
    registry->apply(settings->addOns.get());
    EXPECT_TRUE(registry->downloads.isRunning());
    EXPECT_TRUE(registry->progress.isRunning());
}

// The two halves of AI work are independent: the agent extra alone turns on watching without
// limits, and codex then adds the limits. Removing the extras ends the watching while codex is
// still enabled.
TEST_F(RegistryTest, AIWorkAndLongTasksFollowTheExtrasAndTheCodexAddOn) {
    registry->start();
    EXPECT_FALSE(registry->ai.watchesWork() || registry->ai.wantsLimits() || registry->tasks.isRunning());
    settings->liveExtras = std::set<LiveExtra>{LiveExtra::agent, LiveExtra::done};
    EXPECT_TRUE(registry->ai.watchesWork());
    EXPECT_FALSE(registry->ai.wantsLimits());
    EXPECT_TRUE(registry->tasks.isRunning());
    settings->addOns = std::set<AddOn>{AddOn::codex};
    EXPECT_TRUE(registry->ai.wantsLimits());
    settings->liveExtras = std::set<LiveExtra>{};
    EXPECT_FALSE(registry->ai.watchesWork());
    EXPECT_FALSE(registry->tasks.isRunning());
}

// The add-on only permits a hold, and awake.set() takes it. The count goes from 1 to 0 when the
// add-on is switched off and stays 0 when it comes back.
TEST_F(RegistryTest, SwitchingAwakeOffReleasesTheHoldAndOnDoesNotTakeIt) {
    platform::MemoryIdleInhibitor holds;
    platform::IdleInhibitor::setShared(&holds);
    settings->addOns = std::set<AddOn>{AddOn::awake};
    registry->start();
    registry->awake.set(true);
    ASSERT_TRUE(registry->awake.isOn.get());
    EXPECT_EQ(holds.count(), 1u);
    settings->addOns = std::set<AddOn>{};
    EXPECT_FALSE(registry->awake.isOn.get());
    EXPECT_EQ(holds.count(), 0u);
    settings->addOns = std::set<AddOn>{AddOn::awake};
    EXPECT_FALSE(registry->awake.isOn.get());
    EXPECT_EQ(holds.count(), 0u);
    // The inhibitor is local to this test, so the shared pointer must not outlive it.
    platform::IdleInhibitor::setShared(nullptr);
}

// Passing to a set with weather instead of an empty one shows that it is the absence of focus that
// stops the phase.
TEST_F(RegistryTest, SwitchingFocusOffStopsARunningPhaseAndOnStartsNothing) {
    settings->addOns = std::set<AddOn>{AddOn::focus};
    registry->start();
    registry->focus.start(FocusTimer::Phase::work, 60);
    settings->addOns = std::set<AddOn>{AddOn::weather};
    EXPECT_FALSE(registry->focus.isActive());
    settings->addOns = std::set<AddOn>{AddOn::focus};
    EXPECT_FALSE(registry->focus.isActive());
}

TEST_F(RegistryTest, TheWeatherTimerRefreshesOnlyWithTheAddOnAndTheRainExtra) {
    // Each refresh sends the due place's request; it fails, so the place is due again two minutes on.
    platform::MemoryHttpClient http{loop};
    platform::HttpClient::setShared(&http);
    registry->weather.add(Weather::Place{"Oslo", 59.91, 10.75, "Europe/Oslo"});
    // Fails every waiting request until none is left, so that none is still open at the next step.
    // The result counts all requests since the start, not just the new ones.
    auto refreshes = [&] {
        loop.runUntilIdle();
        while (http.fail()) {
        }
        loop.runUntilIdle();
        return int(http.requests.size());
    };
    registry->start();
    // The timer fires 300, 600, 900 and 1200 s after start(). At 300 weather is off, so nothing is
    // sent. Switching it on at 301 sends the first request, the tick at 600 sends none without the
    // rain extra, and those at 900 and 1200 bring the total to 2 and then 3.
    loop.advance(301);
    EXPECT_EQ(refreshes(), 0);
    settings->addOns = std::set<AddOn>{AddOn::weather};
    EXPECT_EQ(refreshes(), 1);  // switching weather on refreshes at once
    loop.advance(300);
    EXPECT_EQ(refreshes(), 1);
    settings->liveExtras = std::set<LiveExtra>{LiveExtra::rain};
    loop.advance(300);
    EXPECT_EQ(refreshes(), 2);
    registry->start();  // installs nothing twice
    loop.advance(300);
    EXPECT_EQ(refreshes(), 3);
    platform::HttpClient::setShared(nullptr);
}

// AddOn::set changes the shared store's set, saves it, and asks for the calendar.
TEST_F(RegistryTest, SettingAnAddOnPublishesAndSavesTheWholeSet) {
    // The registry isn't started here, so the count and the saved array come from AddOn::set() and
    // the settings alone.
    int published = 0;
    auto counting = settings->addOns.sinkChanges([&](const std::set<AddOn>&) { ++published; });
    AddOn(AddOn::notes).set(true);
    AddOn(AddOn::notes).set(true);  // already on: published and saved all the same
    EXPECT_EQ(published, 2);
    EXPECT_EQ(settings->addOns.get(), std::set<AddOn>{AddOn::notes});
    EXPECT_EQ(defaults->stringArrayForKey("addOns"), std::vector<std::string>{"notes"});
    AddOn(AddOn::weather).set(true);
    // The saved array is sorted by name. The set itself sorts by enum value and would put weather,
    // 3, before notes, 4.
    EXPECT_EQ(defaults->stringArrayForKey("addOns"), (std::vector<std::string>{"notes", "weather"}));
    AddOn(AddOn::notes).set(false);
    EXPECT_EQ(defaults->stringArrayForKey("addOns"), std::vector<std::string>{"weather"});
}

// Tries the cases that must not ask first: no live calendar, another add-on, and the calendar
// switched off. Calendar and moments then each ask once, which makes two.
TEST_F(RegistryTest, OnlyCalendarAndMomentsSwitchedOnAskForTheCalendar) {
    AddOn(AddOn::calendar).set(true);  // no running calendar: nothing is asked, nothing breaks
    platform::MemoryEventStore store;  // not yet asked
    CalendarReminders calendar{loop, store, *settings};
    CalendarReminders::setLive(&calendar);
    AddOn(AddOn::weather).set(true);
    AddOn(AddOn::calendar).set(false);
    EXPECT_EQ(store.accessRequests, 0);
    AddOn(AddOn::calendar).set(true);
    AddOn(AddOn::moments).set(true);
    EXPECT_EQ(store.accessRequests, 2);
    // Cleared before the local calendar is destroyed, since AddOn::set() would otherwise reach it
    // through live().
    CalendarReminders::setLive(nullptr);
}
