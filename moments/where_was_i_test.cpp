/*
 * Checks the recorder at three levels. The first fixture calls visit, leave, note and comeBack
 * with chosen times and gathers the stories handed to onReturn. The rules tests run the static
 * functions, mostly over tables of cases. The last fixture starts the recorder on in-memory
 * sources for the front application, the lock, the screens and sleep, and moves a manual loop
 * forward so that delays pass without real waiting. Each fixture registers its shared services
 * before use and clears them afterwards.
 */
#include "moments/where_was_i.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "platform/accessibility.h"
#include "platform/defaults.h"
#include "platform/event_store.h"
#include "platform/frontmost_app.h"
#include "platform/memory/memory_system_time_events.h"
#include "platform/running_apps.h"
#include "platform/session_lock.h"
#include "platform/window_activation.h"
#include "platform/workspace.h"

using namespace pelko;
using Spot = WhereWasI::Spot;

namespace {

// Every time in these tests is an offset in seconds from this fixed moment.
constexpr Date t = 1'797'336'000;

// The last field, a document's path, stays empty; the test that needs one builds its Spot
// directly.
Spot spot(std::string id, std::string name, std::optional<std::string> title = std::nullopt) {
    return Spot{std::move(id), std::move(name), std::move(title), std::nullopt};
}

WhereWasI::Happening happening(std::string title) {
    WhereWasI::Happening h;
    h.title = std::move(title);
    return h;
}

// Reduces spots to their names in the order given, so that a failed comparison is easy to read.
std::vector<std::string> names(const std::vector<Spot>& spots) {
    std::vector<std::string> out;
    for (auto& s : spots) out.push_back(s.name);
    return out;
}

// The trail runs from the newest visit to the oldest; the time beside each spot is dropped here.
std::vector<std::string> trailNames(const WhereWasI& w) {
    std::vector<std::string> out;
    for (auto& [s, at] : w.trail()) out.push_back(s.name);
    return out;
}

class WhereWasITest : public ::testing::Test {
protected:
    WhereWasITest() {
        platform::RunLoop::setMain(&loop);
        Settings::setShared(&settings);
        // Five minutes makes 300 seconds the shortest absence that can give a story.
        settings.whereMinutes = 5;
        // With no add-on switched on, neither the clipboard nor the calendar adds to a story until
        // a test asks for it.
        settings.addOns = std::set<AddOn>{};
        // Each story is kept, so a test can check that none was told as well as what one says.
        place.onReturn = [this](const WhereWasI::Story& s) { stories.push_back(s); };
    }
    ~WhereWasITest() override {
        Settings::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }

    // The loop and the settings come before the recorder, so they are there when it is built and
    // outlast it.
    platform::ManualRunLoop loop{t};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    WhereWasI place{loop};
    std::vector<WhereWasI::Story> stories;
};

// The whole run of a morning: the story tells the window left, the two apps before it (not
// the password manager), and only what happened while away; the short break and the second
// return after it tell nothing.
TEST_F(WhereWasITest, ComingBackTellsOneStory) {
    place.visit(spot("com.apple.mail", "Mail"), t);
    place.visit(spot("com.apple.Safari", "Safari"), t + 600);
    place.visit(spot("com.1password.1password", "1Password"), t + 660);
    place.visit(spot("com.apple.TextEdit", "TextEdit", "Plans.rtf"), t + 720);
    place.note(happening("before"));
    place.leave(t + 1200);
    // A second leave during the same absence doesn't move its start: the story still counts from t
    // + 1200, and 4080 - 1200 is 2880 seconds, or 48 minutes.
    place.leave(t + 1500);
    // The login window coming to the front while away must not replace TextEdit as the place left.
    place.visit(spot("com.apple.loginwindow", "loginwindow"), t + 1560);
    place.note(happening("during"));
    place.comeBack(t + 4080);

    ASSERT_EQ(stories.size(), 1u);
    const auto& s = stories[0];
    ASSERT_TRUE(s.spot);
    EXPECT_EQ(s.spot->title, "Plans.rtf");
    EXPECT_EQ(WhereWasI::duration(s.back - s.left), "48 min");
    EXPECT_EQ(names(s.others), (std::vector<std::string>{"Safari", "Mail"}));
    ASSERT_EQ(s.happened.size(), 1u);
    EXPECT_EQ(s.happened[0].title, "during");
    EXPECT_FALSE(s.copied);
    ASSERT_TRUE(place.story.get());
    EXPECT_EQ(place.story.get()->left, t + 1200);

    // This absence lasts 180 seconds, below the 300 needed.
    place.leave(t + 4200);
    place.comeBack(t + 4380);
    // There was no new leave, so this return has no absence to end. Counted from t + 4200 it would
    // be 7800 seconds and would wrongly tell a story.
    place.comeBack(t + 12000);
    EXPECT_EQ(stories.size(), 1u);
    // The short absence leaves the earlier story in place, with its own return time.
    EXPECT_EQ(place.story.get()->back, t + 4080);
}

TEST_F(WhereWasITest, TheTrailKeepsEightAppsOnceEachAndTheirWindows) {
    // Nine different applications go into a trail of eight, newest first, so App 0 drops off the
    // end.
    for (int i = 0; i < 9; ++i) place.visit(spot("app" + std::to_string(i), "App " + std::to_string(i)), t + i);
    EXPECT_EQ(place.trail().size(), 8u);
    EXPECT_EQ(place.trail().back().first.name, "App 1");  // the first one went

    // A repeated visit moves the application to the front instead of adding a second entry.
    place.visit(spot("app4", "App 4", "Report.odt"), t + 20);
    place.visit(spot("app6", "App 6"), t + 30);
    place.visit(spot("app4", "App 4"), t + 40);  // no title: keeps the one it had
    EXPECT_EQ(trailNames(place),
              (std::vector<std::string>{"App 4", "App 6", "App 8", "App 7", "App 5", "App 3", "App 2", "App 1"}));
    EXPECT_EQ(place.trail().front().first.title, "Report.odt");
    // The kept title doesn't keep its old time: the entry takes that of the latest visit.
    EXPECT_EQ(place.trail().front().second, t + 40);
}

TEST_F(WhereWasITest, OthersAreOfTheLastTwoHoursAndAtMostThree) {
    place.visit(spot("a", "A"), t);
    place.leave(t + 7200);  // a trail of one: no others
    place.comeBack(t + 8000);
    ASSERT_EQ(stories.size(), 1u);
    // The only application visited is the spot itself, and it isn't listed again among the others.
    EXPECT_TRUE(stories[0].others.empty());

    place.visit(spot("b", "B"), t + 8000);  // exactly 7200 s before leaving: left out
    place.visit(spot("c", "C"), t + 8001);
    place.visit(spot("d", "D"), t + 8002);
    place.visit(spot("e", "E"), t + 8003);
    // The last application visited becomes the spot, so the others begin with E and go back from
    // there.
    place.visit(spot("f", "F"), t + 8004);
    place.leave(t + 15200);
    place.comeBack(t + 16000);
    ASSERT_EQ(stories.size(), 2u);
    EXPECT_EQ(stories[1].spot->name, "F");
    EXPECT_EQ(names(stories[1].others), (std::vector<std::string>{"E", "D", "C"}));
}

// Each case gives the newest copy with its age at leaving, whether the clipboard add-on is on, and
// the text the story should hold. The text must come through unchanged, line break and spaces
// included, and a copy made exactly 7200 seconds before leaving is already too old.
TEST_F(WhereWasITest, TheCopiedTextIsTheNewestItemWhenItIsRecentText) {
    struct Case {
        std::optional<WhereWasI::Copy> newest;
        bool clipboardOn;
        std::optional<std::string> copied;
    } cases[] = {
        {WhereWasI::Copy{t - 60, "line one\n  two"}, true, "line one\n  two"},
        {WhereWasI::Copy{t - 60, std::nullopt}, true, std::nullopt},  // a picture, even if older text exists
        {WhereWasI::Copy{t - 7200, "old"}, true, std::nullopt},
        {WhereWasI::Copy{t - 60, "off"}, false, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    // Cases are 1000 seconds apart and each absence takes 600, so they never overlap on the one
    // recorder they share.
    Date now = t;
    for (const auto& c : cases) {
        settings.addOns = c.clipboardOn ? std::set<AddOn>{AddOn::clipboard} : std::set<AddOn>{};
        auto newest = c.newest;
        // Moves the copy along with the case, so its age at leaving stays as the table has it. In
        // the third case now is t + 2000 and the date becomes t - 5200, still 7200 seconds
        // earlier.
        if (newest) newest->date += now - t;
        place.newestCopy = [newest] { return newest; };
        // The visit gives the story a spot, so one is told even in the cases where no text is
        // expected.
        place.visit(spot("a", "A"), now);
        place.leave(now);
        place.comeBack(now + 600);
        ASSERT_TRUE(place.story.get());
        EXPECT_EQ(place.story.get()->copied, c.copied) << (c.copied ? *c.copied : "none");
        now += 1000;
    }
}

TEST_F(WhereWasITest, NotesOnlyWhileAwayKeepingEight) {
    place.note(happening("present"));
    EXPECT_TRUE(place.happened().empty());
    place.leave(t);
    // Nine notes go into a list of eight with the newest first, so "0" is the one that falls out.
    for (int i = 0; i < 9; ++i) place.note(happening(std::to_string(i)));
    ASSERT_EQ(place.happened().size(), 8u);
    EXPECT_EQ(place.happened().front().title, "8");
    EXPECT_EQ(place.happened().back().title, "1");
}

TEST_F(WhereWasITest, AnAbsenceOfExactlyTheSettingCounts) {
    place.visit(spot("a", "A"), t);
    place.leave(t);
    place.note(happening("short"));
    // One second short of the 300 needed.
    place.comeBack(t + 299);
    EXPECT_TRUE(stories.empty());
    place.leave(t + 300);
    // Exactly 300 seconds after the second leave, which is enough.
    place.comeBack(t + 600);
    ASSERT_EQ(stories.size(), 1u);
    EXPECT_TRUE(stories[0].happened.empty());  // the short absence's were forgotten
}

TEST_F(WhereWasITest, CalendarEventsMissedAndNext) {
    platform::MemoryEventStore store;
    store.access = platform::CalendarAccess::fullAccess;
    // The id doubles as the title, so the checks below can name the events, and each lasts half an
    // hour.
    auto event = [](std::string id, Date start, bool allDay = false) {
        platform::CalendarEvent e;
        e.identifier = id;
        e.title = id;
        e.start = start;
        e.end = start + 1800;
        e.isAllDay = allDay;
        return e;
    };
    // The second return is an hour after t. An event can come next only if it starts less than
    // 14400 seconds later, so "soon" at 14399 is in and "far" at 14400 is out.
    const Date back = t + 3600;
    store.items = {event("missed", t + 1800), event("holiday", back + 600, true), event("soon", back + 14399),
                   event("far", back + 14400)};
    CalendarReminders calendar{loop, store, settings};
    calendar.check();
    // The recorder finds the calendar through this shared pointer, not through an argument.
    CalendarReminders::setLive(&calendar);
    settings.addOns = std::set<AddOn>{AddOn::calendar};

    // Nothing to tell but the next event: no story.
    place.leave(t);
    // The absence is long enough, but no application has been visited, nothing was missed, and
    // "missed" is still 1200 seconds ahead.
    place.comeBack(t + 600);
    EXPECT_TRUE(stories.empty());

    // A spot is now on the trail, and the absence from t + 1000 to t + 3600 spans the start of
    // "missed".
    place.visit(spot("a", "A"), t + 600);
    place.leave(t + 1000);
    place.comeBack(back);
    ASSERT_EQ(stories.size(), 1u);
    ASSERT_EQ(stories[0].missed.size(), 1u);
    EXPECT_EQ(stories[0].missed[0].title, "missed");
    ASSERT_TRUE(stories[0].next);
    EXPECT_EQ(stories[0].next->title, "soon");  // not the all-day one, nor one exactly four hours off
    // The calendar is a local of this test, so the shared pointer is cleared before it goes out of
    // scope.
    CalendarReminders::setLive(nullptr);
}

// Password managers, lock and login screens, desktop shells, this application and an empty id are
// ignored. Upper or lower case makes no difference, and an id counts with or without a
// reverse-domain prefix.
TEST(WhereWasIRules, IgnoredApplications) {
    struct Case {
        const char* id;
        bool ignored;
    } cases[] = {{"com.bitwarden.desktop", true},
                 {"COM.BITWARDEN.DESKTOP", true},
                 {"org.keepassxc.KeePassXC", true},
                 {"1password", true},
                 {"com.apple.loginwindow", true},
                 {"gnome-shell", true},
                 {"xfce4-panel", true},
                 {"light-locker", true},
                 {"local.pelko.app", true},
                 {"", true},
                 {"com.apple.Safari", false},
                 {"org.gnome.TextEditor", false},
                 {"firefox", false}};
    for (const auto& c : cases) EXPECT_EQ(WhereWasI::isIgnored(c.id), c.ignored) << c.id;
}

// Titles lose the white space at their ends and then one ending, either the application's name or
// the edited mark. Where both are present only the name goes, so the mark stays. A title that is
// blank or just the application's name becomes none at all.
TEST(WhereWasIRules, TitlesAreTidied) {
    struct Case {
        std::optional<std::string> title;
        const char* app;
        std::optional<std::string> tidy;
    } cases[] = {
        {"Plans.rtf \u2014 Edited", "TextEdit", "Plans.rtf"},
        {"News - Google Chrome", "Google Chrome", "News"},
        {"Mail", "Mail", std::nullopt},
        {"  ", "Mail", std::nullopt},
        {std::nullopt, "Mail", std::nullopt},
        {"Plans.rtf \u2014 Edited - TextEdit", "TextEdit", "Plans.rtf \u2014 Edited"},
        {"\n notes.txt \u2013 Edited \u2013 Text Editor\t", "Text Editor", "notes.txt \u2013 Edited"},
    };
    for (const auto& c : cases) EXPECT_EQ(WhereWasI::tidy(c.title, c.app), c.tidy) << c.title.value_or("none");
}

TEST(WhereWasIRules, DurationTexts) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "1 min"},        {61, "1 min"},    {89, "1 min"},    {90, "2 min"},      {3500, "58 min"},
                 {3569, "59 min"},    {3570, "1 hour"}, {3700, "1 hour"}, {5400, "2 hours"},  {7300, "2 hours"},
                 {84599, "23 hours"}, {84600, "1 day"}, {90000, "1 day"}, {129600, "2 days"}, {200000, "2 days"}};
    for (auto& c : cases) EXPECT_EQ(WhereWasI::duration(c.seconds), c.text) << c.seconds;
}

TEST(WhereWasIRules, GoingBackRaisesTheRunningAppElseStartsIt) {
    platform::MemoryRunningApps apps;
    // The process id 42 ties this application to its window in the activation list below.
    apps.apps = {{42, "org.gnome.TextEditor", "/usr/bin/gnome-text-editor"}};
    platform::MemoryWindowActivation windows;
    windows.windows = {42};
    platform::RecordingWorkspace workspace;
    // The text editor is both running and installed, so an empty launched list shows that raising
    // it is preferred to starting it.
    workspace.installed = {"org.gnome.TextEditor", "org.gnome.Calculator"};
    platform::RunningApps::setShared(&apps);
    platform::WindowActivation::setShared(&windows);
    platform::Workspace::setShared(&workspace);

    WhereWasI::go(spot("org.gnome.TextEditor", "Text Editor", "notes.txt"));
    EXPECT_EQ(windows.activated, std::vector<int>{42});
    EXPECT_TRUE(workspace.launched.empty());
    WhereWasI::go(spot("org.gnome.Calculator", "Calculator"));
    WhereWasI::go(spot("org.gone.App", "Gone"));  // the desktop knows it no more: nothing
    EXPECT_EQ(workspace.launched, std::vector<std::string>{"org.gnome.Calculator"});
    // A document that no longer exists: the application alone.
    WhereWasI::go(Spot{"org.gnome.Calculator", "Calculator", std::nullopt, "/no/such/file.txt"});
    // The missing path must not be handed to the workspace to open.
    EXPECT_TRUE(workspace.opened.empty());

    platform::Workspace::setShared(nullptr);
    platform::WindowActivation::setShared(nullptr);
    platform::RunningApps::setShared(nullptr);
}

// The recorder running on its sources: the application in front, the lock, the screens and
// the machine's sleep.
class RunningWhereWasITest : public WhereWasITest {
protected:
    // The sources are registered here but the recorder isn't started, so each test can set up the
    // front application and the trust before setRunning(true).
    RunningWhereWasITest() {
        platform::FrontmostApp::setShared(&front);
        platform::SystemTimeEvents::setShared(&events);
        ScreenPower::setShared(&screens);
        LockWatch::setShared(&lock);
        front.app = platform::FrontApp{"org.gnome.TextEditor", "Text Editor", 42};
        // Windows are looked up by process id. The raw title still ends in the application's name,
        // which the recorder is expected to take off.
        front.windows[42] = platform::FrontWindow{"notes.txt \u2014 Edited - Text Editor", std::nullopt};
    }
    ~RunningWhereWasITest() override {
        // The recorder is stopped while its sources are still registered; only then are the shared
        // pointers cleared.
        place.setRunning(false);
        platform::setProcessTrustedForAccessibility(std::nullopt);
        LockWatch::setShared(nullptr);
        ScreenPower::setShared(nullptr);
        platform::SystemTimeEvents::setShared(nullptr);
        platform::FrontmostApp::setShared(nullptr);
    }
    // Passing false for regular marks something like the desktop, which comes to the front without
    // being an application to return to.
    void activate(std::string id, std::string name, int pid, bool regular = true) {
        front.activate(platform::FrontApp{std::move(id), std::move(name), pid, regular});
    }
    // Lets the window reads come back from their queue: until the front spot has a title, or
    // for a moment when none comes.
    void settle(double seconds) {
        // Moving the loop on lets a delayed read start. Its result comes from another queue in
        // real time, so the wait is up to 0.3 seconds for it, and the last step runs whatever was
        // posted.
        loop.advance(seconds);
        loop.waitForPosts([this] { return !place.trail().empty() && place.trail().front().first.title; }, 0.3);
        loop.runUntilIdle();
    }

    platform::MemoryFrontmostApp front;
    platform::MemorySystemTimeEvents events;
    ScreenPower screens;
    // The session and the loop are declared before the lock watch, which is built from them.
    platform::MemorySessionLock session;
    LockWatch lock{loop, session, LockWatch::Copy::interactive};
};

TEST_F(RunningWhereWasITest, ActivationsBuildTheTrailAndWindowDetailNeedsTheTrust) {
    place.setRunning(true);
    EXPECT_EQ(trailNames(place), std::vector<std::string>{"Text Editor"});  // the app in front at the start
    // Neither the password manager nor the desktop enters the trail; Firefox, a regular
    // application, does.
    activate("org.keepassxc.KeePassXC", "KeePassXC", 50);
    activate("xfdesktop", "Desktop", 51, false);
    activate("org.mozilla.firefox", "Firefox", 43);
    EXPECT_EQ(trailNames(place), (std::vector<std::string>{"Firefox", "Text Editor"}));

    // Without the setting, or without the trust, no window is read.
    activate("org.gnome.TextEditor", "Text Editor", 42);
    settle(1);
    EXPECT_FALSE(place.trail().front().first.title);
    settings.whereDetail = true;
    platform::setProcessTrustedForAccessibility(false);
    // With the setting on but no trust, even 15 seconds bring no title.
    settle(15);
    EXPECT_FALSE(place.trail().front().first.title);

    platform::setProcessTrustedForAccessibility(true);
    activate("org.gnome.TextEditor", "Text Editor", 42);
    settle(1);
    // The edited mark remains because tidying took only the application's name from the end.
    EXPECT_EQ(place.trail().front().first.title, "notes.txt \u2014 Edited");
    EXPECT_EQ(place.trail().front().first.name, "Text Editor");
}

TEST_F(RunningWhereWasITest, AReadForAnAppNoLongerInFrontIsDropped) {
    settings.whereDetail = true;
    platform::setProcessTrustedForAccessibility(true);
    place.setRunning(true);
    front.windows[43] = platform::FrontWindow{"Firefox Privacy Notice", std::nullopt};
    activate("org.mozilla.firefox", "Firefox", 43);
    // The switch back comes before Firefox's delayed read is due, so that read finds another
    // application in front.
    activate("org.gnome.TextEditor", "Text Editor", 42);  // within the second
    // Slightly over a second, so that both reads have come due.
    settle(1.1);
    ASSERT_EQ(place.trail().size(), 2u);
    EXPECT_EQ(place.trail()[0].first.title, "notes.txt \u2014 Edited");
    EXPECT_FALSE(place.trail()[1].first.title);  // Firefox's read found it no longer in front
}

TEST_F(RunningWhereWasITest, TheLockTheScreensAndSleepMakeAnAbsence) {
    place.setRunning(true);
    // Locked, then the screens sleep and wake while still locked: the user is away until the unlock.
    session.lock();
    loop.advance(600);
    screens.isAsleep = true;
    loop.advance(60);
    screens.isAsleep = false;
    loop.advance(2);
    EXPECT_TRUE(stories.empty());
    // The screens waking doesn't end the absence, because the session is still locked.
    EXPECT_TRUE(place.isAway());
    session.unlock();
    loop.runUntilIdle();
    ASSERT_EQ(stories.size(), 1u);
    // Counted from the lock to the unlock: 600 + 60 + 2 seconds.
    EXPECT_EQ(stories[0].back - stories[0].left, 662);
    EXPECT_EQ(stories[0].spot->name, "Text Editor");

    // The machine sleeps; its wake counts 1.5 s later.
    events.sleep();
    loop.advance(3600);
    events.wake();
    // Still 0.1 seconds before the wake counts; the next step of 0.2 goes past it.
    loop.advance(1.4);
    EXPECT_EQ(stories.size(), 1u);
    loop.advance(0.2);
    ASSERT_EQ(stories.size(), 2u);
    // The return is timed at the moment the delay ran out, 3600 + 1.5 seconds after falling
    // asleep, not at the 1.6 the loop has reached.
    EXPECT_EQ(stories[1].back - stories[1].left, 3601.5);

    // Stopping forgets the story, the trail and an absence under way.
    screens.isAsleep = true;
    place.setRunning(false);
    EXPECT_FALSE(place.story.get());
    EXPECT_TRUE(place.trail().empty());
    EXPECT_FALSE(place.isAway());
    screens.isAsleep = false;
    // Two seconds is longer than the delay after a wake, so a return still pending would have
    // shown by now.
    loop.advance(2);
    EXPECT_EQ(stories.size(), 2u);
}

}  // namespace
