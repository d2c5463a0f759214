// The desktop's stores: the calendar service and the vdir folders together, access from either,
// and where "Allow…" and "Open" lead. A stand-in service here; the real one loaded from its
// module at the end, against EDS on the private bus.
#include "platform/linux/desktop_calendars.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "platform/desktop_entry.h"
#include "platform/run_loop.h"
#include "platform/testing/private_eds.h"
#include "platform/testing/test_env.h"
#include "platform/workspace.h"

namespace pelko::platform {
namespace {

namespace fs = std::filesystem;
using State = CalendarService::State;

// A calendar service whose contents and states the test sets directly. It stays in the starting
// state until answer() is called, and its saves succeed inside the call itself, so a test needs no
// loop turn to see their outcome.
class StandInService final : public CalendarService {
public:
    explicit StandInService(Options o) : options(std::move(o)) {}
    State eventState() const override { return events_; }
    State taskState() const override { return tasks_; }
    bool isReadingEvents() const override { return events_ == State::starting; }
    // The span is half-open: an event that ends exactly at `from` or starts exactly at `to` is
    // left out. The zone is ignored, as the test's events are moments already.
    std::vector<CalendarEvent> events(Date from, Date to, const std::string&) override {
        std::vector<CalendarEvent> out;
        for (const auto& e : items)
            if (e.start < to && e.end > from) out.push_back(e);
        return out;
    }
    // Every known event gives the same empty calendar text. What matters to the store is only
    // whether there is a text at all: an unknown identifier gives none, which is how
    // openEvent("unknown") comes to fail.
    std::optional<std::string> eventText(const std::string& id) override {
        for (const auto& e : items)
            if (e.identifier == id) return "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
        return std::nullopt;
    }
    std::vector<Reminder> incompleteReminders(const std::string&) override { return reminders; }
    void complete(const std::string& id, Date, std::function<void(bool)> saved) override {
        completed.push_back(id);
        saved(true);
    }
    void add(const std::string& title, Date, std::function<void(bool)> saved) override {
        added.push_back(title);
        saved(true);
    }
    // Both states are set before the notice goes out, so a listener that reads either one from
    // inside it sees the new pair. Items and reminders must be filled in beforehand if the
    // listener is to find them.
    void answer(State events, State tasks) {
        events_ = events;
        tasks_ = tasks;
        options.stateChanged();
    }

    Options options;
    State events_ = State::starting, tasks_ = State::starting;
    std::vector<CalendarEvent> items;
    std::vector<Reminder> reminders;
    std::vector<std::string> completed, added;
};

CalendarEvent timed(std::string id, std::string title, Date start, Date end) {
    CalendarEvent e;
    e.identifier = std::move(id);
    e.title = std::move(title);
    e.start = start;
    e.end = end;
    return e;
}

class DesktopCalendarsTest : public ::testing::Test {
protected:
    // The shared pointers lead to members of this fixture, which are built before this body runs.
    // The destructor takes the pointers back before those members end.
    DesktopCalendarsTest() {
        RunLoop::setMain(&loop);
        Workspace::setShared(&workspace);
        DesktopEntries::setShared(&entries);
    }
    ~DesktopCalendarsTest() override {
        DesktopEntries::setShared(nullptr);
        Workspace::setShared(nullptr);
        RunLoop::setMain(nullptr);
    }

    // Hands the service to its owner and keeps a plain pointer to it in `fake`. That pointer is
    // null until the service is started and is good only while the DesktopCalendarService of the
    // test lives.
    DesktopCalendarService::Make standIn() {
        return [this](CalendarService::Options o) {
            auto s = std::make_unique<StandInService>(std::move(o));
            fake = s.get();
            return s;
        };
    }
    VdirEventStore::Options folders() {
        VdirEventStore::Options o;
        o.roots = {calendars.path()};
        return o;
    }
    // Writes one half-hour event as home/<uid>.ics under the calendar root. The store reads it on
    // its next reload(), so each test that writes a file calls that before it looks.
    void writeFolderEvent(const std::string& uid, const std::string& title, Date start) {
        fs::create_directories(calendars / "home");
        char stamp[32];
        time_t t = time_t(start);
        // The trailing Z marks UTC, so the broken-down time has to come from gmtime; local time
        // would move the event by the machine's offset.
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", std::gmtime(&t));
        std::ofstream(calendars / "home" / (uid + ".ics"))
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" << uid << "\r\nDTSTAMP:20260101T000000Z\r\n"
            << "DTSTART:" << stamp << "\r\nDURATION:PT30M\r\nSUMMARY:" << title
            << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    void installCalendarProgram() {
        fs::create_directories(applications.path());
        std::ofstream(applications / "org.gnome.Calendar.desktop")
            << "[Desktop Entry]\nType=Application\nName=Calendar\nExec=gnome-calendar\nMimeType=text/calendar;\n";
        // The entries are read from the folder after the file is written, and assigned into the
        // same object, so the pointer given to setShared() still leads to them.
        entries = DesktopEntries({applications.path()});
        workspace.installed.insert("org.gnome.Calendar");
    }

    ManualRunLoop loop;
    RecordingWorkspace workspace;
    testing::TempDir applications;
    // Must stay below `applications`, whose path it is built from, since members are initialised
    // in the order they are declared.
    DesktopEntries entries{{applications.path()}};
    testing::TempDir calendars;
    StandInService* fake = nullptr;
};

TEST_F(DesktopCalendarsTest, AccessComesFromEitherSourceAndNothingAtAllCountsAsRefused) {
    DesktopCalendarService service(loop, {}, standIn());
    DesktopEventStore store(loop, service, folders());
    // Nothing asked yet: the service is not even loaded.
    EXPECT_EQ(store.status(), CalendarAccess::notDetermined);
    EXPECT_EQ(fake, nullptr);

    std::optional<CalendarAccess> answer;
    store.requestAccess([&](CalendarAccess a) { answer = a; });
    // requestAccess() starts the service within the call, so `fake` is set before the loop has
    // turned even once.
    ASSERT_NE(fake, nullptr);
    loop.runUntilIdle();
    EXPECT_FALSE(answer) << "the answer waits for the service";
    fake->answer(State::unavailable, State::unavailable);
    loop.runUntilIdle();
    EXPECT_EQ(answer, CalendarAccess::denied);
    EXPECT_EQ(store.status(), CalendarAccess::denied);

    // A calendar folder is enough by itself.
    writeFolderEvent("folder", "From a folder", loop.now() + 600);
    store.folders().reload();
    EXPECT_EQ(store.status(), CalendarAccess::fullAccess);
    // With the folder gone again, the full access checked at the end can come only from the
    // service's own answer.
    fs::remove_all(calendars / "home");
    store.folders().reload();
    fake->answer(State::answered, State::answered);
    EXPECT_EQ(store.status(), CalendarAccess::fullAccess);
}

TEST_F(DesktopCalendarsTest, AnAnswerThatNeverComesEndsTheRequestAfterItsBound) {
    DesktopCalendarService service(loop, {}, standIn());
    DesktopEventStore store(loop, service, folders());
    std::optional<CalendarAccess> answer;
    store.requestAccess([&](CalendarAccess a) { answer = a; });
    // The bound lies between the two steps: after 9 seconds the request is still open, after 11 it
    // has ended. The service is still starting then and there is no folder, hence notDetermined
    // instead of denied.
    loop.advance(9);
    EXPECT_FALSE(answer);
    loop.advance(2);
    EXPECT_EQ(answer, CalendarAccess::notDetermined);
    fake->answer(State::answered, State::answered);  // later word changes nothing of it
    loop.runUntilIdle();
    EXPECT_EQ(answer, CalendarAccess::notDetermined);
}

TEST_F(DesktopCalendarsTest, AnEventInBothSourcesShowsOnceAndTheServiceIsHeardOnTheLoop) {
    DesktopCalendarService service(loop, {}, standIn());
    DesktopEventStore store(loop, service, folders());
    int changes = 0;
    auto watching = store.changed.subscribe([&] { ++changes; });
    service.start();
    Date now = loop.now();
    // Both sources hold the UID "both", under different titles, so the title in the result tells
    // which copy was kept: the service's. The list is in start order across the sources, at 600,
    // 900 and 3600 seconds from now.
    CalendarEvent shared = timed("both", "Planning", now + 600, now + 2400);
    CalendarEvent own = timed("service-only", "Review", now + 900, now + 1800);
    fake->items = {shared, own};
    writeFolderEvent("both", "Planning (synced copy)", now + 600);
    writeFolderEvent("folder-only", "Dentist", now + 3600);
    store.folders().reload();
    std::vector<std::string> titles;
    for (const auto& e : store.events(now, now + 86'400)) titles.push_back(e.title.value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Planning", "Review", "Dentist"}));

    // A burst of the service's notices is one change, on the loop's next pass.
    fake->options.eventsChanged();
    fake->options.eventsChanged();
    EXPECT_EQ(changes, 0);
    loop.runUntilIdle();
    EXPECT_EQ(changes, 1);
}

TEST_F(DesktopCalendarsTest, OpeningLeadsToTheCalendarProgramOrHandsTheEventToTheDesktop) {
    DesktopCalendarService service(loop, {}, standIn());
    DesktopEventStore store(loop, service, folders());
    service.start();
    // This event is in the service only, so each way of opening it has to go through the service's
    // text or the calendar program, not through a folder's file.
    fake->items = {timed("meeting", "Meeting", loop.now() + 60, loop.now() + 1800)};
    // Without a calendar program: the event as a file for xdg-open; the settings button leaves
    // the page's line to say where calendars come from.
    ASSERT_TRUE(store.openEvent("meeting"));
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_TRUE(workspace.opened[0].ends_with(".ics")) << workspace.opened[0];
    store.openAccessSettings();
    EXPECT_TRUE(workspace.launched.empty());
    EXPECT_NE(store.sourcesLine().find(calendars.path().string()), std::string::npos) << store.sourcesLine();

    installCalendarProgram();
    ASSERT_TRUE(store.openEvent("meeting"));
    store.openAccessSettings();
    // Two launches, one from openEvent() and one from the settings button. An installed calendar
    // program is preferred to handing over a file.
    EXPECT_EQ(workspace.launched, (std::vector<std::string>{"org.gnome.Calendar", "org.gnome.Calendar"}));
    EXPECT_FALSE(store.openEvent("unknown"));
}

TEST_F(DesktopCalendarsTest, RemindersGoToTheSourceTheyCameFrom) {
    DesktopCalendarService service(loop, {}, standIn());
    VdirReminderStore::Options lists;
    lists.roots = {calendars.path()};
    DesktopReminderStore store(loop, service, lists);
    std::vector<bool> saves;
    auto saved = [&](bool ok) { saves.push_back(ok); };
    // Before the service answers, a new reminder goes into the folders.
    store.add("Water the plants", saved);
    EXPECT_EQ(store.incompleteReminders().size(), 1u);
    service.start();
    Reminder milk;
    // The list's UID, a newline and the to-do's UID: the same form as the identifiers that
    // EdsCalendarService gives out.
    milk.identifier = "system-task-list\nmilk";
    milk.title = "Buy milk";
    fake->reminders = {milk};
    fake->answer(State::answered, State::answered);
    EXPECT_EQ(store.status(), CalendarAccess::fullAccess);
    ASSERT_EQ(store.incompleteReminders().size(), 2u);
    EXPECT_EQ(store.incompleteReminders()[0].title, "Buy milk");
    store.add("Call the dentist", saved);
    EXPECT_EQ(fake->added, (std::vector<std::string>{"Call the dentist"}));
    store.complete("system-task-list\nmilk", saved);
    EXPECT_EQ(fake->completed, (std::vector<std::string>{"system-task-list\nmilk"}));
    std::string folderOne = store.incompleteReminders()[1].identifier;
    store.complete(folderOne, saved);
    // The count stays at one: the folder's reminder was completed in its file and did not reach
    // the service.
    EXPECT_EQ(fake->completed.size(), 1u);
    store.complete(folderOne, saved);  // done already
    // One answer for each call in order: two adds, the service's reminder, the folder's reminder,
    // and the second try on the folder's reminder, which fails because it is no longer open.
    EXPECT_EQ(saves, (std::vector<bool>{true, true, true, true, false}));
}

TEST(DesktopCalendarsModule, TheServiceLoadsFromItsModuleAndReadsEds) {
    auto& eds = testing::PrivateEds::shared();
    ASSERT_TRUE(eds.isRunning());
    ManualRunLoop loop;
    // Without a Make function the service comes from the real module, and nothing is loaded until
    // start().
    DesktopCalendarService service(loop, {});
    EXPECT_EQ(service.service(), nullptr);
    service.start();
    // Lets the helper turn this loop while it waits for its own calls. The function holds `loop`
    // by reference, so it is taken back before the test ends.
    eds.turn = [&](const std::function<bool()>& done) { loop.waitForPosts(done, 30); };
    ASSERT_NE(service.service(), nullptr);
    EXPECT_TRUE(loop.waitForPosts([&] { return service.eventState() == State::answered; }, 20));
    eds.clear("system-calendar");
    // The real clock, not the loop's: the service builds its span from the system time, and the
    // event has to fall inside it. It runs from 4 to 30 minutes from now, within the hour asked
    // for below.
    Date now = double(std::time(nullptr));
    char start[32], end[32];
    time_t a = time_t(now + 240), b = time_t(now + 1800);
    std::strftime(start, sizeof start, "%Y%m%dT%H%M%SZ", std::gmtime(&a));
    std::strftime(end, sizeof end, "%Y%m%dT%H%M%SZ", std::gmtime(&b));
    ASSERT_TRUE(eds.put("system-calendar", std::string("BEGIN:VEVENT\r\nUID:module\r\nDTSTAMP:20260101T000000Z\r\n") +
                                               "DTSTART:" + start + "\r\nDTEND:" + end +
                                               "\r\nSUMMARY:From the module\r\nEND:VEVENT\r\n"));
    // The put reaches the service through its live view, some loop turns later, so the list is
    // read again until the event shows or 20 seconds have passed.
    EXPECT_TRUE(loop.waitForPosts(
        [&] {
            auto got = service.service()->events(now, now + 3600, "UTC");
            return got.size() == 1 && got[0].title == "From the module";
        },
        20));
    eds.turn = nullptr;
}

}  // namespace
}  // namespace pelko::platform
