// The moments page and its cards as the open notch shows them: which card a moment gets, the
// quiet page, what each card's rows say and what its buttons do, and pictures of the cards.
#include "moments/moments_page.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "app/notch_view_model_test_support.h"
#include "app/open_notch_view.h"
#include "moments/mic_check.h"
#include "platform/keys.h"
#include "platform/microphone.h"
#include "platform/reminder_store.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using pelko::testing::agendaItem;
using pelko::testing::kNoon;
using Item = CalendarReminders::AgendaItem;
using Moment = Moments::Moment;

// Used both for the page's frame and for the host's size, so that what is laid out fills exactly
// what the host shows.
const Size kPage{560, 180};

// Runs the page without a window. A test sets a moment with show(), then labels(), shows(),
// press() and click() rebuild the page in the offscreen host and let the loop settle before they
// look or act. What the buttons did is read from the in-memory stores, the workspace and the
// closed counter.
class MomentsPageTest : public pelko::testing::ViewModelTest {
public:
    MomentsPageTest() {
        UErrorCode status = U_ZERO_ERROR;
        locale_ = icu::Locale::getDefault();
        // Times in the labels are compared as text, such as "09:30", so the locale must not depend
        // on the machine. ICU's default belongs to the whole process, hence the saved value that
        // the destructor puts back.
        icu::Locale::setDefault(icu::Locale::getUK(), status);
        platform::ReminderStore::setShared(&reminderStore);
        platform::Microphone::setShared(&microphone);
        settings().addOns = std::set<AddOn>{AddOn::moments, AddOn::weather, AddOn::reminders, AddOn::calendar};
        addOns().moments.isDemo = true;  // the tests set the moment
        // Counts requests to close the notch, so a test can tell that a button asked for it
        // exactly once.
        vm->requestClose = [this] { ++closed; };
    }
    ~MomentsPageTest() override {
        addOns().mic.stop();  // its listening must end before the fixture's microphone does
        // The shared slots point at members of this fixture, so they are cleared in the
        // destructor's body, while those members still exist.
        platform::Microphone::setShared(nullptr);
        platform::ReminderStore::setShared(nullptr);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale_, status);
    }

    // Built afresh on each call from the view model's present state and the loop's clock, so
    // counted times follow loop.now() and not the real time.
    View page() {
        return MomentsPage{momentsContext(*vm)}
            .body(loop.now())
            .frame(kPage.width, kPage.height)
            .foregroundStyle(ui::Color::white)
            .colorScheme(ColorScheme::dark);
    }
    // The loop runs after the update so that work the page sets off when it appears is done before
    // the labels are read. Calling this only for that effect is useful too: it makes the host drop
    // a card that has gone.
    std::vector<std::string> labels() {
        host.update(page(), kPage);
        loop.runUntilIdle();
        return ui::testing::labelsOf(host.accessibilityElements());
    }
    // Compares the whole label, not a part of it. A row whose texts are joined into one element
    // must be given in full, as in "Design review, Starts in 4:00".
    bool shows(const std::string& label) {
        auto all = labels();
        return std::find(all.begin(), all.end(), label) != all.end();
    }
    // Finds the control through its accessibility label, and runs the loop again afterwards so the
    // effects can be checked on the next line. False means that the press did not happen.
    bool press(const std::string& label) {
        host.update(page(), kPage);
        loop.runUntilIdle();
        bool pressed = ui::testing::pressLabelled(host, label);
        loop.runUntilIdle();
        return pressed;
    }
    // Goes through the pointer instead of the accessibility press: down and up at the middle of
    // the first element with that label. The follow-up test uses it to put the keyboard into the
    // text field before type().
    bool click(const std::string& label) {
        host.update(page(), kPage);
        loop.runUntilIdle();
        for (auto& e : host.accessibilityElements())
            if (e.label == label) {
                const Point at{e.frame.midX(), e.frame.midY()};
                host.pointerDown(at);
                host.pointerUp(at);
                loop.runUntilIdle();
                // Leaves at once, as the click may have changed the page whose elements are being
                // walked.
                return true;
            }
        return false;
    }
    // Sends one key press per byte to whatever has the keyboard, so a field must be clicked first.
    // Each byte serves as both key symbol and text, so the text must be plain ASCII.
    void type(const std::string& text) {
        for (char c : text) host.keyDown({uint32_t(c), std::string(1, c), 0});
        loop.runUntilIdle();
    }
    // Sets the moment directly, with std::nullopt for none. The host still holds the old page
    // until the next labels(), shows(), press() or click().
    void show(std::optional<Moment> moment) {
        addOns().moments.current = std::move(moment);
        loop.runUntilIdle();
    }
    // An event with a link to join, which sets it apart from one that only has a place.
    Item call(Date start, Date end) {
        Item i = agendaItem("call", "Design review", start, end);
        i.joinURL = "https://meet.google.com/abc-defg-hij";
        i.color = colors::blue;
        return i;
    }

    platform::MemoryReminderStore reminderStore;
    platform::MemoryMicrophone microphone;
    OffscreenHost host{1, {}, &loop};
    int closed = 0;

private:
    icu::Locale locale_;
};

// Walks through what the quiet page may announce. An all-day event, one already under way and one
// with just a room are passed over; an event with a link or a street address is named.
TEST_F(MomentsPageTest, TheQuietPageAsksForTheCalendarThenSaysWhatComesNext) {
    EXPECT_EQ(labels(), std::vector<std::string>{"Allow"});  // "Moments needs your calendar"
    vm->calendar.requestAccess();
    loop.runUntilIdle();

    // Ten minutes away, but "Room 4" is neither a link nor an address, so there is nothing to get
    // ready for.
    Item room = agendaItem("room", "Stand-up", kNoon + 600, kNoon + 1200);
    room.location = "Room 4";
    Item allDay = agendaItem("holiday", "Holiday", kNoon - 3600, kNoon + 86400, true);
    Item underWay = call(kNoon - 600, kNoon + 600);
    EXPECT_EQ(MomentsPage::quietDetail({allDay, underWay, room}, kNoon),
              "This changes when a call or an outing is coming up, and at the end of the day.");

    Item tomorrow = call(kNoon + 22 * 3600 - 1800, kNoon + 22 * 3600);  // 09:30 tomorrow
    EXPECT_EQ(MomentsPage::quietDetail({allDay, underWay, room, tomorrow}, kNoon),
              "Next up: Design review, tomorrow at 09:30. This changes when it's time to get ready.");
    // Has no link, yet its address makes it count. It is chosen at 13:00 over tomorrow's call,
    // while the stand-up at 12:10 is passed over although it is earlier.
    Item dentist = agendaItem("d", "Dentist", kNoon + 3600, kNoon + 5400);
    dentist.location = "Smile Dental, 14 Main St";
    EXPECT_EQ(MomentsPage::quietDetail({room, dentist, tomorrow}, kNoon),
              "Next up: Dentist, at 13:00. This changes when it's time to get ready.");
}

TEST_F(MomentsPageTest, GetReadyCountsDownChecksTheMicrophoneAndJoins) {
    // Before the start seconds are rounded up, so 0.4 shows as 0:01 and 0:00 never appears. From
    // the start on it counts whole minutes to the nearest, with one as the least: 0 and 89 seconds
    // give 1, 90 seconds give 2.
    struct Case {
        double left;
        const char* text;
        bool started;
    } cases[] = {{90, "Starts in 1:30", false},
                 {0.4, "Starts in 0:01", false},
                 {0, "Started 1 min ago", true},
                 {-89, "Started 1 min ago", true},
                 {-90, "Started 2 min ago", true}};
    for (auto& c : cases)
        EXPECT_EQ(ReadyMoment::countdown(kNoon + c.left, kNoon), std::pair(std::string(c.text), c.started)) << c.left;
    int lit = 0;
    // A level of a third lights three of the nine bars, and a full level reaches the last one,
    // index 8.
    for (int i = 0; i < 9; ++i) lit += ReadyMoment::barLit(i, 1.0 / 3);
    EXPECT_EQ(lit, 3);
    EXPECT_TRUE(ReadyMoment::barLit(8, 1));

    show(Moment{Moment::Ready{call(kNoon + 240, kNoon + 3600)}});
    EXPECT_TRUE(shows("Design review, Starts in 4:00"));
    EXPECT_TRUE(shows("Microphone"));
    EXPECT_TRUE(shows("Speakers"));  // the default output, with no battery
    ASSERT_TRUE(press("Test"));
    EXPECT_EQ(addOns().mic.status.get(), MicCheck::Status::listening);
    EXPECT_TRUE(shows("Say hello\u2026"));
    EXPECT_FALSE(shows("Test"));
    // Sound at a steady 0.3 is enough for the check to move from listening to "All good".
    std::vector<float> loud(4800, 0.3f);
    microphone.play(loud.data(), loud.size());
    loop.advance(0.1);
    EXPECT_TRUE(shows("All good"));

    // One press does three things, checked below: it stops the microphone check, opens the event's
    // link and asks for the notch to close.
    ASSERT_TRUE(press("Join"));
    EXPECT_EQ(addOns().mic.status.get(), MicCheck::Status::off);  // stopped before the link opens
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://meet.google.com/abc-defg-hij"});
    EXPECT_EQ(closed, 1);
}

TEST_F(MomentsPageTest, TheMirrorIsAskedForAndLetGoWithTheCard) {
    // A ready-made picture of 8 by 8 pixels, hence the 64 values, so the mirror has something to
    // show without a camera.
    vm->camera.demoImage =
        std::make_shared<platform::Picture>(platform::Picture{8, 8, std::vector<uint32_t>(64, 0xff336699)});
    show(Moment{Moment::Ready{call(kNoon + 240, kNoon + 3600)}});
    ASSERT_TRUE(press("Show Mirror"));
    EXPECT_TRUE(addOns().moments.wantsMirror.get());
    ASSERT_TRUE(press("Test"));
    // Taking the moment away is not enough by itself. The card lets go of the mirror and the
    // microphone when the page is rebuilt without it, which the next line brings about.
    show(std::nullopt);
    labels();  // the card goes
    EXPECT_FALSE(addOns().moments.wantsMirror.get());
    EXPECT_FALSE(addOns().mic.isMetering());
}

// A preview ignores the real output and gives fixed earphones. Otherwise the output keeps its own
// name, and a battery is added when a device has the same name or, for headphones, when just one
// headphone-like device is known: the headset's 64 is taken and the mouse's 80 ignored. Two such
// devices leave it open which is meant, so no battery is given, and speakers never borrow a
// headset's.
TEST(ReadySoundTest, NamesTheOutputAndItsBatteryWhenOneIsKnown) {
    using D = DeviceBatteries::Device;
    const auto headphones = std::optional(std::pair<std::string, std::string>("WH-1000XM4", "headphones"));
    const auto speakers = std::optional(std::pair<std::string, std::string>("Built-in Audio", "laptopcomputer"));
    struct Case {
        bool preview;
        std::optional<std::pair<std::string, std::string>> output;
        std::vector<D> devices;
        ReadyMoment::Sound sound;
    } cases[] = {
        {true, speakers, {}, {"AirPods Pro", "airpodspro", std::nullopt}},
        {false, std::nullopt, {}, {"Sound output", "speaker.wave.2.fill", std::nullopt}},
        {false, headphones, {{"WH-1000XM4", 15, "headphones"}}, {"WH-1000XM4", "headphones", 15}},
        {false,
         headphones,
         {{"Headset", 64, "headphones"}, {"Mouse", 80, "computermouse.fill"}},
         {"WH-1000XM4", "headphones", 64}},
        {false,
         headphones,
         {{"A", 64, "headphones"}, {"B", 30, "airpods"}},
         {"WH-1000XM4", "headphones", std::nullopt}},
        {false, speakers, {{"Headset", 64, "headphones"}}, {"Built-in Audio", "laptopcomputer", std::nullopt}},
    };
    for (auto& c : cases) EXPECT_EQ(ReadyMoment::sound(c.preview, c.output, c.devices), c.sound) << c.sound.name;
}

TEST_F(MomentsPageTest, OnACallTheTimeLeftTheNextEventAndAFollowUpField) {
    // Seconds are rounded away from zero on both sides of the end: 0.5 left shows 0:01 and 61.2
    // over shows 1:02. The warning colour begins at exactly 300 seconds, and at 0 the word already
    // changes to "over".
    struct Case {
        double left;
        const char* value;
        const char* word;
        ui::Color colour;
    } cases[] = {{301, "5:01", "left", ui::Color::white},
                 {300, "5:00", "left", ui::Color::orange},
                 {0.5, "0:01", "left", ui::Color::orange},
                 {0, "0:00", "over", ui::Color::red},
                 {-61.2, "1:02", "over", ui::Color::red}};
    for (auto& c : cases) {
        auto l = CallMoment::left(kNoon + c.left, kNoon);
        EXPECT_EQ(l.value, c.value) << c.left;
        EXPECT_EQ(l.word, c.word) << c.left;
        EXPECT_EQ(l.colour, c.colour) << c.left;
    }
    const Item own = call(kNoon - 600, kNoon + 1200);
    // One minute inside the limit of three hours, while the gym below starts exactly three hours
    // ahead and is left out. The call's own event and the all-day one are not offered as next
    // either.
    const Item next = agendaItem("next", "Lunch", kNoon + 3 * 3600 - 60, kNoon + 4 * 3600);
    const Item far = agendaItem("far", "Gym", kNoon + 3 * 3600, kNoon + 4 * 3600);
    const Item allDay = agendaItem("all", "Holiday", kNoon + 60, kNoon + 86400, true);
    EXPECT_EQ(CallMoment::next({own, allDay, next}, own, kNoon)->id, "next");
    EXPECT_EQ(CallMoment::next({own, allDay, far}, own, kNoon), std::nullopt);

    // With access granted the follow-up field takes the place of the request to allow Reminders.
    reminderStore.access = platform::CalendarAccess::fullAccess;
    show(Moment{Moment::OnCall{{"us.zoom.Zoom", kNoon - 300, std::nullopt}}});
    EXPECT_TRUE(shows("On a call, 5:00 so far"));
    EXPECT_EQ(labels().size(), 2u);  // and the follow-up field: no time left without an event
    // The same call, now with its event: the title replaces "On a call", and the event's end at
    // noon plus 1200 seconds gives the 20:00 left.
    show(Moment{Moment::OnCall{{"us.zoom.Zoom", kNoon - 300, own}}});
    EXPECT_TRUE(shows("Design review, 5:00 so far"));
    EXPECT_TRUE(shows("20:00 left"));
}

// Without access the card offers only to allow Reminders. With it, blanks alone add nothing, the
// Return key adds as the button does, and the text is stored without the blanks around it.
TEST_F(MomentsPageTest, AFollowUpIsAddedTrimmedAndTheFieldEmpties) {
    show(Moment{Moment::FollowUp{std::nullopt, kNoon}});
    EXPECT_TRUE(shows("Anything to follow up?"));  // no title without an event
    EXPECT_TRUE(shows("Keep follow-ups in Reminders"));
    EXPECT_TRUE(shows("Allow"));

    reminderStore.access = platform::CalendarAccess::fullAccess;
    // Setting the access on the store is silent, so the add-on has to be told to read it again.
    addOns().reminders.refresh();
    // A real click, because the key presses that follow go to the element that has the keyboard.
    ASSERT_TRUE(click("Send the photos, book the table\u2026"));
    type("   ");
    EXPECT_TRUE(shows("Add"));
    ASSERT_TRUE(press("Add"));
    // The button is shown as soon as the field holds something, even blanks, but pressing it must
    // not make an empty reminder.
    EXPECT_TRUE(reminderStore.added.empty());
    type("Send slides  ");
    host.keyDown({platform::Keysym::returnKey, {}, 0});
    loop.runUntilIdle();
    EXPECT_EQ(reminderStore.added, std::vector<std::string>{"Send slides"});
    EXPECT_TRUE(shows("Added \u201cSend slides\u201d to Reminders"));
    EXPECT_FALSE(shows("Add"));  // the field is empty again

    ASSERT_TRUE(press("Done"));
    EXPECT_EQ(closed, 1);
}
}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

TEST_F(MomentsPageTest, TimeToLeaveNamesThePlaceGivesDirectionsAndSaysWhetherToTakeACoat) {
    // The address is escaped in full, with the line break as %0A. An empty address leaves a bare
    // daddr with no equals sign.
    EXPECT_EQ(LeaveMoment::directions("Smile Dental\n14 Main St"),
              "https://maps.apple.com/?daddr=Smile%20Dental%0A14%20Main%20St");
    EXPECT_EQ(LeaveMoment::directions(""), "https://maps.apple.com/?daddr");
    // 5400 seconds lies exactly between the hours at 3600 and 7200; the tie goes to the earlier
    // one, index 1.
    EXPECT_EQ(LeaveMoment::nearestHour({kNoon, kNoon + 3600, kNoon + 7200}, kNoon + 5400), 1u);  // the earlier
    EXPECT_EQ(LeaveMoment::nearestHour({}, kNoon), std::nullopt);

    // Starts 1500 seconds after noon, which gives both parts of the label: 12:25 and 25 minutes.
    Item dentist = agendaItem("dentist", "Dentist", kNoon + 1500, kNoon + 3300);
    dentist.location = "Smile Dental, 14 Main St\nDublin";
    show(Moment{Moment::Leave{dentist}});
    EXPECT_TRUE(shows("Dentist, At 12:25, in 25 min"));
    // The row joins a short name, taken from the front of the address, with the whole address,
    // whose line break is read as a comma.
    EXPECT_TRUE(shows("Smile Dental, Smile Dental, 14 Main St, Dublin"));
    EXPECT_EQ(labels().size(), 3u);  // no place: no weather line

    const Weather::Place home{"Dublin", 53.35, -6.26, "Europe/Dublin"};
    // It rains now at 9 degrees, but the hour nearest the 12:25 start, 12:30, is dry at 8. The
    // line must quote the 8, and the rain now is still reason for a coat.
    Weather::Forecast rainy{9, "cloud.rain.fill", "Rain", 11, 6, {{kNoon + 1800, 8, "cloud.sun.fill"}}};
    addOns().weather.showDemo({{home, rainy}});
    // Raining now, dry at the start.
    EXPECT_TRUE(shows("Take a coat: rain or snow about, " + Weather::temperature(8) + " in Dublin around then"));
    rainy.symbol = "sun.max.fill";
    addOns().weather.showDemo({{home, rainy}});
    EXPECT_TRUE(shows("It looks dry, " + Weather::temperature(8) + " in Dublin around then"));
    // Without hours there is nothing to say about the time of the event, so the weather line goes
    // and the count is back to three, instead of the present weather being used.
    rainy.hours.clear();
    addOns().weather.showDemo({{home, rainy}});
    EXPECT_EQ(labels().size(), 3u);

    ASSERT_TRUE(press("Directions"));
    EXPECT_EQ(workspace.opened.back(), "https://maps.apple.com/?daddr=Smile%20Dental%2C%2014%20Main%20St%0ADublin");
    EXPECT_EQ(closed, 1);
}

TEST_F(MomentsPageTest, TheMorningSaysWhatComesFirstTheBirthdaysAndWhatIsDue) {
    const Date eight = kNoon - 4 * 3600;
    // The card judges "today" by the loop's wall date, so it is moved to 08:00 to agree with the
    // moment shown.
    loop.setWallDate(eight);
    Item meeting = agendaItem("m", "Planning", kNoon - 3 * 3600, kNoon - 2 * 3600);
    Item later = call(kNoon + 2 * 3600, kNoon + 3 * 3600);
    vm->calendar.showDemo({meeting, later});
    // Moments::morning() returns an optional. It is dereferenced unchecked, so the date passed
    // must be one that has a morning, as 08:00 does.
    show(Moment{Moment::Morning{*Moments::morning(eight)}});
    EXPECT_TRUE(shows("Good morning"));
    // The earliest event is named and the rest are only counted, here the one call at 14:00.
    EXPECT_TRUE(shows("First up: Planning, " + meeting.timeText(eight) + " \u00b7 then 1 more today"));

    Item mum = agendaItem("b1", "Mum's birthday", kNoon - 12 * 3600, kNoon + 12 * 3600, true);
    mum.isBirthday = true;
    // Copied from the first birthday so that it keeps the all-day times and the birthday mark;
    // only the identifier and title differ.
    Item tove = mum;
    tove.id = "b2";
    tove.title = "Tove's birthday";
    vm->calendar.showDemo({mum, tove});
    // Birthdays have a row of their own and do not count as plans, so the day is still called
    // clear.
    EXPECT_TRUE(shows("Nothing in your calendar today, A clear day"));
    EXPECT_TRUE(shows("Mum's birthday, and 1 more birthday"));

    reminderStore.access = platform::CalendarAccess::fullAccess;
    // The first two fell due yesterday, at noon and at 21:00, and still count as due today. The
    // third is due tomorrow and is left out, which makes two.
    reminderStore.items = {{"r1", "Water the plants", kNoon - 24 * 3600, false, colors::orange},
                           {"r2", "Call the bank", kNoon - 15 * 3600, true, colors::orange},
                           {"r3", "Book flights", kNoon + 86400, false, colors::orange}};
    vm->calendar.showDemo({});
    addOns().reminders.refresh();
    EXPECT_TRUE(shows("2 reminders due today, Water the plants, Call the bank"));
    ASSERT_TRUE(press("Done"));
    EXPECT_TRUE(addOns().moments.current.get() == std::nullopt);
    EXPECT_EQ(closed, 1);
}

// The calendars' store, in place before the view model reads it.
struct WithEventStore {
    WithEventStore() { platform::EventStore::setShared(&events); }
    ~WithEventStore() { platform::EventStore::setShared(nullptr); }
    platform::MemoryEventStore events;
};

// The order of the bases matters. WithEventStore is constructed first, so its store is the shared
// one when the fixture creates the view model, and it is destroyed last, after the view model has
// gone.
class MorningWhileReadingTest : public WithEventStore, public MomentsPageTest {};

// An empty list of events can mean a clear day or calendars that are not read yet. The card must
// tell these apart: while reading is set it greets but claims nothing about the day.
TEST_F(MorningWhileReadingTest, AClearDayIsSaidOnlyOnceTheCalendarsAreRead) {
    const Date eight = kNoon - 4 * 3600;
    loop.setWallDate(eight);
    events.access = platform::CalendarAccess::fullAccess;
    events.reading = true;  // a calendar is still opening
    // Changing the store's fields does nothing by itself; this signal makes the calendar read them
    // again. The fields are therefore set first in each step below.
    events.changed.send();
    ASSERT_EQ(vm->calendar.status.get(), platform::CalendarAccess::fullAccess);
    show(Moment{Moment::Morning{*Moments::morning(eight)}});
    EXPECT_TRUE(shows("Good morning"));
    EXPECT_FALSE(shows("Nothing in your calendar today, A clear day"));

    platform::CalendarEvent planning;
    planning.identifier = "p";
    planning.title = "Planning";
    planning.start = eight + 1800;
    planning.end = eight + 3600;
    events.items = {planning};
    events.reading = false;
    events.changed.send();
    EXPECT_TRUE(shows("First up: Planning, " + vm->calendar.agenda(eight).front().timeText(eight)));
    // The same empty list as at the start, but with reading over it now does mean a clear day.
    events.items.clear();
    events.changed.send();
    EXPECT_TRUE(shows("Nothing in your calendar today, A clear day"));
}

// Tomorrow's first event is looked for from the next 04:00 on, so someone still up at 01:00 is
// told about the day ahead and not the small hours.
TEST_F(MomentsPageTest, WindingDownNamesTomorrowsFirstThingAndStopsTheMusic) {
    const Date ten = kNoon + 10 * 3600;  // Monday 22:00
    loop.setWallDate(ten);
    const Item first = agendaItem("t", "Standup", ten + 10.5 * 3600, ten + 11 * 3600);  // Tuesday 08:30
    EXPECT_EQ(NightMoment::first({first}, ten)->id, "t");
    const Date one = ten + 3 * 3600;  // Tuesday 01:00: Tuesday's 04:00 is next
    EXPECT_EQ(NightMoment::first({first}, one)->id, "t");
    // One minute before the search begins at 04:00. The late event starts 72000 seconds, or 20
    // hours, after it, which is midnight and just outside. With the all-day one also passed over,
    // nothing is found.
    const Item early = agendaItem("e", "Early", one + 2 * 3600 + 59 * 60, one + 4 * 3600);  // 03:59
    const Item late = agendaItem("l", "Late", one + 3 * 3600 + 72000, one + 3 * 3600 + 73000);
    const Item allDay = agendaItem("a", "Holiday", one + 3 * 3600 + 60, one + 86400, true);
    EXPECT_EQ(NightMoment::first({early, allDay, late}, one), std::nullopt);

    vm->calendar.showDemo({first});
    show(Moment{Moment::WindDown{}});
    EXPECT_TRUE(shows("First thing: Standup, 08:30 \u00b7 No alarm set"));
    ASSERT_TRUE(press("30 min"));
    // The stop is kept as a point in time, 1800 seconds after 22:00, which the card shows as
    // 22:30. While it is set the choices of length are gone and Cancel brings it back to none.
    EXPECT_EQ(addOns().moments.musicStops.get(), ten + 1800);
    EXPECT_TRUE(shows("Music stops at 22:30"));
    EXPECT_FALSE(shows("15 min"));
    ASSERT_TRUE(press("Cancel"));
    EXPECT_EQ(addOns().moments.musicStops.get(), std::nullopt);
    EXPECT_FALSE(shows("Dim Screen"));  // no built-in display here
    ASSERT_TRUE(press("Done"));
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace pelko
