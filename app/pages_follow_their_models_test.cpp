// Every page of the open notch, and every card of the moments page, draws a change of the
// model it shows by itself: in the real notch (the controller's panel, painted when it asks,
// the program's root view), the model changes as its service would change it, the run loop
// turns with no input at all, and the pixels where the page shows the model must differ.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "app/notch_controller_test_support.h"
#include "app/notch_root_view.h"
#include "moments/mic_check.h"
#include "monitors/mirror_view.h"
#include "platform/event_store.h"
#include "platform/microphone.h"
#include "platform/reminder_store.h"
#include "platform/shortcuts.h"
#include "platform/testing/test_env.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using Moment = Moments::Moment;

// Shortcuts that run until the test ends them.
struct HeldShortcuts final : platform::ShortcutsTool {
    // The completion of each run still waiting. A test calls one to end that run, and the size
    // tells how many were started.
    std::vector<Done> runs;
    void run(const std::vector<std::string>& arguments, Done done) override {
        // Other commands are dropped and their done is never called, so whoever asked gets no
        // answer.
        if (arguments.size() == 2 && arguments[0] == "run") runs.push_back(std::move(done));
    }
};

// Declared ahead because Row's steps take the fixture, while the fixture takes Row as its
// parameter.
class PagesFollowTheirModels;

// One page (or card): what it needs before it opens, the change its model takes, the start of
// the accessibility label of what shows the change (none: the page's whole area), and what is
// done on the open page before the change.
struct Row {
    using Step = std::function<void(PagesFollowTheirModels&)>;
    // The defaults let a row end after change. A row that needs opened but no label has to pass an
    // empty string for shows, as the arguments go by position.
    Row(std::string name, NotchPage page, Step setUp, Step change, std::string shows = {}, Step opened = {})
        : name(std::move(name)),
          page(page),
          setUp(std::move(setUp)),
          change(std::move(change)),
          shows(std::move(shows)),
          opened(std::move(opened)) {}
    std::string name;
    NotchPage page;
    // An empty setUp is skipped, but change is called without a check, so every row must give one;
    // calling an empty std::function throws.
    Step setUp, change;
    std::string shows;
    // Puts the open page in a state that only it can reach. The focusTape row pushes the tape by
    // 0.4 of a minute here, so that settling it afterwards has something to move.
    Step opened;
};

// GoogleTest prints a parameter through this operator; without it, failures would show the row's
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& row) {
    return os << row.name;
}

// Puts in-memory stores in place of the shared platform services before the test body calls
// start(), and paints the controller's panel into a surface of its own. The stores are members, so
// the shared pointers to them must be cleared before the fixture is gone.
class PagesFollowTheirModels : public testing::ControllerTest, public ::testing::WithParamInterface<Row> {
public:
    PagesFollowTheirModels() {
        // The root view is built with the run loop's own time, so advancing the loop in frames()
        // also advances what timelines show.
        NotchHostingView::setRootView(
            [](NotchViewModel& vm) { return NotchRootView::body(vm, platform::RunLoop::main().now()); });
        platform::EventStore::setShared(&events);
        platform::ReminderStore::setShared(&reminderStore);
        platform::Microphone::setShared(&microphone);
        platform::ShortcutsTool::setShared(&shortcuts);
        // Access is granted so that pages can show their data at once; the followUp row takes the
        // reminders' access back in its setUp.
        events.access = platform::CalendarAccess::fullAccess;
        reminderStore.access = platform::CalendarAccess::fullAccess;
        // Four bytes a pixel, which is what pixels() counts on when it copies into uint32_t.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(NotchController::panelSize.width),
                                              int(NotchController::panelSize.height));
    }
    ~PagesFollowTheirModels() override {
        // The controller goes first, while the stores, the surface and the root view are still
        // there for it to use. The shared pointers are cleared after that, and the members they
        // point to are destroyed only once this body has ended.
        notch.reset();
        addOns().mic.stop();  // its listening must end before the fixture's microphone does
        cairo_surface_destroy(surface_);
        platform::ShortcutsTool::setShared(nullptr);
        platform::Microphone::setShared(nullptr);
        platform::ReminderStore::setShared(nullptr);
        platform::EventStore::setShared(nullptr);
        NotchHostingView::setRootView(nullptr);
    }

    // The run loop in frames, the panel painted whenever it asks, as the display server does.
    void frames(double seconds) {
        // One second makes about sixty turns. Painting waits for needsDisplay(), so a page that
        // fails to ask for a redraw leaves the surface as it was and the test notices.
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            loop.advance(1.0 / 60);
            if (!panel().needsDisplay()) continue;
            // Each paint gets a new context, so no clip or transform carries over, while the
            // surface keeps its pixels from one paint to the next.
            cairo_t* cr = cairo_create(surface_);
            panel().paintInto(cr);
            cairo_destroy(cr);
        }
    }
    // Returns the surface as one packed array in which pixel (x, y) sits at y * w + x. Cairo needs
    // the flush before its data is read directly.
    std::vector<uint32_t> pixels() {
        cairo_surface_flush(surface_);
        const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
        // A row in the surface may be longer than w * 4 bytes, so the rows are copied one by one.
        // With w = 100, row 2 goes to out[200] but is read from byte 2 * stride.
        const int stride = cairo_image_surface_get_stride(surface_);
        std::vector<uint32_t> out(size_t(w * h));
        for (int y = 0; y < h; ++y)
            std::memcpy(&out[size_t(y * w)], cairo_image_surface_get_data(surface_) + y * stride, size_t(w) * 4);
        return out;
    }
    ui::ViewHost& host() { return notch->hostingView().host(); }
    // Matches the start of a label and takes the first hit, so a row's text must be specific
    // enough not to meet an earlier element.
    std::optional<Rect> frameOf(const std::string& label) {
        for (const auto& e : host().accessibilityElements())
            if (e.label.starts_with(label)) return e.frame;
        return std::nullopt;
    }
    // Lists what is on screen for the failure messages, each label in brackets.
    std::string labels() {
        std::string all;
        for (const auto& l : ui::testing::labelsOf(host().accessibilityElements())) all += " [" + l + "]";
        return all;
    }
    // Sets the card directly instead of waiting for one to be chosen. The rows set isDemo before
    // they call this.
    void moment(Moment m) { addOns().moments.current = std::move(m); }
    // Lasts an hour and carries a join link.
    CalendarReminders::AgendaItem call(Date start) {
        auto i = pelko::testing::agendaItem("call", "Design review", start, start + 3600);
        i.joinURL = "https://meet.example.com/abc";
        return i;
    }
    // Lasts half an hour: the times are in seconds, so 1800 from noon ends at 12:30.
    platform::CalendarEvent event(std::string id, std::string title, Date start) {
        platform::CalendarEvent e;
        e.identifier = std::move(id);
        e.title = std::move(title);
        e.start = start;
        e.end = start + 1800;
        return e;
    }

    platform::MemoryEventStore events;
    platform::MemoryReminderStore reminderStore;
    platform::MemoryMicrophone microphone;
    HeldShortcuts shortcuts;
    pelko::testing::TempDir folder;

private:
    // Owned by the fixture and kept between frames, so before and after pictures come from the
    // same surface.
    cairo_surface_t* surface_ = nullptr;
};

// Takes a picture of the settled page, changes the model, lets a second pass and compares. No
// input is sent after the pointer is placed, except what a row's opened step does before the first
// picture.
TEST_P(PagesFollowTheirModels, ItsModelsChangeIsDrawnWithoutInput) {
    const Row& row = GetParam();
    // The page's own add-on is switched on before start(). Further add-ons that a card relies on
    // are switched on by the row's setUp.
    if (row.page.addOn()) settings().addOns.modify([&](std::set<AddOn>& s) { s.insert(*row.page.addOn()); });
    start();
    if (row.setUp) row.setUp(*this);
    moveTo({756, 900});  // the pointer rests over the open notch from now on
    vm().showPage(row.page);
    // Gives the opening and the page's slide time to finish; movement left over from them would
    // otherwise count as a change.
    frames(1);
    ASSERT_TRUE(vm().isOpen.get());
    ASSERT_EQ(vm().page.get(), row.page);
    // This step may set off movement of its own, so it gets a second to settle as well.
    if (row.opened) {
        row.opened(*this);
        frames(1);
    }
    // The pixels and the paint count are taken together, right before the change, so that both
    // describe the same moment.
    const auto before = pixels();
    const int paints = panel().paintCount();

    row.change(*this);
    frames(1);
    const auto after = pixels();
    // Tells two failures apart: a page that never asked to be painted, and one that was painted
    // but looks the same.
    EXPECT_GT(panel().paintCount(), paints) << "nothing was drawn";
    // Starts below the header so that a change up there, such as the badge when the clock row
    // starts a timer, cannot pass for one in the page. The height reaches past the panel, and the
    // loops cut it off.
    Rect where{0, vm().headerHeight(), NotchController::panelSize.width, NotchController::panelSize.height};
    if (!row.shows.empty()) {
        // Looked up after the change because the element may exist only since then, as with a
        // reminder that was just added.
        auto found = frameOf(row.shows);
        ASSERT_TRUE(found) << "\"" << row.shows << "\" is not on screen; it shows" << labels();
        where = found->insetBy(-2, -2);
    }
    const int w = int(NotchController::panelSize.width), h = int(NotchController::panelSize.height);
    int changed = 0;
    // Rounds outwards and stays inside the panel: a frame from 10.4 to 20.2 covers pixels 10 to
    // 20. Without the limits the index could leave the arrays.
    for (int y = std::max(0, int(where.minY())); y < std::min(h, int(std::ceil(where.maxY()))); ++y)
        for (int x = std::max(0, int(where.minX())); x < std::min(w, int(std::ceil(where.maxX()))); ++x)
            changed += before[size_t(y * w + x)] != after[size_t(y * w + x)];
    EXPECT_GT(changed, 0) << "the pixels where the page shows its model stayed as they were;" << labels();
}

// Called while GoogleTest registers the tests, before any fixture exists. The steps therefore
// capture only values and reach the fixture through their argument.
std::vector<Row> rows() {
    using F = PagesFollowTheirModels;
    const Date noon = pelko::testing::kNoon;
    // A constant level throughout, so the input hears the same strength however the samples are
    // split up.
    auto loud = [](F& f) {
        std::vector<float> samples(4800, 0.3f);
        f.microphone.play(samples.data(), samples.size());
    };
    // Makes a forecast with six hourly entries from noon to 17:00, all alike. At 21 degrees the
    // two values around it are 24 and 18.
    auto place = [noon](double celsius, const std::string& symbol) {
        Weather::Forecast forecast{celsius, symbol, "Clear", celsius + 3, celsius - 3, {}};
        for (int h = 0; h < 6; ++h) forecast.hours.push_back({noon + 3600 * h, celsius, symbol});
        return std::pair(Weather::Place{"Oslo", 59.91, 10.75, "Europe/Oslo"}, forecast);
    };
    return {
        {"media", NotchPage::media,
         [](F& f) {
             // The player and a first title are there before the page opens, so the change is one
             // of title alone.
             f.vm().nowPlaying.appBundleID = std::string("org.example.player");
             f.vm().nowPlaying.title = std::string("First Song");
         },
         [](F& f) { f.vm().nowPlaying.title = std::string("Second Song"); }},
        {"clock", NotchPage::clock, {}, [noon](F& f) { f.vm().clock.startTimer(300, noon); }},
        {"mirror", NotchPage::mirror, {}, [](F& f) { f.vm().camera.demoImage = demoMirrorImage(); }},
        {"tray",
         NotchPage::tray,
         {},
         [](F& f) {
             // The stream is a temporary that closes at the end of this statement, so the file is
             // complete before the tray is given its path.
             std::ofstream(f.folder / "plan.txt") << "plan";
             f.addOns().tray.add({f.folder / "plan.txt"});
         }},
        // What the user copies elsewhere, found by the history's poll.
        {"clipboard", NotchPage::clipboard, {}, [](F& f) { f.pasteboard.writeString("Copied elsewhere"); }},
        {"calendar",
         NotchPage::calendar,
         {},
         [noon](F& f) {
             // Adding to items tells nobody; the send that follows is what announces the change,
             // so it has to come second.
             f.events.items.push_back(f.event("standup", "Stand-up", noon + 1800));
             f.events.changed.send();
         }},
        {"weather",
         NotchPage::weather,
         {},
         [place](F& f) { f.addOns().weather.showDemo({place(21, "sun.max.fill")}); }},
        {"notes", NotchPage::notes, {}, [](F& f) { f.addOns().notes.text = std::string("Call the plumber"); }},
        {"stats", NotchPage::stats, [](F& f) { f.addOns().stats.isDemo = true; },
         [](F& f) { f.addOns().stats.now = SystemStats::Sample{0.62, 6e9, 16e9, 200e9, 500e9, 1e6, 2e5}; }},
        {"focus", NotchPage::focus, {}, [](F& f) { f.addOns().focus.start(FocusTimer::Phase::work); }},
        // A drag let go between two minutes: the length's tape settles on the whole one.
        {"focusTape",
         NotchPage::focus,
         {},
         [](F& f) { f.vm().focusTape(FocusTimer::Phase::work).settle(0.1); },
         "",
         [](F& f) { f.vm().focusTape(FocusTimer::Phase::work).push(-0.4 * TapeModel::pointsPerMinute); }},
        // A story told on coming back while the page is open.
        {"whereWasI",
         NotchPage::whereWasI,
         {},
         [noon](F& f) {
             // Told in order: at the editor from 11:40, away from 11:45, back at noon.
             auto& place = f.addOns().whereWasI;
             place.visit(WhereWasI::Spot{"org.example.editor", "Editor", std::nullopt, std::nullopt}, noon - 1200);
             place.leave(noon - 900);
             place.comeBack(noon);
         },
         "Continue"},
        // The cards of the moments page.
        {"morning", NotchPage::moments,
         [](F& f) {
             // The test itself switches on only the page's own add-on, and this card also needs
             // the reminders.
             f.settings().addOns.modify([](std::set<AddOn>& s) { s.insert(AddOn::reminders); });
             f.addOns().moments.isDemo = true;
             f.moment(Moment{Moment::Morning{"2026-12-21"}});
         },
         [noon](F& f) {
             f.reminderStore.items.push_back({"r1", "Water the plants", noon + 3600, true, colors::blue});
             f.reminderStore.changed.send();
         },
         "Water the plants"},
        // The microphone check after "Test": the input hears a voice.
        {"ready", NotchPage::moments,
         [noon](F& f) {
             f.addOns().moments.isDemo = true;
             // The call starts at 12:04, four minutes ahead.
             f.moment(Moment{Moment::Ready{f.call(noon + 240)}});
         },
         [loud](F& f) {
             // Started before the sound is played, so that the samples arrive while the check is
             // listening.
             f.addOns().mic.start();
             loud(f);
         },
         "All good"},
        {"timeLeft", NotchPage::moments,
         [noon](F& f) {
             f.addOns().moments.isDemo = true;
             // The call began at 11:50 and, being an hour long, ends at 12:50.
             f.moment(Moment{Moment::OnCall{Moments::OnCall{"org.example.meet", noon - 600, f.call(noon - 600)}}});
         },
         [noon](F& f) {
             // Starts at 13:00, ten minutes after the call on the card ends.
             f.events.items.push_back(f.event("next", "Planning", noon + 3600));
             f.events.changed.send();
         },
         "Planning"},
        // Reminders let in while the card asks for them: the store answers the card's Allow later.
        {"followUp", NotchPage::moments,
         [noon](F& f) {
             // Replaces the full access given by the fixture, so that the request made in the
             // change step has something to ask for.
             f.reminderStore.access = platform::CalendarAccess::notDetermined;
             f.addOns().moments.isDemo = true;
             f.moment(Moment{Moment::FollowUp{"Design review", noon - 300}});
         },
         [](F& f) { f.addOns().reminders.requestAccessOrOpenSettings(); }},
        {"leave", NotchPage::moments,
         [noon](F& f) {
             f.settings().addOns.modify([](std::set<AddOn>& s) { s.insert(AddOn::weather); });
             f.addOns().moments.isDemo = true;
             // Half an hour away, from 12:30 to 13:00, with a place to go to instead of a link to
             // join.
             auto e = pelko::testing::agendaItem("dentist", "Dentist", noon + 1800, noon + 3600);
             e.location = "Smile Dental, 14 Main St";
             f.moment(Moment{Moment::Leave{e}});
         },
         [place](F& f) { f.addOns().weather.showDemo({place(12, "cloud.rain.fill")}); },
         "Take a coat: rain or snow about"},
        // The screen warms while the card offers to warm it.
        {"windDown", NotchPage::moments,
         [](F& f) {
             f.settings().addOns.modify([](std::set<AddOn>& s) { s.insert(AddOn::warm); });
             f.addOns().moments.isDemo = true;
             f.moment(Moment{Moment::WindDown{}});
         },
         [](F& f) { f.addOns().warm.set(WarmScreen::Choice::warm); }},
        {"codex",
         NotchPage::codex,
         {},
         [](F& f) {
             f.addOns().ai.limits = std::vector<AIWork::Limit>{AIWork::Limit{300, 0.4, std::nullopt}};
         }},
        {"reminders",
         NotchPage::reminders,
         {},
         [noon](F& f) {
             // The label looked for belongs to this reminder's own control, which is not there
             // before the change.
             f.reminderStore.items.push_back({"r1", "Water the plants", noon + 3600, true, colors::blue});
             f.reminderStore.changed.send();
         },
         "Mark Water the plants as done"},
        {"batteries",
         NotchPage::batteries,
         {},
         [](F& f) {
             f.addOns().batteries.update({{"Mouse", 80, "computermouse.fill"}});
         }},
        // A reading resumed from its pause (the space bar's toggle).
        {"teleprompter", NotchPage::teleprompter,
         [noon](F& f) {
             auto& t = f.addOns().teleprompter;
             t.isDemo = true;
             // Long enough that there is text left to move through once the reading resumes.
             t.script = std::string("Good morning everyone, and thank you for coming. ") + std::string(400, 'a');
             t.start(noon);
             // Paused at the very time it started, so no reading time has gone by. The change
             // resumes at the loop's time instead of noon, since the frames have moved the clock
             // on.
             t.pauseOrResume(noon);
         },
         [](F& f) { f.addOns().teleprompter.pauseOrResume(f.loop.now()); }},
        // A shortcut that fails.
        {"launcher", NotchPage::launcher,
         [](F& f) {
             auto& l = f.addOns().launcher;
             // With the demo off, opening the item reaches the held shortcuts, and the run is
             // still waiting when the first picture is taken.
             l.isDemo = false;
             l.items = std::vector<Launcher::Item>{Launcher::Item::shortcut("Back Up")};
             l.open(Launcher::Item::shortcut("Back Up"));
         },
         [](F& f) {
             // Guards front() against an empty list. It leaves only this lambda, so the test goes
             // on to its own checks.
             ASSERT_EQ(f.shortcuts.runs.size(), 1u);
             // An answer without a value stands for a failed run, which brings up the failure
             // text.
             f.shortcuts.runs.front()(std::nullopt);
         },
         Launcher::failureText("Back Up")},
        {"calculator", NotchPage::calculator, {}, [](F& f) { f.addOns().calculator.text = std::string("6\u00D77"); }},
        // Breathing in and out goes by the clock alone once started.
        {"breathe",
         NotchPage::breathe,
         {},
         [](F&) {},
         "",
         [](F& f) { ASSERT_TRUE(ui::testing::pressLabelled(f.host(), "Start")); }},
        {"warm", NotchPage::warm, {}, [](F& f) { f.addOns().warm.set(WarmScreen::Choice::warm); }},
        {"drives", NotchPage::drives,
         [](F& f) {
             f.addOns().drives.drives = std::vector<Drives::Drive>{{"/media/USB", "USB", 1e9, 8e9, false}};
         },
         [](F& f) {
             // The whole list is replaced, with the first drive unchanged, so the difference on
             // screen comes from the second one.
             f.addOns().drives.drives = std::vector<Drives::Drive>{{"/media/USB", "USB", 1e9, 8e9, false},
                                                                   {"/media/Photos", "Photos", 3e9, 64e9, false}};
         }},
        {"gallery",
         NotchPage::gallery,
         {},
         [](F& f) { f.settings().addOns.modify([](std::set<AddOn>& s) { s.insert(AddOn::weather); }); }},
    };
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EveryPage, PagesFollowTheirModels, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace pelko
