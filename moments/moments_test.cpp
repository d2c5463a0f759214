// The moments engine: its rules scene by scene, call tracking, the day keys on ordinary days and
// on the eve of a clock change, and a day through the real tick with a fixture calendar.
#include "moments/moments.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/event_store.h"
#include "platform/input_idle.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"

namespace pelko {
namespace {

using Item = CalendarReminders::AgendaItem;
using Kind = MomentKind;

// Looked up by name and not through TZ, so at() also works while the parameterised cases are being
// built, before a fixture has set the variable.
platform::TimeZone london() {
    return *platform::TimeZone::named("Europe/London");
}
// Wall-clock times in London: the day before the clocks went forward (29 March 2026, 01:00).
Date at(int month, int day, int hour, int minute, double second = 0) {
    return london().date(2026, month, day, hour, minute, second);
}

// The title is the id, so the log lines below can be read as event names. Without a join link or a
// location an item is there just to be ignored or to follow another.
Item item(std::string id, Date start, Date end, std::optional<std::string> join = std::nullopt,
          std::optional<std::string> location = std::nullopt) {
    Item i;
    i.id = id;
    i.title = id;
    i.start = start;
    i.end = end;
    i.joinURL = std::move(join);
    i.location = std::move(location);
    return i;
}

// Every kind but the morning, whose greeting would fill the day's mornings.
const std::set<Kind> dayKinds{Kind::ready, Kind::timeLeft, Kind::followUp, Kind::leave, Kind::windDown};

// Feeds hand-built scenes straight to update(), without the tick, so a test picks its own times
// and can even step back. TZ is set first because the members after it may depend on the zone. In
// minutes from base, the call runs from 60 to 90, "later" from 92 to 120 and the dentist from 240
// to 270.
struct MomentsTest : ::testing::Test {
    pelko::testing::ScopedEnv zone{"TZ", "Europe/London"};
    Date base = at(3, 28, 9, 0);  // Saturday 09:00
    platform::ManualRunLoop loop{base};
    Moments engine{loop};
    std::vector<std::string> log;
    std::vector<Item> agenda = {
        item("call", base + 3600, base + 5400, "https://us02web.zoom.us/j/1"),
        item("later", base + 5520, base + 7200),
        item("dentist", base + 14400, base + 16200, std::nullopt, "Smile Dental, 14 Main St"),
    };

    MomentsTest() {
        engine.onAnnounce = [this](const Moments::Announcement& a) { log.push_back(a.describe()); };
    }

    // The moment's kind at base + minutes: its key up to the first "|", or "nothing".
    std::string pass(double minutes, std::optional<Moments::Scene::Call> call = std::nullopt, bool inUse = true,
                     std::set<Kind> kinds = dayKinds) {
        Moments::Scene s;
        s.now = base + minutes * 60;
        s.kinds = std::move(kinds);
        // Leaves out events that have ended, so the engine has to remember what it needs about
        // them from earlier passes.
        for (auto& i : agenda)
            if (i.end > s.now) s.agenda.push_back(i);
        s.call = std::move(call);
        s.isInUse = inUse;
        engine.update(s);
        return kind();
    }
    std::string kind() const {
        auto& c = engine.current.get();
        if (!c) return "nothing";
        auto k = c->key();
        // A key without a "|" comes back whole, since substr() accepts npos as the length.
        return k.substr(0, k.find('|'));
    }
    // The second value is when the call began, not when it is observed: zoom(60, base) is a call
    // since base + 3600 in every pass that uses it.
    static Moments::Scene::Call zoom(double sinceMinutes, Date from) {
        return {"us.zoom.xos", from + sinceMinutes * 60};
    }
};

// The call starts at minute 60. The window includes its near edge, 300 s ahead, and excludes its
// far one: at minute 70, exactly ten minutes in, the card is gone.
TEST_F(MomentsTest, GetsReadyFiveMinutesAheadAnnouncesOnceAndLetsGoTenMinutesIn) {
    EXPECT_EQ(pass(54.98), "nothing");  // 301 s ahead
    EXPECT_EQ(pass(55), "ready");       // 300 s
    EXPECT_EQ(pass(59), "ready");
    EXPECT_EQ(pass(65), "ready");  // five minutes after the start, not announced again
    EXPECT_EQ(log, std::vector<std::string>{"ready call"});
    EXPECT_EQ(pass(70), "nothing");  // ten minutes after
}

TEST_F(MomentsTest, FinishingGetReadyKeepsItAndLaterCallsAwayWhileItIsTheOneFound) {
    // "second" starts 100 s after "call". At minute 58 it is 220 s ahead and would qualify by
    // itself, yet nothing shows, because "call" is still the one found and has been put away.
    agenda.insert(agenda.begin() + 1, item("second", base + 3700, base + 5000, "https://meet.google.com/a"));
    ASSERT_EQ(pass(57), "ready");
    engine.finish();
    EXPECT_EQ(engine.current.get(), std::nullopt);
    EXPECT_TRUE(engine.closed().contains("ready|call"));
    EXPECT_EQ(pass(58), "nothing");
}

TEST_F(MomentsTest, TheCallWinsOverGettingReadyAndWithoutCallKindsThereIsNeither) {
    // "next" starts at 5300 s. At minute 86, which is 5160 s, it is 140 s ahead and so inside the
    // get-ready window while the call is still running.
    agenda.insert(agenda.begin() + 1, item("next", base + 5300, base + 7000, "https://meet.google.com/a"));
    EXPECT_EQ(pass(61, zoom(60, base)), "call");
    auto* onCall = engine.current.get()->as<Moments::Moment::OnCall>();
    ASSERT_TRUE(onCall && onCall->call.event);
    EXPECT_EQ(onCall->call.event->id, "call");
    EXPECT_EQ(pass(86, zoom(60, base)), "call");  // "next" is within five minutes: the call wins

    // A second engine, so the call tracked by the first has no influence. With timeLeft and
    // followUp off there is no call card, and "next" gets no get-ready card during the call
    // either.
    Moments quiet{loop};
    Moments::Scene s;
    s.now = base + 86 * 60;
    s.kinds = {Kind::ready, Kind::leave};
    s.agenda = agenda;
    s.call = zoom(60, base);
    quiet.update(s);
    EXPECT_EQ(quiet.current.get(), std::nullopt);
}

TEST_F(MomentsTest, ANudgeComesOnceFiveMinutesBeforeTheEndOfLongEventsAndNamesWhatFollows) {
    // The event ends at 5400 s. Minute 80 leaves 600 s, too early; minute 85.5 leaves 270 s and
    // nudges; minute 87 leaves 180 s and must not nudge again. "later" starts 120 s after the end,
    // so it is named.
    pass(80, zoom(60, base));
    EXPECT_TRUE(log.empty());
    pass(85.5, zoom(60, base));
    pass(87, zoom(60, base));
    EXPECT_EQ(log, std::vector<std::string>{"nudge call later"});

    // A ten-minute event gets none; one followed by nothing names none.
    log.clear();
    // "short" lasts 600 s and "long" 2000 s. "far" starts 901 s after "long" ends, which is too
    // late to be named as what follows.
    agenda = {item("short", base + 36000, base + 36600, "https://meet.google.com/s"),
              item("long", base + 40000, base + 42000, "https://meet.google.com/l"),
              item("far", base + 42000 + 901, base + 45000)};
    pass(600, {{"us.zoom.xos", base + 36000}});
    // 36360 s leaves 240 s of "short", a time at which a longer event would have had its nudge.
    pass(606, {{"us.zoom.xos", base + 36000}});
    EXPECT_TRUE(log.empty());
    // Two passes without a call are needed: the first notices the gap, the second, 60 s later,
    // finds it long enough to end the call.
    pass(660, std::nullopt);  // the first call ends
    pass(661, std::nullopt);
    log.clear();  // its follow-up
    pass(666, {{"com.microsoft.teams", base + 39960}});
    // 696 minutes is 41760 s, so 240 s of "long" are left. The "-" stands for no following event.
    pass(696, {{"com.microsoft.teams", base + 39960}});
    EXPECT_EQ(log, std::vector<std::string>{"nudge long -"});
}

// The gap is counted from the first pass that misses the call, not from the last one that saw it.
TEST_F(MomentsTest, CallTrackingRidesOutGapsAsksForFollowUpsOnceAndForgetsShortCalls) {
    pass(60, zoom(60, base));
    pass(88, std::nullopt);
    pass(88.25, std::nullopt);  // 15 s missing: still the call
    // The monitor reports a new start, 88.25, after the gap. The engine keeps its earlier one;
    // otherwise a brief dropout would reset the call's length.
    EXPECT_EQ(pass(88.3, zoom(88.25, base)), "call");
    EXPECT_EQ(engine.onCall()->since, base + 3600);  // the same call, its start kept
    EXPECT_EQ(pass(89, std::nullopt), "call");
    EXPECT_EQ(pass(89.5, std::nullopt), "after");  // 30 s: ended
    EXPECT_EQ(pass(91, std::nullopt), "after");
    EXPECT_EQ(log.back(), "follow call");
    EXPECT_EQ(pass(95, std::nullopt), "nothing");  // five minutes after
    // Having been on the call also puts its get-ready card away, although finish() was not called
    // here.
    EXPECT_TRUE(engine.closed().contains("ready|call"));

    const size_t said = log.size();
    // This call runs from minute 129 to 131. It shows as a call while it lasts, but it is too
    // short for a follow-up, so the log must not grow.
    EXPECT_EQ(pass(130, {{"com.apple.FaceTime", base + 129 * 60}}), "call");
    pass(131, std::nullopt);
    EXPECT_EQ(pass(131.5, std::nullopt), "nothing");  // two minutes: nothing to follow up
    EXPECT_EQ(log.size(), said);
}

// A known call app counts by its id alone, while a browser needs a meeting with a join link near
// the call's start.
TEST_F(MomentsTest, OnlyCallAppsAndBrowsersNearAMeetingAreCalls) {
    EXPECT_EQ(pass(150, {{"com.apple.VoiceMemos", base + 149 * 60}}), "nothing");
    EXPECT_EQ(pass(151, {{"firefox", base + 149 * 60}}), "nothing");  // nothing in the calendar
    // A browser during the meeting is the call, and stays it after the meeting's window.
    EXPECT_EQ(pass(62, {{"org.mozilla.firefox", base + 3600}}), "call");
    // With the agenda empty, a browser would no longer qualify as a new call. It remains one here
    // because the call is already being tracked from the same start.
    agenda.clear();
    EXPECT_EQ(pass(200, {{"org.mozilla.firefox", base + 3600}}), "call");

    // The ids mix macOS bundle identifiers with Linux application and process names, in differing
    // case. In this table no id is both a call app and a browser, and the two recorders at the end
    // are neither.
    struct Case {
        const char* id;
        bool call, browser;
    } cases[] = {{"us.zoom.xos", true, false},
                 {"zoom", true, false},
                 {"com.slack.Slack", true, false},
                 {"org.telegram.desktop", true, false},
                 {"im.riot.Riot", true, false},
                 {"org.jitsi.jitsi-meet", true, false},
                 {"signal-desktop", true, false},
                 {"skypeforlinux", true, false},
                 {"discord", true, false},
                 {"teams-for-linux", true, false},
                 {"com.google.Chrome", false, true},
                 {"chromium", false, true},
                 {"brave-browser", false, true},
                 {"microsoft-edge", false, true},
                 {"org.gnome.Epiphany", false, true},
                 {"vivaldi-stable", false, true},
                 {"audacity", false, false},
                 {"org.gnome.SoundRecorder", false, false}};
    for (auto& c : cases) {
        EXPECT_EQ(Moments::isCallApp(c.id), c.call) << c.id;
        EXPECT_EQ(Moments::isBrowser(c.id), c.browser) << c.id;
    }
}

TEST_F(MomentsTest, ACallBelongsToTheNearestMeetingAndFollowsItsChanges) {
    // Distances from base are 300 s for "a" and "b" and 200 s for "c". "room" starts exactly at
    // base but has no join link, so it does not compete.
    std::vector<Item> near = {item("a", base - 300, base + 1800, "https://meet.google.com/a"),
                              item("b", base + 300, base + 1800, "https://meet.google.com/b"),
                              item("c", base + 200, base + 1800, "https://meet.google.com/c"),
                              item("room", base, base + 1800)};
    EXPECT_EQ(Moments::event(base, near)->id, "c");
    near.erase(near.begin() + 2);
    EXPECT_EQ(Moments::event(base, near)->id, "a");              // equally near: the earlier in the agenda
    // "a" and "b" ended at 1800 s, 1000 s before this time and so past the 900 s allowed.
    EXPECT_EQ(Moments::event(base + 2800, near), std::nullopt);  // ended more than 15 min ago
    // "a" is the nearer one and is still 700 s ahead, over the 600 s allowed.
    EXPECT_EQ(Moments::event(base - 1000, near), std::nullopt);  // starts over 10 min on

    pass(61, zoom(61, base));
    // The tracked call holds a copy of its event, refreshed from the agenda on a pass while the
    // event is still listed there.
    agenda[0].title = "Budget";
    pass(62, zoom(61, base));
    EXPECT_EQ(engine.onCall()->event->title, "Budget");
    agenda.erase(agenda.begin());
    pass(63, zoom(61, base));
    EXPECT_EQ(engine.onCall()->event->title, "Budget");  // deleted: the copy stays
}

// The dentist is at minute 240. Showing and announcing are separate steps: at 211 nobody is at the
// computer, so the card appears silently and the announcement waits until minute 212.
TEST_F(MomentsTest, TimeToLeaveWaitsForSomeoneToAnnounceAndCanBePutAway) {
    EXPECT_EQ(pass(209, std::nullopt), "nothing");  // 31 min ahead
    EXPECT_EQ(pass(211, std::nullopt, false), "leave");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(pass(212), "leave");
    EXPECT_EQ(log, std::vector<std::string>{"leave dentist"});
    engine.finish();
    EXPECT_EQ(pass(213), "nothing");
}

// Minutes 809 and 811 are 22:29 and 22:31. Minute 1020 is 17 hours of real time after 09:00, 02:00
// by the old clock and 03:00 by the new one, so the end at 04:00 is judged by the wall clock.
TEST_F(MomentsTest, TheEveningComesOnceAndLastsPastMidnight) {
    EXPECT_EQ(pass(809), "nothing");
    EXPECT_EQ(pass(811, std::nullopt, false), "night");  // chosen, not yet said
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(pass(812), "night");
    EXPECT_EQ(pass(930), "night");     // 00:30, an hour before the clocks go forward
    EXPECT_EQ(pass(1020), "night");    // 03:00 by the new time
    EXPECT_EQ(pass(1080), "nothing");  // 04:00
    // The card spans two calendar days under one key, which is why it is announced a single time.
    EXPECT_EQ(log, std::vector<std::string>{"night"});
}

TEST_F(MomentsTest, DoneWindsDownForTheNight) {
    auto defaults = platform::Defaults::inMemory();
    Settings settings(*defaults);
    // The shared pointer refers to a local object, so it is set before finish() runs and cleared
    // at the end of the test.
    Settings::setShared(&settings);
    // pass() puts its time in the scene alone and the loop would still say 09:00. finish() is
    // given no time, so the loop's clock is moved to agree with the scene.
    loop.setWallDate(base + 812 * 60);
    EXPECT_EQ(pass(812), "night");
    engine.finish();
    EXPECT_EQ(pass(900), "nothing");
    Settings::setShared(nullptr);
}

// An empty morningDay or nightDay means that no key is expected at that date.
struct KeyCase {
    Date date;
    int windDownAt;
    std::optional<Date> morningDay, nightDay;  // the day start each key names
};
class MomentKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    pelko::testing::ScopedEnv zone{"TZ", "Europe/London"};
};
TEST_P(MomentKeys, NameTheDayInWholeSeconds) {
    auto& c = GetParam();
    auto key = [](const char* prefix, std::optional<Date> day) -> std::optional<std::string> {
        if (!day) return std::nullopt;
        // The cast drops the fraction of the date, so the day start is written as a plain integer.
        return std::string(prefix) + std::to_string(static_cast<long long>(*day));
    };
    // Mornings run from 05:00 up to but not including 12:00 by the wall clock, also on the day
    // that is an hour short.
    EXPECT_EQ(Moments::morning(c.date), key("morning|", c.morningDay));
    // A night belongs to the day before when it is past midnight: 03:59 on 29 March names 28
    // March. A wind-down set to 60, 01:00, does too: 01:30 on 25 October names 24 October, and at
    // 23:00 it has not begun.
    EXPECT_EQ(Moments::night(c.date, c.windDownAt), key("night|", c.nightDay));
}
// 29 March 2026 has no 01:00 to 01:59 in London; 25 October has two.
INSTANTIATE_TEST_SUITE_P(Days, MomentKeys,
                         ::testing::Values(KeyCase{at(3, 29, 4, 30), 1350, std::nullopt, std::nullopt},
                                           KeyCase{at(3, 29, 5, 0), 1350, at(3, 29, 0, 0), std::nullopt},
                                           KeyCase{at(3, 29, 11, 59), 1350, at(3, 29, 0, 0), std::nullopt},
                                           KeyCase{at(3, 29, 12, 0), 1350, std::nullopt, std::nullopt},
                                           KeyCase{at(3, 28, 22, 29), 1350, std::nullopt, std::nullopt},
                                           KeyCase{at(3, 28, 22, 30), 1350, std::nullopt, at(3, 28, 0, 0)},
                                           KeyCase{at(3, 29, 3, 59), 1350, std::nullopt, at(3, 28, 0, 0)},
                                           KeyCase{at(3, 29, 0, 30), 60, std::nullopt, std::nullopt},
                                           KeyCase{at(3, 29, 1, 30), 60, std::nullopt, at(3, 28, 0, 0)},  // 02:30 BST
                                           KeyCase{at(3, 28, 23, 0), 60, std::nullopt, std::nullopt},
                                           KeyCase{at(10, 25, 1, 30) + 3600, 60, std::nullopt,
                                                   at(10, 24, 0, 0)},  // the second 01:30
                                           KeyCase{at(10, 25, 7, 0), 60, at(10, 25, 0, 0), std::nullopt}));

// Adds a second way to feed the engine, by wall-clock time on 29 March and with an empty agenda,
// so no event can compete with the morning or the night.
struct MorningTest : MomentsTest {
    std::string look(int hour, int minute, bool inUse = true, std::set<Kind> kinds = {Kind::morning, Kind::windDown}) {
        Moments::Scene s;
        s.now = at(3, 29, hour, minute);  // the morning the clocks went forward
        s.kinds = std::move(kinds);
        s.isInUse = inUse;
        engine.update(s);
        return kind();
    }
};

// The hour is counted from the first use, not from 05:00: an unused computer at 07:00 starts
// nothing, use at 07:30 does, and 08:30 ends it.
TEST_F(MorningTest, SaysGoodMorningOnceAtTheFirstUseAndGoesAnHourLater) {
    EXPECT_EQ(look(3, 59), "night");    // winding down lasts until 03:59 by the clock
    EXPECT_EQ(look(4, 30), "nothing");  // nor a morning before five
    EXPECT_EQ(look(7, 0, false), "nothing");
    EXPECT_EQ(look(7, 30), "morning");
    EXPECT_EQ(look(8, 0), "morning");
    EXPECT_EQ(look(8, 29), "morning");
    EXPECT_EQ(look(8, 30), "nothing");
    EXPECT_EQ(log, (std::vector<std::string>{"night", "morning"}));
}

TEST_F(MorningTest, ALateStartIsNoMorningAndDonePutsItAwayForTheDay) {
    // 11:05 still has a morning key, as keys run until noon, but a first use this late gets no
    // greeting.
    EXPECT_EQ(look(11, 5), "nothing");
    EXPECT_EQ(look(7, 0, true, {Kind::windDown}), "nothing");
    // A fresh engine, so the passes above cannot have used up this day's greeting. It also has no
    // onAnnounce handler, which update() has to cope with.
    Moments other{loop};
    Moments::Scene s;
    s.now = at(3, 29, 7, 0);
    s.kinds = {Kind::morning};
    other.update(s);
    ASSERT_TRUE(other.current.get());
    other.finish();
    s.now += 60;
    other.update(s);
    EXPECT_EQ(other.current.get(), std::nullopt);
    // Putting the card away is recorded under that day's key, so it does not carry over to 30
    // March.
    s.now = at(3, 30, 7, 0);
    other.update(s);
    ASSERT_TRUE(other.current.get());  // the next day has a key of its own
    EXPECT_NE(other.current.get()->key(), *Moments::morning(at(3, 29, 7, 0)));
}

TEST_F(MomentsTest, CurrentIsPublishedOnlyWhenItsKeyChanges) {
    int changes = 0;
    // The subscription is held in a local so that it lasts for the whole test. Minute 50 publishes
    // nothing, 55.5 publishes "ready", and 56 and 57 yield the same key.
    auto counted = engine.current.sinkChanges([&](const std::optional<Moments::Moment>&) { ++changes; });
    pass(50);
    pass(55.5);
    pass(56);
    pass(57);
    EXPECT_EQ(changes, 1);
    engine.isDemo = true;
    // At minute 100 the call began 40 minutes ago, so without isDemo the card would have gone.
    pass(100);
    EXPECT_EQ(kind(), "ready");  // a demo keeps what the picture set
}

TEST_F(MomentsTest, BadInputNeitherCrashesNorRepeats) {
    // An empty id and title still make a usable key and announcement, "ready " with nothing after
    // it. "epoch" has ended and is filtered out by pass(); "zero" began long ago, so its address
    // must not bring up a leave card.
    Item untitled = item("", base + 3600, base + 7200, "https://meet.google.com/x");
    untitled.title = "";
    agenda = {untitled, item("epoch", 0, 0, "https://meet.google.com/y"),
              item("zero", 0, base + 99999, std::nullopt, "1 Main St, Town")};
    pass(57);
    pass(58);
    // A call app that comes and goes every second never counts as hanging up.
    for (int s = 0; s < 120; ++s) pass(60 + s / 60.0, s % 2 ? std::optional<Moments::Scene::Call>() : zoom(60, base));
    EXPECT_EQ(kind(), "call");
    std::set<std::string> distinct(log.begin(), log.end());
    EXPECT_EQ(distinct.size(), log.size());
    EXPECT_EQ(log, std::vector<std::string>{"ready "});
}

// The day through the real tick: the running calendar, the call monitor's call, the input
// idle time and the settings, as the program has them.
TEST(MomentsTickTest, ADayThroughTheTickAnnouncesEachMomentOnceAndInOrder) {
    pelko::testing::ScopedEnv zone{"TZ", "Europe/London"};
    const Date day = at(3, 28, 8, 0);
    platform::ManualRunLoop loop{day};
    // The program-wide objects are installed before the engine runs, since its tick is handed no
    // scene and must find its inputs itself. They are all locals here, hence the resets at the
    // end.
    platform::RunLoop::setMain(&loop);
    auto defaults = platform::Defaults::inMemory();
    Settings settings(*defaults);
    Settings::setShared(&settings);
    platform::MemoryInputIdle idle(loop);
    platform::InputIdle::setShared(&idle);
    platform::MemoryEventStore store;
    // Set before the calendar is built, so that check() is allowed to read the events.
    store.access = platform::CalendarAccess::fullAccess;
    auto event = [](std::string id, Date start, Date end, std::optional<std::string> url,
                    std::optional<std::string> where) {
        platform::CalendarEvent e;
        e.identifier = id;
        e.title = id;
        e.start = start;
        e.end = end;
        e.url = std::move(url);
        e.location = std::move(where);
        return e;
    };
    store.items = {event("standup", at(3, 28, 10, 0), at(3, 28, 10, 30), "https://us02web.zoom.us/j/42", {}),
                   event("dinner", at(3, 28, 19, 30), at(3, 28, 21, 30), {}, "Luigi's, 3 Harbour Road, Howth")};
    CalendarReminders calendar(loop, store, settings);
    CalendarReminders::setLive(&calendar);
    // Fills the agenda before the engine starts, so its first tick already knows the day's events.
    calendar.check();

    Moments engine(loop);
    std::vector<std::string> log;
    int paused = 0;
    std::optional<Moments::Scene::Call> call;
    engine.onAnnounce = [&](const Moments::Announcement& a) { log.push_back(a.describe()); };
    // The lambda refers to the local variable, so setting or resetting call below is how the test
    // starts and ends a call.
    engine.currentCall = [&] { return call; };
    engine.pauseMusic = [&] { ++paused; };
    engine.setRunning(true);

    // Someone at the keyboard every minute, all day.
    auto toward = [&](Date until) {
        while (loop.now() < until) {
            loop.advance(60);
            idle.event();
        }
    };
    toward(at(3, 28, 9, 56));
    // The calendar's own item id already contains the start time, which makes this key longer than
    // the "ready|call" of the hand-built items.
    EXPECT_EQ(engine.current.get()->key(), "ready|standup|" + CalendarReminders::keyTime(at(3, 28, 10, 0)));
    call = Moments::Scene::Call{"us.zoom.Zoom", loop.now()};
    // Stops ten minutes before the end of the event, ahead of the five-minute nudge, which is why
    // the log below has none.
    toward(at(3, 28, 10, 20));
    EXPECT_TRUE(engine.current.get()->as<Moments::Moment::OnCall>());
    call.reset();
    toward(at(3, 28, 10, 22));
    EXPECT_TRUE(engine.current.get()->as<Moments::Moment::FollowUp>());
    // Dinner is 20 minutes away at this point.
    toward(at(3, 28, 19, 10));
    EXPECT_TRUE(engine.current.get()->as<Moments::Moment::Leave>());
    // The pause is due at 19:15 and is checked at 22:40. It must have happened once and cleared
    // its own time, or later ticks would pause the music again.
    engine.musicStops = loop.now() + 300;
    toward(at(3, 28, 22, 40));
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(engine.musicStops.get(), std::nullopt);
    EXPECT_TRUE(engine.current.get()->as<Moments::Moment::WindDown>());
    // The difference of two dates is elapsed time: 22:40 to 07:25 is 7 h 45 min here, 27900 s, not
    // the 8 h 45 min the clock faces suggest. No input is reported, so the greeting waits for the
    // next step.
    loop.advance(at(3, 29, 7, 25) - loop.now());  // nobody there overnight, over the clock change
    toward(at(3, 29, 7, 30));
    EXPECT_TRUE(engine.current.get()->as<Moments::Moment::Morning>());
    // The two mornings belong to different days and so have different keys; the others appear once
    // although the tick ran through the whole day.
    EXPECT_EQ(log, (std::vector<std::string>{"morning", "ready standup", "follow standup", "leave dinner", "night",
                                             "morning"}));

    // Stopping also clears the current moment. It comes before the shared objects are taken away,
    // while the engine's inputs still exist.
    engine.setRunning(false);
    EXPECT_EQ(engine.current.get(), std::nullopt);
    EXPECT_FALSE(engine.isRunning());
    CalendarReminders::setLive(nullptr);
    platform::InputIdle::setShared(nullptr);
    Settings::setShared(nullptr);
    platform::RunLoop::setMain(nullptr);
}

}  // namespace
}  // namespace pelko
