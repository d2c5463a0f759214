// The calendar service against EDS's own registry and calendar factory on a private bus, with
// calendars, events and to-dos that the test writes through libecal as another program would.
#include "platform/linux/eds_calendar_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/files.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/vdir.h"
#include "platform/run_loop.h"
#include "platform/testing/private_eds.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"

namespace pelko::platform {
namespace {

using testing::PrivateEds;
using State = CalendarService::State;

// Identifiers of the calendar and the task list that SetUp empties before each test. A third
// calendar, "work", exists only once a test has added it.
constexpr const char* personal = "system-calendar";
constexpr const char* tasks = "system-task-list";
// Passed with the questions to the service, so all-day dates, floating times and due days are read
// as Berlin's whatever zone the machine is set to.
constexpr const char* zone = "Europe/Berlin";

// Whole seconds, which is also the finest step iCalendar text can hold, so a start written as now
// + 600 can be compared exactly with the one read back.
double realNow() {
    return double(std::time(nullptr));
}

// "20260105T090000" in a zone, or with "Z" in UTC.
std::string wall(Date moment, const TimeZone& in, bool date = false) {
    auto c = in.civil(moment);
    // The longest text is 15 characters and its terminator, as utc() adds its "Z" afterwards.
    char out[32];
    if (date)
        std::snprintf(out, sizeof out, "%04d%02d%02d", c.year, c.month, c.day);
    else
        std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute,
                      int(c.second));
    return out;
}
// The "Z" pins the moment. Without it the same digits would be a floating time, read in the zone
// of whoever asks.
std::string utc(Date moment) {
    return wall(moment, TimeZone::utc()) + "Z";
}

// Every line in body must bring its own CRLF, since END:VEVENT follows it directly. Two calls with
// one uid describe one series when the second body carries a RECURRENCE-ID.
std::string event(const std::string& uid, const std::string& body) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + body + "END:VEVENT\r\n";
}

// The title goes in as it stands, so commas, semicolons and line breaks would have to be escaped
// by the caller. Further properties in more are whole lines, each ended by CRLF.
std::string timed(const std::string& uid, const std::string& title, Date start, double seconds,
                  const std::string& more = "") {
    return event(
        uid, "DTSTART:" + utc(start) + "\r\nDTEND:" + utc(start + seconds) + "\r\nSUMMARY:" + title + "\r\n" + more);
}

// The EDS instance is shared between tests while the loop and the service are new for each one, so
// whatever a test leaves in a calendar or in the registry is still there for the next unless it is
// cleared or removed.
class EdsCalendarServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PrivateEds::available()) << "scripts/setup installs evolution-data-server";
        ASSERT_TRUE(eds.isRunning());
        // Lends the shared instance this test's loop to turn while it waits, for up to 30 seconds
        // at a time. It is set before the clears so that they can already use it.
        eds.turn = [this](const std::function<bool()>& done) { loop.waitForPosts(done, 30); };
        for (const char* calendar : {personal, "work"}) eds.clear(calendar);
        eds.clear(tasks, true);
    }
    // The shared instance outlives the fixture, so it must let go of the function that captures
    // this. The service goes next, while the GLib loop still runs and while the log and the
    // counters its callbacks write to still exist: those are declared after it and would otherwise
    // be destroyed first.
    void TearDown() override {
        eds.turn = nullptr;
        service.reset();
        glib.reset();
    }

    // Returns once both states have left starting. That does not yet promise that the events have
    // been read, so tests go on to wait for the contents they expect. Data put before this call
    // tests the first reading, data put after it the live notices.
    void start(std::vector<std::string> addresses = {}) {
        CalendarService::Options o;
        o.addresses = std::move(addresses);
        o.parseColor = [](std::string_view text) { return parseColor(text); };
        o.log = [this](const std::string& line) { logged.push_back(line); };
        o.eventsChanged = [this] { ++eventNotices; };
        o.remindersChanged = [this] { ++taskNotices; };
        service = makeEdsCalendarService(std::move(o));
        ASSERT_TRUE(
            wait([&] { return service->eventState() != State::starting && service->taskState() != State::starting; }));
    }

    // The condition may itself ask the service, as in events(from, to).size() == 4. A false result
    // means the time ran out.
    bool wait(const std::function<bool()>& done, double seconds = 20) { return loop.waitForPosts(done, seconds); }
    // Saves answer on a later turn of the loop, never inside the call.
    bool save(const std::function<void(std::function<void(bool)>)>& call) {
        // Shared with the callback, so an answer that comes after the wait has given up still has
        // somewhere to write. No answer counts as a no.
        auto answer = std::make_shared<std::optional<bool>>();
        call([answer](bool ok) { *answer = ok; });
        EXPECT_FALSE(answer->has_value()) << "answered within the call";
        EXPECT_TRUE(wait([&] { return answer->has_value(); })) << "no answer";
        return answer->value_or(false);
    }

    std::vector<CalendarEvent> events(Date from, Date to) { return service->events(from, to, zone); }
    std::vector<CalendarEvent> titled(Date from, Date to, const std::string& title) {
        std::vector<CalendarEvent> out;
        // The title is optional, and an event without one equals no string, so it is never picked.
        for (auto& e : events(from, to))
            if (e.title == title) out.push_back(e);
        return out;
    }
    size_t logCount(const std::string& part) const {
        // Counts lines that contain the part, not how often it occurs, so "went away" in one line
        // counts once however long the line is.
        return size_t(std::count_if(logged.begin(), logged.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    // Declared before the GLib loop, which is built on it, and therefore destroyed after it.
    ManualRunLoop loop;
    PrivateEds& eds = PrivateEds::shared();
    std::unique_ptr<GLibMainLoop> glib = std::make_unique<GLibMainLoop>(loop);
    std::unique_ptr<CalendarService> service;
    std::vector<std::string> logged;
    int eventNotices = 0, taskNotices = 0;
    TimeZone berlin = *TimeZone::named(zone);
};

TEST_F(EdsCalendarServiceTest, WeeklyMeetingInAnotherZoneWithMovedAndExcludedInstances) {
    TimeZone newYork = *TimeZone::named("America/New_York");
    Date now = realNow();
    auto today = newYork.civil(now);
    // Steps back in calendar days rather than in 86,400-second steps, so nine o'clock stays nine
    // o'clock across a clock change. The day may fall below one, such as 3 - 35 = -32, and date()
    // has to carry that into earlier months. at(-1, 0) is the midnight that ends today.
    auto at = [&](int daysAgo, int hour) {
        return newYork.date(today.year, today.month, today.day - daysAgo, hour, 0);
    };
    std::string nyc = ";TZID=America/New_York:";
    // The master begins 35 days ago at nine, lasts half an hour and repeats weekly without end.
    // EXDATE takes out the instance of 21 days ago, and the second component, with the same UID,
    // moves that of 14 days ago from nine to eleven.
    std::string series = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:PUBLISH\r\n" +
                         event("weekly", "DTSTART" + nyc + wall(at(35, 9), newYork) + "\r\nDTEND" + nyc +
                                             wall(at(35, 9) + 1800, newYork) + "\r\nRRULE:FREQ=WEEKLY\r\nEXDATE" + nyc +
                                             wall(at(21, 9), newYork) +
                                             "\r\nSUMMARY:Weekly sync\r\nLOCATION:https://zoom.us/j/123\r\n") +
                         event("weekly", "RECURRENCE-ID" + nyc + wall(at(14, 9), newYork) + "\r\nDTSTART" + nyc +
                                             wall(at(14, 11), newYork) + "\r\nDTEND" + nyc +
                                             wall(at(14, 11) + 1800, newYork) + "\r\nSUMMARY:Weekly sync (moved)\r\n") +
                         "END:VCALENDAR\r\n";
    ASSERT_TRUE(eds.put(personal, series));
    start();
    // The rule yields days 35, 28, 21, 14, 7 and 0 before today. Day 35 lies before the window,
    // day 21 is excluded and next week's lies after it, which leaves four.
    Date from = at(30, 0), to = at(-1, 0);
    events(from, to);  // moves the views to these weeks
    ASSERT_TRUE(wait([&] { return events(from, to).size() == 4; })) << events(from, to).size();
    auto got = events(from, to);
    std::vector<Date> starts;
    for (const auto& e : got) starts.push_back(e.start);
    // The moved one at its new time and with its own title, the excluded one not at all, and
    // today's at nine in New York.
    EXPECT_EQ(starts, (std::vector<Date>{at(28, 9), at(14, 11), at(7, 9), at(0, 9)}));
    // The positions rest on the order by start checked just above.
    EXPECT_EQ(got[1].title, "Weekly sync (moved)");
    EXPECT_EQ(got[3].title, "Weekly sync");
    EXPECT_EQ(got[3].end - got[3].start, 1800);
    EXPECT_EQ(got[3].location, "https://zoom.us/j/123");
    // Computed rather than written as 15, because Berlin is only five hours ahead of New York in
    // the weeks when one of them has changed its clocks and the other has not.
    EXPECT_EQ(berlin.civil(got[3].start).hour, berlin.civil(at(0, 9)).hour);
}

TEST_F(EdsCalendarServiceTest, AllDayFloatingLinksAndTheUsersOwnDeclines) {
    ASSERT_TRUE(eds.addCalendar("work", "Work", "#33aa55"));
    // start() is given no addresses in this test, so the service can know the user's own only from
    // this identity.
    ASSERT_TRUE(eds.addIdentity("me", "Me@Example.org"));
    // SetUp's clear may have run before this calendar existed, so it is emptied again now that it
    // surely does.
    eds.clear("work");
    Date now = realNow();
    auto d = berlin.civil(now);
    Date midnight = berlin.date(d.year, d.month, d.day, 0, 0);
    // DTEND of an all-day event is the first day after it, so it must name tomorrow. Adding 36
    // hours lands near noon tomorrow even when today has 23 or 25 hours, whereas 24 hours would
    // end at 23:00 today on a 25-hour day.
    ASSERT_TRUE(eds.put(
        "work", event("holiday", "DTSTART;VALUE=DATE:" + wall(midnight, berlin, true) + "\r\nDTEND;VALUE=DATE:" +
                                     wall(midnight + 36 * 3600, berlin, true) + "\r\nSUMMARY:Holiday\r\n")));
    // Neither "Z" nor TZID, which makes the times floating. On a day when the clocks change,
    // wall() writes 14:00 or 16:00 here, yet that is still the moment the check below compares
    // with.
    ASSERT_TRUE(eds.put(
        "work", event("floating", "DTSTART:" + wall(midnight + 15 * 3600, berlin) +
                                      "\r\nDTEND:" + wall(midnight + 16 * 3600, berlin) + "\r\nSUMMARY:Floating\r\n")));
    ASSERT_TRUE(eds.put(personal, timed("declined", "Declined", now + 3600, 1800,
                                        "ORGANIZER:mailto:boss@example.org\r\n"
                                        "ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.org\r\n")));
    ASSERT_TRUE(eds.put(personal, timed("maybe", "Maybe", now + 3600, 1800,
                                        "ORGANIZER:mailto:boss@example.org\r\n"
                                        "ATTENDEE;PARTSTAT=TENTATIVE:mailto:me@example.org\r\n"
                                        "DESCRIPTION:Join at https://meet.google.com/abc-defg-hij please\r\n")));
    start();
    // Two days, so that events an hour from now are inside even when the test runs just before
    // midnight. The declined one counts among the four: it is returned with a flag, not left out.
    Date from = midnight, to = midnight + 2 * 86'400;
    ASSERT_TRUE(wait([&] { return events(from, to).size() == 4; })) << events(from, to).size();

    auto holiday = titled(from, to, "Holiday");
    ASSERT_EQ(holiday.size(), 1u);
    EXPECT_TRUE(holiday[0].isAllDay);
    EXPECT_EQ(holiday[0].start, midnight);
    EXPECT_EQ(holiday[0].end, berlin.date(d.year, d.month, d.day + 1, 0, 0));
    EXPECT_EQ(holiday[0].color, Color::sRGB(0x33 / 255.0, 0xaa / 255.0, 0x55 / 255.0));
    auto floating = titled(from, to, "Floating");
    ASSERT_EQ(floating.size(), 1u);
    EXPECT_EQ(floating[0].start, midnight + 15 * 3600);  // fifteen o'clock wherever the user is
    EXPECT_FALSE(floating[0].isAllDay);

    auto declined = titled(from, to, "Declined");
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_TRUE(declined[0].declinedByUser);  // the identity's address, whatever its case
    auto maybe = titled(from, to, "Maybe");
    ASSERT_EQ(maybe.size(), 1u);
    EXPECT_FALSE(maybe[0].declinedByUser);
    EXPECT_EQ(maybe[0].notes, "Join at https://meet.google.com/abc-defg-hij please");
    ASSERT_TRUE(eds.removeSource("me"));
    // The event in the calendar is unchanged and still says declined. Only the identity is gone,
    // so the flag has to be worked out again from the registry's news alone.
    ASSERT_TRUE(wait([&] { return !titled(from, to, "Declined")[0].declinedByUser; }));
}

// How soon the notices come is the benchmark's (bench/eds_calendar_bench.cpp): here, that they come.
TEST_F(EdsCalendarServiceTest, AddedChangedAndRemovedEventsArriveAsNotices) {
    ASSERT_TRUE(eds.addCalendar("work", "Work", "#33aa55"));
    eds.clear("work");
    start();
    Date now = realNow();
    Date from = now - 3600, to = now + 86'400;
    // Only growth is checked, not an exact number, since the first reading can bring notices of
    // its own.
    int before = eventNotices;
    ASSERT_TRUE(eds.put(personal, timed("live", "Standup", now + 240, 900)));
    ASSERT_TRUE(wait([&] { return titled(from, to, "Standup").size() == 1; }));
    EXPECT_GT(eventNotices, before);
    // The same UID replaces the event. Had the cache kept both, the old title would still be found
    // below.
    ASSERT_TRUE(eds.put(personal, timed("live", "Standup moved", now + 600, 900)));
    ASSERT_TRUE(wait([&] { return titled(from, to, "Standup moved").size() == 1; }));
    EXPECT_TRUE(titled(from, to, "Standup").empty());
    EXPECT_EQ(titled(from, to, "Standup moved")[0].start, std::floor(now + 600));
    ASSERT_TRUE(eds.remove(personal, "live"));
    EXPECT_TRUE(wait([&] { return titled(from, to, "Standup moved").empty(); }));

    // An invitation in two calendars shows once; when the calendar it shows from drops it,
    // the other's copy shows.
    auto copies = [&] {
        std::vector<std::string> out;
        // Found by identifier, because the two copies share their UID but not their title.
        for (const auto& e : events(from, to))
            if (e.identifier == "invite") out.push_back(e.title.value_or(""));
        return out;
    };
    ASSERT_TRUE(eds.put("work", timed("invite", "Work copy", now + 900, 900)));
    ASSERT_TRUE(wait([&] { return copies() == std::vector<std::string>{"Work copy"}; }));
    // The second copy may leave the answer just as it was, so the notice is the only sure sign
    // that it has arrived.
    int heard = eventNotices;
    ASSERT_TRUE(eds.put(personal, timed("invite", "Personal copy", now + 900, 900)));
    ASSERT_TRUE(wait([&] { return eventNotices > heard; }));
    ASSERT_EQ(copies().size(), 1u);
    // Which copy wins is left open. The test removes whichever one shows and expects the other in
    // its place.
    const bool fromPersonal = copies()[0] == "Personal copy";
    ASSERT_TRUE(eds.remove(fromPersonal ? personal : "work", "invite"));
    EXPECT_TRUE(
        wait([&] { return copies() == std::vector<std::string>{fromPersonal ? "Work copy" : "Personal copy"}; }));
}

TEST_F(EdsCalendarServiceTest, EmptyCalendarsCountAsReadOnceTheirViewsHaveAnswered) {
    start();
    ASSERT_TRUE(wait([&] { return !service->isReadingEvents(); }));
    EXPECT_GT(eventNotices, 0) << "an empty first answer must still be heard, so an empty day can be said";
    // Reading has ended by now, so an empty list means a day without events and not one still
    // unread.
    EXPECT_TRUE(events(realNow() - 86'400, realNow() + 86'400).empty());
}

TEST_F(EdsCalendarServiceTest, ToDosAreReadTickedAndAddedThroughTheService) {
    Date now = realNow();
    auto d = berlin.civil(now);
    // Noon only serves to name tomorrow's date, well away from either midnight. A due date without
    // a time must come back as that day's midnight with hasTime false.
    ASSERT_TRUE(eds.put(tasks,
                        "BEGIN:VTODO\r\nUID:milk\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Buy milk\r\nDUE;VALUE=DATE:" +
                            wall(berlin.date(d.year, d.month, d.day + 1, 12, 0), berlin, true) +
                            "\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n",
                        true));
    ASSERT_TRUE(eds.put(tasks,
                        "BEGIN:VTODO\r\nUID:old\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Done long ago\r\n"
                        "STATUS:COMPLETED\r\nEND:VTODO\r\n",
                        true));
    start();
    // The completed to-do is in the same list, so a count of one also shows that it was filtered
    // out.
    ASSERT_TRUE(wait([&] { return service->incompleteReminders(zone).size() == 1; }));
    auto open = service->incompleteReminders(zone);
    EXPECT_EQ(open[0].title, "Buy milk");
    EXPECT_EQ(open[0].due, berlin.date(d.year, d.month, d.day + 1, 0, 0));
    EXPECT_FALSE(open[0].hasTime);

    ASSERT_TRUE(save([&](auto done) { service->complete(open[0].identifier, now, done); }));
    // Asked without waiting: once the save has answered yes, the to-do must already be gone from
    // the open ones.
    EXPECT_TRUE(service->incompleteReminders(zone).empty());
    auto back = eds.read(tasks, "milk", true);
    ASSERT_TRUE(back);
    EXPECT_NE(back->find("STATUS:COMPLETED"), std::string::npos) << *back;
    EXPECT_NE(back->find("PERCENT-COMPLETE:100"), std::string::npos);
    EXPECT_NE(back->find("COMPLETED:" + utc(std::floor(now))), std::string::npos);
    EXPECT_FALSE(save([&](auto done) { service->complete(open[0].identifier, now, done); }));  // no longer open

    ASSERT_TRUE(save([&](auto done) { service->add("Call the dentist", now, done); }));
    auto titles = [&] {
        std::vector<std::string> out;
        // Read from EDS itself and not through the service, which shows that the to-do was really
        // stored and only once.
        for (const auto& t : eds.all(tasks, true))
            if (t.find("SUMMARY:Call the dentist") != std::string::npos) out.push_back(t);
        return out;
    };
    ASSERT_EQ(titles().size(), 1u);
    EXPECT_NE(titles()[0].find("STATUS:NEEDS-ACTION"), std::string::npos);
    // Unlike the tick, a new to-do may take further turns of the loop before it shows among the
    // open ones, so this waits.
    ASSERT_TRUE(wait([&] { return service->incompleteReminders(zone).size() == 1; }));
    EXPECT_EQ(service->incompleteReminders(zone)[0].title, "Call the dentist");
}

// A list EDS keeps read-only (a file it reads and never writes), the default one: its to-do shows, and
// neither its tick nor a new reminder is saved anywhere; each answers no and says why, on the loop's
// next pass with nothing else to wake it (the answer stayed unsaid until some other work came).
TEST_F(EdsCalendarServiceTest, AReadOnlyListShowsItsToDosAndSavesNothing) {
    testing::TempDir dir;
    const auto file = dir / "chores.ics";
    const std::string ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:plants\r\n"
        "DTSTAMP:20260101T000000Z\r\nSUMMARY:Water the plants\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n";
    ASSERT_TRUE(writeFileAtomically(file, ics));
    // A failed ASSERT returns from the test at once, so the registry is put back by a destructor.
    // It is declared after dir and runs before it, so the list leaves the registry while its file
    // still exists, and before TearDown takes the loop away from eds.
    struct Undo {
        PrivateEds& eds;
        ~Undo() {
            eds.setDefaultTaskList("");
            eds.removeSource("chores");
        }
    } undo{eds};
    ASSERT_TRUE(eds.addCalendar("chores", "Chores", "#ff9f0a", true, "local", file));
    ASSERT_TRUE(eds.setDefaultTaskList("chores"));
    start();
    ASSERT_TRUE(wait([&] { return service->incompleteReminders(zone).size() == 1; }));
    const auto open = service->incompleteReminders(zone);
    EXPECT_EQ(open[0].title, "Water the plants");
    std::optional<bool> ticked, added;
    // Both callbacks write to locals of this test, so the check that follows is an EXPECT, which
    // does not return before the loop has delivered the answers.
    service->complete(open[0].identifier, realNow(), [&](bool ok) { ticked = ok; });
    service->add("Call the dentist", realNow(), [&](bool ok) { added = ok; });
    EXPECT_FALSE(ticked || added) << "answered within the call";
    loop.runUntilIdle();
    EXPECT_EQ(ticked, std::optional<bool>(false));
    EXPECT_EQ(added, std::optional<bool>(false));
    // One line for the tick and one for the new reminder.
    EXPECT_EQ(logCount("Chores: the list is read-only"), 2u);
    EXPECT_EQ(service->incompleteReminders(zone).size(), 1u);
    EXPECT_EQ(readFile(file), ics);
    // The refused reminder must not end up in the other task list instead.
    EXPECT_TRUE(eds.all(tasks, true).empty());
}

// The log must speak once for the service as a whole, although at least a calendar and a task list
// are open when it stops.
TEST_F(EdsCalendarServiceTest, TheServiceGoingAwayIsSaidOnceAndItsCalendarsReopen) {
    Date now = realNow();
    ASSERT_TRUE(eds.put(personal, timed("before", "Before", now + 600, 600)));
    start();
    Date from = now - 3600, to = now + 86'400;
    ASSERT_TRUE(wait([&] { return events(from, to).size() == 1; }));
    eds.stopFactory();
    ASSERT_TRUE(wait([&] { return logCount("went away") == 1; }));
    // What was read stays while the service is away.
    EXPECT_EQ(events(from, to).size(), 1u);
    EXPECT_EQ(service->eventState(), State::answered);
    ASSERT_TRUE(eds.startFactory());
    ASSERT_TRUE(wait([&] { return logCount("is back") == 1; }));
    ASSERT_TRUE(eds.put(personal, timed("after", "After", now + 1200, 600)));
    // "Before" has been read again and "After" arrives through the reopened view. A count of two
    // shows that the view is live and that the second reading did not double what was kept.
    ASSERT_TRUE(wait([&] { return events(from, to).size() == 2; }));
    // Checked again at the end, as the reopening and the later write must not bring a second
    // report.
    EXPECT_EQ(logCount("went away"), 1u);
}

TEST_F(EdsCalendarServiceTest, BadItemsAreLeftOutWithoutHoldingTheLoop) {
    Date now = realNow();
    // An event needs a start to have a place in time. This one must be missing from the answers
    // without keeping the others out.
    ASSERT_TRUE(eds.put(personal, event("nostart", "SUMMARY:No start\r\n")));
    // Rules that never end, begun long ago: the instances of these days only, and quickly.
    ASSERT_TRUE(eds.put(personal, event("daily",
                                        "DTSTART:20000101T120000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n"
                                        "SUMMARY:Daily\r\n")));
    ASSERT_TRUE(eds.put(personal, event("hourly",
                                        "DTSTART:20200101T003000Z\r\nDURATION:PT10M\r\n"
                                        "RRULE:FREQ=HOURLY\r\nSUMMARY:Hourly\r\n")));
    std::string big = timed("big", "Big", now + 900, 600);
    // Folded as writers fold it: lines of 75 octets.
    std::string folded = "DESCRIPTION:";
    // Ten mebibytes are 10,485,760 letters: 141,699 pieces of 74 and a last one of 34. A
    // continuation line is a space and its piece, 75 octets, and the last piece ends without a
    // space, since nothing continues it.
    for (size_t left = 10 << 20; left > 0;) {
        size_t piece = std::min<size_t>(left, 74);
        folded += std::string(piece, 'x') + (left > piece ? "\r\n " : "\r\n");
        left -= piece;
    }
    big.insert(big.find("END:VEVENT"), folded);
    ASSERT_TRUE(eds.put(personal, big));
    start();
    Date from = now, to = now + 86'400;
    // A loose bound, enough to know that the rule has been expanded. The exact count comes below.
    ASSERT_TRUE(wait([&] { return titled(from, to, "Big").size() == 1 && titled(from, to, "Hourly").size() >= 23; }));
    auto daily = titled(from, to, "Daily");
    // Only starts inside the window are counted: at 12:30 UTC today's is still under way and
    // tomorrow's is inside as well, which makes two events but one start.
    EXPECT_EQ(std::count_if(daily.begin(), daily.end(), [&](const CalendarEvent& e) { return e.start >= from; }), 1);
    auto hourly = titled(from, to, "Hourly");
    // One under way may reach into the window besides those that begin in it.
    EXPECT_EQ(std::count_if(hourly.begin(), hourly.end(), [&](const CalendarEvent& e) { return e.start >= from; }), 24);
    // The series starts at half past midnight UTC, so each instance lies 1,800 seconds into its
    // hour.
    for (const auto& e : titled(from, to, "Hourly")) EXPECT_EQ(int(std::fmod(e.start, 3600)), 1800);
    EXPECT_TRUE(titled(from, to, "No start").empty());
    // Unfolding drops each line break with its space, so exactly the letters remain, none cut off.
    EXPECT_EQ(titled(from, to, "Big")[0].notes->size(), size_t(10 << 20));
}

TEST_F(EdsCalendarServiceTest, ACalendarThatFailsToOpenIsLeftOutAndACalendarRemovedTakesItsEvents) {
    // No backend has this name, so the calendar is enabled in the registry but can never be
    // opened.
    ASSERT_TRUE(eds.addCalendar("broken", "Broken", "#ff0000", false, "no-such-backend"));
    ASSERT_TRUE(eds.addCalendar("gone-soon", "Gone soon", "#123456"));
    eds.clear("gone-soon");
    Date now = realNow();
    ASSERT_TRUE(eds.put("gone-soon", timed("soon", "Soon gone", now + 600, 600)));
    start();
    Date from = now - 3600, to = now + 86'400;
    ASSERT_TRUE(wait([&] { return titled(from, to, "Soon gone").size() == 1; }));
    // One calendar that cannot be opened must not keep the service from counting as answered.
    EXPECT_EQ(service->eventState(), State::answered);
    // The failure has to be logged before the source is removed, since the opening might otherwise
    // be dropped without a word.
    ASSERT_TRUE(wait([&] { return logCount("left out Broken") == 1; }));
    ASSERT_TRUE(eds.removeSource("broken"));
    ASSERT_TRUE(eds.removeSource("gone-soon"));
    // No event was deleted one by one. Losing the source alone must take its instances out of the
    // cache.
    ASSERT_TRUE(wait([&] { return titled(from, to, "Soon gone").empty(); }));
}

}  // namespace
}  // namespace pelko::platform
