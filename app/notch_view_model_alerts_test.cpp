// Alerts: the show policy, ringing and dismissal, and every event-to-alert handler.
#include <algorithm>
#include <fstream>

#include "app/notch_view_model_test_support.h"
#include "platform/colour_sampler.h"
#include "platform/locale_text.h"
#include "platform/screen_capture.h"
#include "platform/text_recognizer.h"

using namespace pelko;
using namespace pelko::testing;
using Page = NotchViewModel::Page;

namespace {
// Without a time, dismissAfter stays empty and show decides how long the alert lasts: a plain one
// stays up, a ringing one goes after two minutes.
NotchAlert alertWith(std::string title, bool ringing = false, std::optional<double> after = std::nullopt,
                     bool silent = false) {
    NotchAlert a;
    a.title = std::move(title);
    a.ringing = ringing;
    a.dismissAfter = after;
    a.silent = silent;
    return a;
}

// Counts over everything played since the player was made, so an expected number is a running
// total and not the count since the last step.
long chimes(const platform::MemorySoundPlayer& p, const std::string& name) {
    return std::count(p.played.begin(), p.played.end(), name);
}

CalendarReminders::AgendaItem event(std::string id, std::string title, Date start, Date end) {
    return agendaItem(std::move(id), std::move(title), start, end);
}
}  // namespace

// MARK: show policy

TEST_F(ViewModelTest, ASecondAlertReplacesTheFirstWhosePendingDismissalLeavesItAlone) {
    // The first alert is due to go at 5 s. The second is shown at 3 s with 4 s of its own, so it
    // is due at 7 s. The check at 5.5 s fails if the first one's pending dismissal still acts on
    // whatever is showing.
    vm->show(alertWith("first", false, 5));
    EXPECT_EQ(chimes(sounds, "Ping"), 1);
    loop.advance(3);
    vm->show(alertWith("second", false, 4));
    loop.advance(2.5);  // the first one's 5 s have passed
    EXPECT_EQ(shown().title, "second");
    loop.advance(1.6);
    // With no alert up, shown() reports the symbol "(none)", so the look can be compared without
    // testing the pointer first. By now 7.1 s have passed, just beyond the second alert's end.
    EXPECT_EQ(shown().symbol, "(none)");
}

TEST_F(ViewModelTest, AnAlertWithoutATimeStaysUntilDismissed) {
    vm->show(alertWith("stays", false, std::nullopt, true));
    EXPECT_TRUE(sounds.played.empty());  // silent
    // An hour of loop time shows that a plain alert is given no default end.
    loop.advance(3600);
    EXPECT_EQ(shown().title, "stays");
    vm->dismissAlert();
    EXPECT_FALSE(vm->alert.get());
}

// The sound and the alert end separately. The count is 38 at 61 s and still 38 at 120.1 s, so the
// ring stops after its minute while the alert stays up to be answered. The last two checks sit on
// either side of two minutes: 61 + 58.9 = 119.9 s is still showing, 0.2 s later it is gone.
TEST_F(ViewModelTest, RingingAlertRingsSixtySecondsAndGoesAfterTwoMinutes) {
    vm->show(alertWith("ring", true, std::nullopt, true));  // silent does not silence a ring
    EXPECT_EQ(chimes(sounds, "Glass"), 1);
    loop.advance(61);
    EXPECT_EQ(chimes(sounds, "Glass"), 38);
    EXPECT_EQ(shown().title, "ring");
    loop.advance(58.9);
    EXPECT_TRUE(vm->alert.get());
    loop.advance(0.2);
    EXPECT_FALSE(vm->alert.get());
    EXPECT_EQ(chimes(sounds, "Glass"), 38);
}

TEST_F(ViewModelTest, RingingWithItsOwnTimeAndRingsAcrossReplacements) {
    // A ringing alert with its own 10 s goes by that time and not by the two minutes, and the ring
    // ends with it although its minute has about 50 s left.
    vm->show(alertWith("ring", true, 10));
    loop.advance(10.1);
    EXPECT_FALSE(vm->alert.get());
    EXPECT_FALSE(vm->sound.isRinging());  // dismissing stops the ring

    vm->show(alertWith("ring", true));
    loop.advance(5);
    vm->show(alertWith("plain", false, 30));  // does not stop the ring
    EXPECT_TRUE(vm->sound.isRinging());
    // The first ring began 25 s ago and would stop in 35 s. A new ringing alert counts a full 60 s
    // from now, so the stop time has to move rather than be kept.
    loop.advance(20);
    vm->show(alertWith("ring again", true));  // restarts the minute
    EXPECT_EQ(vm->sound.stopAt(), loop.now() + 60);
    vm->dismissAlert();
    EXPECT_FALSE(vm->sound.isRinging());
}

// MARK: clock, calendar, moments, focus, AI

TEST_F(ViewModelTest, TimerFinishedRingsAndCanRepeat) {
    // Starts the list that notes are written to, so the finished timer has somewhere to leave its
    // note as well as showing an alert.
    addOns().whereWasI.leave(kNoon - 600);
    vm->timerFinished(ClockState::ClockTimer{300, {}, {}, {}});
    EXPECT_EQ(shown(), (AlertLook{"timer", "Timer Done", "5:00 timer", {"Repeat", "Stop*"}, true, false, {}}));
    EXPECT_EQ(vm->alert.get()->tint, colors::orange);
    ASSERT_EQ(addOns().whereWasI.happened().size(), 1u);
    EXPECT_EQ(addOns().whereWasI.happened()[0].title, "Timer");
    EXPECT_EQ(addOns().whereWasI.happened()[0].detail, "5:00, rang");
    // Repeat takes its length from the timer that was passed in, so the new one runs for the same
    // 300 s.
    press("Repeat");
    EXPECT_FALSE(vm->alert.get());
    ASSERT_TRUE(vm->clock.timer.get());
    EXPECT_EQ(vm->clock.timer.get()->duration, 300);

    vm->show(alertWith("alarm", true));
    // 3700 s is one hour, one minute and 40 s, so the hours appear and the minutes are padded to
    // two digits. A label takes the place of "Timer Done" as the title.
    vm->timerFinished(ClockState::ClockTimer{3700, {}, {}, std::string("Tea")});
    EXPECT_EQ(shown().title, "Tea");  // replaces even a ringing alert
    EXPECT_EQ(shown().subtitle, "1:01:40 timer");
}

TEST_F(ViewModelTest, AlarmSnoozes) {
    ClockState::Alarm alarm;
    alarm.id = 42;
    alarm.hour = 7;
    alarm.minute = 5;
    vm->alarmRinging(alarm);
    // The subtitle is compared with the alarm's own timeText, so the test does not depend on how
    // the clock time is written.
    EXPECT_EQ(shown(), (AlertLook{"alarm.fill", "Alarm", alarm.timeText(), {"Snooze", "Stop*"}, true, false, {}}));
    press("Snooze");
    EXPECT_FALSE(vm->alert.get());
}

TEST_F(ViewModelTest, MeetingSoonButtons) {
    // The time left is given in whole minutes and does not go below 1, so a start 20 s away reads
    // as "In 1 min".
    CalendarReminders::Reminder withLink{"Design review", kNoon + 20, colors::blue, "https://meet.example.com/x", "e1"};
    vm->meetingSoon(withLink);
    auto at = NotchViewModel::timeOfDay(kNoon + 20);
    EXPECT_EQ(shown(),
              (AlertLook{"video.fill", "Design review", "In 1 min · " + at, {"Join*", "Dismiss"}, false, false, 90}));
    EXPECT_EQ(vm->alert.get()->tint, colors::blue);
    // AlertLook writes this button as "Join*", but press takes the bare title.
    press("Join");
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://meet.example.com/x"});

    // With the moments add-on on, the second button changes from Dismiss to Get Ready, which asks
    // for the mirror and then opens the moments page.
    settings().addOns = std::set<AddOn>{AddOn::moments};
    std::vector<Page> pagesShown;
    vm->showPage = [&](Page p) { pagesShown.push_back(p); };
    vm->meetingSoon(withLink);
    EXPECT_EQ(shown().buttons, (std::vector<std::string>{"Join*", "Get Ready"}));
    press("Get Ready");
    EXPECT_TRUE(addOns().moments.wantsMirror.get());
    EXPECT_EQ(pagesShown, std::vector<Page>{Page::moments});

    // A start ten minutes in the past also gives "In 1 min". Without a link the first button is
    // Open, which hands the event's id to the shared store instead of opening an address in the
    // workspace.
    CalendarReminders::Reminder late{"Late", kNoon - 600, colors::red, std::nullopt, "e2"};
    platform::MemoryEventStore store;
    // The shared store is a plain pointer to a local, so it is set back to null before the test
    // ends. Otherwise later code would reach a destroyed object.
    platform::EventStore::setShared(&store);
    vm->meetingSoon(late);
    EXPECT_EQ(shown(), (AlertLook{"calendar",
                                  "Late",
                                  "In 1 min · " + NotchViewModel::timeOfDay(kNoon - 600),
                                  {"Open", "Dismiss"},
                                  false,
                                  false,
                                  90}));
    press("Open");
    EXPECT_EQ(store.opened, std::vector<std::string>{"e2"});
    platform::EventStore::setShared(nullptr);

    // 329 s is 5.48 minutes and reads as 5, so the minutes are not rounded up. Only the nine
    // characters of "In 5 min " are compared, which leaves the clock time out.
    vm->meetingSoon({"Later", kNoon + 5 * 60 + 29, colors::red, std::nullopt, "e3"});
    EXPECT_EQ(shown().subtitle.substr(0, 9), "In 5 min ");
}

struct MomentCase {
    const char* name;
    // A function rather than a value, so each announcement is built inside the test that uses it.
    std::function<Moments::Announcement()> make;
    AlertLook expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of a dump of the
// struct's bytes.
void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.name;
}

class MomentAlerts : public ViewModelTest, public ::testing::WithParamInterface<MomentCase> {};

TEST_P(MomentAlerts, EachAnnouncementHasItsAlert) {
    auto& c = GetParam();
    // Calls the handler directly, so a case covers the turning of an announcement into an alert
    // and not the moment at which it would be made.
    vm->announce(c.make());
    EXPECT_EQ(shown(), c.expected) << c.name;
}

// The tests are named by index because GoogleTest allows only letters, digits and underscores
// there, and the case names hold spaces and commas.
INSTANTIATE_TEST_SUITE_P(
    Cases, MomentAlerts,
    ::testing::Values(
        MomentCase{
            "nearly over",
            [] {
                // 270 s is 4.5 minutes and reads as 5. With no next event, the subtitle falls back
                // to the time this one ends.
                return Moments::Announcement{
                    Moments::Announcement::NearlyOver{event("a", "Sync", kNoon - 1800, kNoon + 270), {}}};
            },
            {"hourglass", "5 min left", "Due to end at " + NotchViewModel::timeOfDay(kNoon + 270), {}, false, true, 7}},
        MomentCase{"nearly over, ended already, with a next event",
                   [] {
                       // The event ended 30 s ago, yet the title still says 1 min because the
                       // count does not drop below one. A next event takes over the subtitle from
                       // the end time.
                       return Moments::Announcement{Moments::Announcement::NearlyOver{
                           event("a", "Sync", kNoon - 1800, kNoon - 30), event("b", "Next", kNoon + 600, kNoon + 900)}};
                   },
                   {"hourglass",
                    "1 min left",
                    "Something else at " + NotchViewModel::timeOfDay(kNoon + 600),
                    {},
                    false,
                    true,
                    7}},
        MomentCase{
            "follow up",
            [] { return Moments::Announcement{Moments::Announcement::FollowUp{std::nullopt}}; },
            {"text.badge.checkmark", "Anything to follow up?", "From your call", {"Add*", "Not Now"}, false, true, 20}},
        MomentCase{"follow up with a title",
                   [] { return Moments::Announcement{Moments::Announcement::FollowUp{std::string("Budget")}}; },
                   {"text.badge.checkmark", "Anything to follow up?", "Budget", {"Add*", "Not Now"}, false, true, 20}},
        MomentCase{"leave",
                   [] {
                       auto e = event("l", "Dentist", kNoon + 2400, kNoon + 4200);
                       // Only the part before the first comma reaches the alert: "12 High Street,
                       // Dublin" becomes "12 High Street".
                       e.location = "12 High Street, Dublin";
                       return Moments::Announcement{Moments::Announcement::Leave{e}};
                   },
                   {"figure.walk",
                    "Dentist",
                    NotchViewModel::timeOfDay(kNoon + 2400) + " at 12 High Street",
                    {"See More*", "Not Now"},
                    false,
                    false,
                    40}},
        MomentCase{"wind down",
                   [] { return Moments::Announcement{Moments::Announcement::WindDown{}}; },
                   {"moon.stars.fill",
                    "Winding down?",
                    "See what's first tomorrow",
                    {"Have a Look*", "Not Now"},
                    false,
                    true,
                    20}},
        MomentCase{
            "morning, nothing known",
            [] { return Moments::Announcement{Moments::Announcement::Morning{}}; },
            {"sun.horizon.fill", "Good morning", "Here's your day", {"See Today*", "Not Now"}, false, true, 25}}),
    [](const auto& info) { return std::to_string(info.index); });

// A moment that arrives at a bad time is dropped and not queued: once "busy" is dismissed, nothing
// follows it. The lock blocks it in the same way even with no alert showing.
TEST_F(ViewModelTest, MomentsAreDroppedWhileAnAlertShowsOrLocked) {
    Moments::Announcement windDown{Moments::Announcement::WindDown{}};
    vm->show(alertWith("busy"));
    vm->announce(windDown);
    EXPECT_EQ(shown().title, "busy");
    vm->dismissAlert();
    vm->isLocked = true;
    vm->announce(windDown);
    EXPECT_FALSE(vm->alert.get());
    vm->isLocked = false;
    vm->announce(windDown);
    // announce was called directly, so the current moment is put in place by hand. Not Now must
    // clear it as well as take the alert down.
    addOns().moments.current = Moments::Moment{Moments::Moment::WindDown{}};
    press("Not Now");
    EXPECT_FALSE(addOns().moments.current.get());  // finished
    EXPECT_FALSE(vm->alert.get());
}

// While calendar reminders are on, the calendar announces the same meeting itself, so the ready
// moment stays quiet to avoid a second alert. With them off it gives the usual meeting alert, 300
// s being 5 min.
TEST_F(ViewModelTest, ReadyMomentShowsTheMeetingAlertUnlessTheCalendarDoes) {
    auto item = event("r", "Interview", kNoon + 300, kNoon + 3600);
    item.joinURL = "https://meet.example.com/r";
    vm->announce({Moments::Announcement::Ready{item}});
    EXPECT_FALSE(vm->alert.get());
    settings().calendarReminders = false;
    settings().addOns = std::set<AddOn>{AddOn::moments};
    vm->announce({Moments::Announcement::Ready{item}});
    EXPECT_EQ(shown(), (AlertLook{"video.fill",
                                  "Interview",
                                  "In 5 min · " + NotchViewModel::timeOfDay(kNoon + 300),
                                  {"Join*", "Get Ready"},
                                  false,
                                  false,
                                  90}));
}

TEST_F(ViewModelTest, MorningSubtitleTakesTheFirstTimedEventOfTodayElseTheWeather) {
    settings().addOns = std::set<AddOn>{AddOn::weather};
    Weather::Place oslo{"Oslo", 59.91, 10.75, "Europe/Oslo"};
    // With no events yet, the weather fills the subtitle. It stays in place for the second half,
    // which shows that an event wins over it.
    addOns().weather.showDemo({{oslo, {21.5, "sun.max.fill", "Clear", 23, 12, {}}}});
    Moments::Announcement morning{Moments::Announcement::Morning{}};
    vm->announce(morning);
    EXPECT_EQ(shown().subtitle, "Clear, " + Weather::temperature(21.5));
    vm->dismissAlert();

    // The all-day event starts before Lunch, at 60 s against 1800 s, so it would be picked if
    // all-day events counted. The past one ended exactly at noon and is passed over too.
    auto allDay = event("d", "Holiday", kNoon + 60, kNoon + 86400);
    allDay.isAllDay = true;
    vm->calendar.showDemo({event("p", "Past", kNoon - 600, kNoon), allDay,
                           event("t", "Lunch", kNoon + 1800, kNoon + 3600),
                           event("m", "Tomorrow", kNoon + 86400, kNoon + 90000)});
    vm->announce(morning);
    EXPECT_EQ(shown().subtitle, "Lunch at " + NotchViewModel::timeOfDay(kNoon + 1800));
}

TEST_F(ViewModelTest, FocusPhases) {
    // A ten second work phase is run to its end first, which is what makes the alert say "1 done
    // today".
    addOns().focus.start(FocusTimer::Phase::work, 10);
    loop.advance(10);
    vm->focusFinished(FocusTimer::Phase::work);
    EXPECT_EQ(shown(),
              (AlertLook{"target", "Time for a break", "1 done today", {"Start Break*", "Later"}, false, false, 60}));
    // The button starts the rest phase at once, with its full five minutes on the clock.
    press("Start Break");
    EXPECT_EQ(addOns().focus.phase.get(), FocusTimer::Phase::rest);
    EXPECT_TRUE(addOns().focus.isRunning());
    EXPECT_EQ(addOns().focus.remaining(loop.now()), 5 * 60);

    vm->focusFinished(FocusTimer::Phase::rest);
    EXPECT_EQ(shown(),
              (AlertLook{
                  "cup.and.saucer.fill", "Break's over", "Ready when you are", {"Focus*", "Later"}, false, false, 60}));
    EXPECT_EQ(vm->alert.get()->tint, colors::green);
}

// The note is written before any of the checks that can hold the alert back. Five calls are made
// and one alert appears, but the list ends up with five notes.
TEST_F(ViewModelTest, AgentFinishedAlwaysNotesButAlertsOnlyWhenFree) {
    addOns().whereWasI.leave(kNoon - 60);
    AIWork::Work work{AIWork::Tool::claude, kNoon - 600, "pelko", "s1"};
    vm->agentFinished(work);  // no agent extra
    EXPECT_FALSE(vm->alert.get());
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::agent};
    // Being open and being locked are tried one at a time, so each is shown to hold the alert back
    // by itself.
    vm->isOpen = true;
    vm->agentFinished(work);
    vm->isOpen = false;
    vm->isLocked = true;
    vm->agentFinished(work);
    vm->isLocked = false;
    EXPECT_FALSE(vm->alert.get());
    vm->agentFinished(work);
    EXPECT_EQ(shown(), (AlertLook{"sparkle", "Claude Code has finished", "pelko", {}, false, true, 5}));
    EXPECT_EQ(vm->alert.get()->tint, AIWork::tint(AIWork::Tool::claude));
    vm->agentFinished({AIWork::Tool::codex, kNoon, "other", "s2"});  // an alert shows
    EXPECT_EQ(shown().title, "Claude Code has finished");
    ASSERT_EQ(addOns().whereWasI.happened().size(), 5u);
    // The newest note comes first, so the last call is at index 0 although its alert was not
    // shown.
    EXPECT_EQ(addOns().whereWasI.happened()[0].title, "Codex finished");
    EXPECT_EQ(addOns().whereWasI.happened()[0].symbol, "chevron.left.forwardslash.chevron.right");
}

// MARK: files, devices and places

TEST_F(ViewModelTest, DeviceLowUnlessAnAlertShows) {
    // A low device gives way to an alert that is already up: the mouse's warning does not replace
    // the keyboard's.
    vm->deviceLow({"Keyboard", 12, "keyboard"});
    EXPECT_EQ(shown(), (AlertLook{"keyboard", "Keyboard", "12% left. Charge it soon.", {}, false, true, 6}));
    vm->deviceLow({"Mouse", 9, "computermouse"});
    EXPECT_EQ(shown().title, "Keyboard");
}

TEST_F(ViewModelTest, DownloadsFinished) {
    TempDir dir;
    auto file = dir / "report.pdf";
    std::ofstream(file) << std::string(2500, 'x');
    auto folder = dir / "photos";
    std::filesystem::create_directory(folder);
    addOns().whereWasI.leave(kNoon - 60);

    // Several files share one alert that counts them, but each file gets its own note. The newest
    // is first, so report.pdf, handled before the folder, is at index 1.
    vm->downloadsFinished({file, folder});
    EXPECT_EQ(shown(), (AlertLook{"arrow.down.circle.fill", "2 downloads", "Downloaded", {"Show*"}, false, true, 6}));
    EXPECT_EQ(addOns().whereWasI.happened().size(), 2u);
    EXPECT_EQ(addOns().whereWasI.happened()[1].title, "report.pdf");
    EXPECT_EQ(addOns().whereWasI.happened()[1].detail, "Downloaded. Click to show");
    press("Show");
    // Both paths go to the workspace in a single reveal, not one after the other.
    EXPECT_EQ(workspace.revealed, (std::vector<std::vector<std::filesystem::path>>{{file, folder}}));
    EXPECT_FALSE(vm->alert.get());

    // A single file is named in the title and has its size in the subtitle, where 2500 bytes reads
    // as 3 KB. A folder gets no size.
    vm->downloadsFinished({file});
    EXPECT_EQ(shown().subtitle, "Downloaded · 3 KB");
    vm->dismissAlert();
    vm->downloadsFinished({folder});
    EXPECT_EQ(shown().title, "photos");
    EXPECT_EQ(shown().subtitle, "Downloaded");
    vm->dismissAlert();
    vm->downloadsFinished({dir / "gone.zip"});
    EXPECT_EQ(shown().subtitle, "Downloaded · ");
    vm->dismissAlert();

    // The lock holds back the alert but not the note. The list grows by 2, 1, 1, 1 and 1 to 6, and
    // an empty download list adds nothing.
    vm->isLocked = true;
    vm->downloadsFinished({file});
    EXPECT_FALSE(vm->alert.get());
    EXPECT_EQ(addOns().whereWasI.happened().size(), 6u);  // notes need only a list
    vm->downloadsFinished({});
    EXPECT_EQ(addOns().whereWasI.happened().size(), 6u);
}

TEST_F(ViewModelTest, HeadphonesWentPlayAloudResumesOnlyWhenPaused) {
    int unmuted = 0;
    // Music is playing already, so Play Aloud must not act as a play and pause switch here, or it
    // would stop the song.
    playSong("One");
    vm->headphonesWent("Buds", [&] { ++unmuted; });
    EXPECT_EQ(shown(),
              (AlertLook{"speaker.slash.fill", "Buds", "Gone, so paused", {"Play Aloud", "OK*"}, false, true, 20}));
    press("Play Aloud");
    EXPECT_EQ(unmuted, 1);
    EXPECT_TRUE(vm->nowPlaying.isPlaying.get());  // playing already: only unmuted

    // Now paused, the same button both calls the unmute callback and starts playback again.
    vm->nowPlaying.isPlaying = false;
    vm->headphonesWent("Buds", [&] { ++unmuted; });
    press("Play Aloud");
    EXPECT_EQ(unmuted, 2);
    EXPECT_TRUE(vm->nowPlaying.isPlaying.get());
}

TEST_F(ViewModelTest, MicrophoneKept) {
    int switched = 0;
    // While locked the alert is dropped, and it does not appear later by itself: the handler has
    // to be called again after unlocking.
    vm->isLocked = true;
    vm->microphoneKept("MacBook Microphone", [&] { ++switched; });
    EXPECT_FALSE(vm->alert.get());
    vm->isLocked = false;
    vm->microphoneKept("MacBook Microphone", [&] { ++switched; });
    EXPECT_EQ(shown(), (AlertLook{"mic.fill",
                                  "Using MacBook Microphone",
                                  "So your headphones keep sounding clear",
                                  {"Use Headphones", "OK*"},
                                  false,
                                  true,
                                  8}));
    // The switch back happens only through the callback given with the alert, which runs once for
    // one press.
    press("Use Headphones");
    EXPECT_EQ(switched, 1);
}

TEST_F(ViewModelTest, DriveArrived) {
    std::vector<Page> pagesShown;
    vm->showPage = [&](Page p) { pagesShown.push_back(p); };
    // Sizes are decimal: 12,400,000,000 bytes is 12.4 GB. A drive whose free space is unknown says
    // "Connected" instead.
    Drives::Drive drive{"/media/u/STICK", "STICK", 12'400'000'000, std::nullopt, false};
    vm->driveArrived(drive);
    EXPECT_EQ(shown(), (AlertLook{"externaldrive.fill", "STICK", "12.4 GB free", {"Open", "Eject*"}, false, true, 6}));
    // Ejecting at once, before the loop turns: the eject itself runs on a thread of its own
    // and may already have come back by the loop's next turn.
    auto eject = std::find_if(vm->alert.get()->actions.begin(), vm->alert.get()->actions.end(),
                              [](const auto& a) { return a.title == "Eject"; });
    ASSERT_NE(eject, vm->alert.get()->actions.end());
    // Copied out of the alert, so the function stays alive even if running it takes down the alert
    // that holds it.
    auto run = eject->run;
    run();
    // The state must read as ejecting as soon as the button returns, before the loop has turned,
    // so that the drives page has something to show.
    EXPECT_EQ(addOns().drives.state->at("/media/u/STICK"), Drives::State{Drives::Ejecting{}});
    loop.runUntilIdle();
    EXPECT_EQ(pagesShown, std::vector<Page>{Page::drives});

    vm->driveArrived({"/media/u/DISK", "DISK", std::nullopt, std::nullopt, false});
    EXPECT_EQ(shown().subtitle, "Connected");
    press("Open");
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"/media/u/DISK"});
    // A newly arrived drive does not push out an alert that is already up.
    vm->show(alertWith("busy"));
    vm->driveArrived(drive);
    EXPECT_EQ(shown().title, "busy");
}

TEST_F(ViewModelTest, TaskFinishedByKind) {
    TempDir dir;
    // The file has to exist on disk, because Show is offered only for a file that can still be
    // found.
    auto file = dir / "Backup.dmg";
    std::ofstream(file) << "x";
    struct Case {
        LongTasks::Kind kind;
        const char* symbol;
        const char* title;
    } cases[] = {{LongTasks::Kind::copy, "doc.on.doc.fill", "Finished copying"},
                 {LongTasks::Kind::airDrop, "airplayaudio", "AirDrop received"},
                 {LongTasks::Kind::upload, "icloud.and.arrow.up.fill", "Finished uploading"},
                 {LongTasks::Kind::download, "arrow.down.circle.fill", "Finished downloading"},
                 {LongTasks::Kind::unzip, "doc.zipper", "Finished unzipping"},
                 {LongTasks::Kind::other, "checkmark.circle.fill", "Finished"}};
    for (auto& c : cases) {
        // Nothing is dismissed between the cases, so each pass also shows that a finished task
        // replaces the alert before it.
        vm->taskFinished({c.kind, file, 30});
        EXPECT_EQ(shown(), (AlertLook{c.symbol, c.title, "Backup.dmg", {"Show*"}, false, false, 10}));
    }
    // With no file, the subtitle is the time taken: 40 s reads as 1 min. There is nothing to
    // reveal, so there is no button.
    vm->taskFinished({LongTasks::Kind::copy, std::nullopt, 40});
    EXPECT_EQ(shown().subtitle, "Took 1 min");
    EXPECT_TRUE(shown().buttons.empty());
    // A file that has since moved is still named, but Show is left out.
    vm->taskFinished({LongTasks::Kind::copy, dir / "moved-away.bin", 40});
    EXPECT_EQ(shown().subtitle, "moved-away.bin");
    EXPECT_TRUE(shown().buttons.empty());
}

TEST_F(ViewModelTest, ScreenshotCarriesThePictureAndReplacesAlerts) {
    auto picture = std::make_shared<platform::Picture>(platform::Picture{2, 1, {0xFF000000u, 0xFFFFFFFFu}});
    // The loader knows one file name only, so any other path behaves like a picture that cannot be
    // read. It holds a local by reference and is therefore cleared at the end of the test.
    platform::setPictureLoader([&](const std::filesystem::path& p) -> std::shared_ptr<const platform::Picture> {
        return p.filename() == "shot.png" ? picture : nullptr;
    });
    platform::MemoryTextRecognizer recognizer({"Total 42"});
    platform::TextRecognizer::setShared(&recognizer);

    vm->show(alertWith("busy"));
    vm->screenshotTaken("/home/u/Desktop/shot.png");
    EXPECT_EQ(
        shown(),
        (AlertLook{"camera.viewfinder", "Screenshot", "Drag it anywhere", {"Copy*", "Copy Text"}, false, true, 8}));
    EXPECT_EQ(vm->alert.get()->image, picture);
    EXPECT_EQ(vm->alert.get()->imageURL, std::filesystem::path("/home/u/Desktop/shot.png"));
    press("Copy");
    EXPECT_EQ(pasteboard.picture, picture);

    vm->screenshotTaken("/home/u/Desktop/broken.png");
    EXPECT_EQ(vm->alert.get()->image, nullptr);
    // Counting the changes catches a write of any kind, which comparing the old picture with the
    // new one might miss.
    int before = pasteboard.changes;
    press("Copy");  // nothing to copy, still dismisses
    EXPECT_EQ(pasteboard.changes, before);
    EXPECT_FALSE(vm->alert.get());

    vm->screenshotTaken("/home/u/Desktop/shot.png");
    press("Copy Text");  // read on a worker, then put on the pasteboard
    // The worker finishes in its own time, so the loop is turned in short waits until the text
    // arrives. The limit of 100 turns makes a lost result fail the test instead of hanging it.
    for (int i = 0; i < 100 && pasteboard.string != "Total 42"; ++i) loop.waitForFiles(0.05);
    EXPECT_EQ(pasteboard.string, "Total 42");
    EXPECT_EQ(recognizer.pictures.load(), 1);

    vm->isLocked = true;
    vm->screenshotTaken("/home/u/Desktop/shot.png");
    EXPECT_FALSE(vm->alert.get());
    platform::TextRecognizer::setShared(nullptr);
    platform::setPictureLoader(nullptr);
}

// The city is the last part of the zone's name with underscores turned into spaces, so the middle
// part of the Buenos Aires zone is skipped. The hours hold for a date when London is at UTC+0:
// Kolkata at +5:30 is then 5.5 ahead. Only a difference of exactly 1 takes the singular, and equal
// zones use the "behind" wording.
TEST_F(ViewModelTest, TravelTexts) {
    struct Case {
        const char* here;
        const char* home;
        const char* title;
        const char* line;
    } cases[] = {{"Asia/Kolkata", "Europe/London", "Welcome to Kolkata", "5.5 hours ahead of home"},
                 {"Europe/London", "Europe/Paris", "Welcome to London", "1 hour behind home"},
                 {"Europe/Oslo", "Europe/Paris", "Welcome to Oslo", "0 hours behind home"},
                 {"America/Argentina/Buenos_Aires", "Europe/London", "Welcome to Buenos Aires", "3 hours behind home"},
                 {"America/New_York", "Asia/Tokyo", "Welcome to New York", "14 hours behind home"}};
    for (auto& c : cases) {
        vm->travelled(*ClockState::TimeZone::named(c.here), *ClockState::TimeZone::named(c.home));
        EXPECT_EQ(shown(), (AlertLook{"airplane", c.title, c.line, {"Show*", "OK"}, false, true, 20})) << c.here;
    }
    std::vector<Page> pagesShown;
    vm->showPage = [&](Page p) { pagesShown.push_back(p); };
    // The last case's alert is still up, so this presses its button, which picks the world tab
    // before opening the clock page.
    press("Show");
    EXPECT_EQ(vm->clock.tab.get(), ClockState::Tab::world);
    EXPECT_EQ(pagesShown, std::vector<Page>{Page::clock});
}

TEST_F(ViewModelTest, PickColourClosesTheNotchAndShowsTheHex) {
    platform::MemoryColourSampler sampler;
    platform::ColourSampler::setShared(&sampler);
    int closes = 0;
    vm->requestClose = [&] { ++closes; };
    vm->pickColour();
    // The notch is asked to close when picking starts, not when it ends, so it is out of the way
    // while a colour is chosen.
    EXPECT_EQ(closes, 1);
    sampler.finish(std::nullopt);  // cancelled
    EXPECT_FALSE(vm->alert.get());
    vm->pickColour();
    // Each channel is scaled to 255 and rounded: 1 gives FF, 0.5 gives 127.5 and so 128, which is
    // 80, and 0 gives 00.
    sampler.finish(Color::sRGB(1, 0.5, 0));
    EXPECT_EQ(shown(), (AlertLook{"eyedropper", "#FF8000", "Copied, ready to paste", {}, false, true, 3}));
    EXPECT_EQ(vm->alert.get()->tint, Color::sRGB(1, 0.5, 0));
    EXPECT_EQ(pasteboard.string, "#FF8000");
    platform::ColourSampler::setShared(nullptr);
}

TEST_F(ViewModelTest, CaptureTextResults) {
    platform::MemoryScreenCaptureAccess access;
    platform::ScreenCaptureAccess::setShared(&access);
    std::optional<TextCapture::Result> next;
    int captures = 0;
    // Answers at once and on the same thread, so the alert is up when captureText returns. next
    // must be set before each call because it is read without a check.
    TextCapture::capturer = [&](std::function<void(TextCapture::Result)> done) {
        ++captures;
        done(*next);
    };
    using K = TextCapture::Result::Kind;
    struct Case {
        TextCapture::Result result;
        AlertLook expected;
    } cases[] = {{{K::copied, 1}, {"text.viewfinder", "1 word copied", "Ready to paste", {}, false, true, 3}},
                 {{K::copied, 12}, {"text.viewfinder", "12 words copied", "Ready to paste", {}, false, true, 3}},
                 {{K::nothing, 0}, {"text.viewfinder", "No text found", "Try a tighter selection", {}, false, true, 3}},
                 {{K::needsPermission, 0},
                  {"hand.raised.fill", "Permission needed", "Allow screen recording", {"Open*"}, false, true, 15}}};
    for (auto& c : cases) {
        next = c.result;
        vm->captureText();
        EXPECT_EQ(shown(), c.expected);
    }
    vm->dismissAlert();
    // Cancelling is the user's own choice, so it brings no alert, unlike finding no text.
    next = TextCapture::Result{K::cancelled, 0};
    vm->captureText();
    EXPECT_FALSE(vm->alert.get());

    // Refused access: the permission alert, without a capture.
    access.allowed = false;
    // Access is missing and asking for it is refused as well. The count is set back to zero so
    // that it covers this part alone.
    access.grants = false;
    captures = 0;
    vm->captureText();
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(shown().title, "Permission needed");
    vm->dismissAlert();
    access.grants = true;  // granted now: nothing further this time
    vm->captureText();
    EXPECT_FALSE(vm->alert.get());
    // The capturer is shared by the whole program and refers to locals here, so it must not
    // outlive the test.
    TextCapture::capturer = nullptr;
    platform::ScreenCaptureAccess::setShared(nullptr);
}

TEST_F(ViewModelTest, ButtonsOfAGoneModelDoOnlyTheirOwnWork) {
    // Makes sure that nothing is running beforehand, so the final check can only be met by the
    // button.
    addOns().focus.stop();
    vm->focusFinished(FocusTimer::Phase::work);
    // The function is copied out before the model goes, as a view still holding the alert might
    // do. Running it must not touch the destroyed model.
    auto startBreak = vm->alert.get()->actions[0].run;
    vm.reset();
    startBreak();  // starting the phase needs no view model
    EXPECT_TRUE(addOns().focus.isRunning());
}
