/*
 * Builds the open notch as a header stacked over the current page, reading the view model afresh
 * on each call. The model's state is first reduced to a plain HeaderForm, which the header code
 * then turns into views, so the choice of layout stays apart from the drawing. Add-on pages take
 * their data from the shared AddOns registry, while media, clock, calendar and mirror draw from
 * the view model. Parts that change with time sit in timelines that start from the date passed in.
 */
#include "app/open_notch_view.h"

#include "addons/add_ons.h"
#include "addons/calendar_page.h"
#include "addons/clipboard_page.h"
#include "addons/focus_page.h"
#include "addons/gallery_page.h"
#include "addons/notes_page.h"
#include "addons/stats_page.h"
#include "addons/tab_strip.h"
#include "addons/tray_page.h"
#include "addons/weather_page.h"
#include "app/notch_root_view.h"
#include "app/notch_tabs.h"
#include "clock/clock_activity.h"
#include "clock/clock_view.h"
#include "clock/tape_model.h"
#include "moments/where_was_i_page.h"
#include "monitors/drives_page.h"
#include "monitors/mirror_view.h"
#include "moments/moments_page.h"
#include "monitors/warm_page.h"
#include "more_addons/batteries_page.h"
#include "more_addons/breathe_page.h"
#include "more_addons/calculator_page.h"
#include "more_addons/codex_page.h"
#include "more_addons/launcher_page.h"
#include "more_addons/reminders_page.h"
#include "more_addons/teleprompter_page.h"
#include "notch/now_playing_views.h"
#include "notch/wings.h"
#include "platform/run_loop.h"

namespace pelko {

using namespace ui;

// The values are given by position, so their order here must match that of MomentsContext. The
// callbacks hold the raw pointer v, which means that a context must not be used once the view
// model is gone.
std::shared_ptr<const MomentsContext> momentsContext(NotchViewModel& vm) {
    auto& r = AddOns::shared();
    NotchViewModel* v = &vm;  // the view model outlives every view of it
    return std::make_shared<MomentsContext>(MomentsContext{
        vm.settings, vm.calendar, vm.clock, vm.brightness, vm.camera, r.moments, r.mic, r.batteries, r.weather,
        r.reminders, r.warm, [v](Page p) { v->go(p); },
        [v](Page p) {
            // The pages are asked for when the callback runs, not when the context is built, so a
            // card gets the answer that holds at that moment.
            const auto pages = v->availablePages();
            return std::find(pages.begin(), pages.end(), p) != pages.end();
        },
        [v] {
            // An unset requestClose makes this do nothing.
            if (v->requestClose) v->requestClose();
        },
        // The pictures' mirror shows a picture of its own where there is no camera.
        [v] { return v->camera.demoImage.get() != nullptr || MacCamera::isAvailable(); }});
}

namespace {
int standIns = 0;
}  // namespace

int NotBuiltYetCount() {
    return standIns;
}

// Counts every building of the view, not every distinct name: the same page built twice adds two.
View NotBuiltYet(const std::string& what) {
    ++standIns;
    return Text(what + ": not built yet")
        .font(Font::system(12, FontWeight::medium))
        .foregroundStyle(ui::Color::white.opacity(0.55))
        .lineLimit(1)
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

// Only reads the model and builds no views, so a form can be checked by comparing it with ==.
// Example: locked, with no strip, gives the tabs on the left and the badge without the button on
// the right.
HeaderForm headerForm(const NotchViewModel& vm, Date) {
    HeaderForm form;
    // Returns before the camera area, lock and clock are looked at. The row takes the notch's own
    // height instead of headerHeight(), and that height is all header() reads from a bare band.
    if (vm.page.get() == Page::mirror) {
        form.bandOnly = true;
        form.rowHeight = vm.notchSize->height;
        form.left = HeaderForm::Left::empty;
        form.right = HeaderForm::Right::empty;
        return form;
    }
    const bool strip = vm.showsStrip();
    form.rowHeight = vm.headerHeight();
    form.strip = strip;
    form.left = strip ? HeaderForm::Left::empty : HeaderForm::Left::tabs;
    // The button belongs to the row only when there is no strip, because addOnStrip() supplies one
    // of its own. With a strip and a camera area in use, the badge stays alone on the right.
    if (vm.area.get() == CameraArea::none && strip)
        form.right = HeaderForm::Right::empty;
    else if (!strip && !vm.isLocked.get())
        form.right = HeaderForm::Right::badgeAndButton;
    else
        form.right = HeaderForm::Right::badge;
    // The button loses its text in the same state in which header() lets the badge count: timer
    // active or stopwatch running. The two tests have to change together.
    form.labelled = !vm.clock.timerActive() && vm.clock.stopwatch->state != ClockState::Stopwatch::State::running;
    return form;
}

namespace {

// The callbacks keep vm by reference, so the model must live as long as anything that may still
// call them.
View addOnStrip(NotchViewModel& vm) {
    return TabStrip{vm.availablePages(),
                    vm.page.get(),
                    vm.isLocked.get(),
                    vm.settings.addOns.get(),
                    AddOns::shared().awake,
                    [&vm](Page p, double width) {
                        return TabIcon{vm, p, width}.body();
                    },
                    [&vm] {
                        // Never labelled here, whereas the button in the header row follows
                        // form.labelled.
                        return AddOnsButton{vm, false}.body();
                    },
                    [&vm] { vm.pickColour(); },
                    [&vm] { vm.captureText(); }}
        .body();
}

View header(NotchViewModel& vm, const HeaderForm& form, Date at) {
    if (form.bandOnly) return View(ui::Color::clear).frame({.height = form.rowHeight});
    const Size notch = vm.notchSize.get();
    // Each wing gets half of what the notch leaves: a width of 600 with a notch of 200 gives (600
    // - 200) * 0.5 = 200 a side.
    const double wing = (vm.size().width - notch.width) * 0.5;
    View left = form.left == HeaderForm::Left::tabs ? NotchTabs(vm) : View(ui::Color::clear);
    View right = View(ui::Color::clear);
    if (form.right != HeaderForm::Right::empty) {
        const ClockState& clock = vm.clock;
        // The badge counts only while a timer or the stopwatch runs.
        const bool counting = clock.timerActive() || clock.stopwatch->state == ClockState::Stopwatch::State::running;
        // While counting, the badge is redrawn every half second, starting from at; otherwise the
        // stopped schedule spares the redraws.
        Views items{TimelineView(counting ? TimelineSchedule::periodic(0.5, at) : TimelineSchedule::stopped(),
                                 [&clock](Date d) { return RunningClockBadge(clock, d); })
                        // The badge's spacer would otherwise widen the row past its wing.
                        .fixedSize()};
        if (form.right == HeaderForm::Right::badgeAndButton) items.push_back(AddOnsButton{vm, form.labelled}.body());
        // The padding comes before the frame: the items first get 14 points at their trailing
        // side, then the frame fills the wing and pushes them to its end.
        right = HStack(VerticalAlignment::center, 6, items)
                    .padding(Edges(Edge::trailing), 14)
                    .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::trailing});
    }
    View row = Wings(notch.width, wing, left, right).frame({.height = form.rowHeight});
    if (!form.strip) return row;
    return VStack(0, {row, addOnStrip(vm)});
}

View clockPage(NotchViewModel& vm, Date at) {
    ClockState& clock = vm.clock;
    TapeModel& tape = vm.timerTape();
    // The stopwatch tab is redrawn ten times a second, any other tab twice. The rate is picked
    // when the page is built, so a change of tab takes effect with the next build.
    const double every = clock.tab.get() == ClockState::Tab::stopwatch ? 0.1 : 0.5;
    return TimelineView(TimelineSchedule::periodic(every, at),
                        [&tape, &clock](Date d) { return ClockView(clock, tape, d); });
}

// Going forward the new page comes in from the trailing side and the old one leaves to the
// leading side; going back the other way round.
Transition slide(bool forward) {
    // The first transition is for the page coming in, the second for the one going out. Their
    // edges are opposite, so both pages travel the same way.
    return Transition::asymmetric(
        Transition::move(forward ? TransitionEdge::trailing : TransitionEdge::leading).combined(Transition::opacity()),
        Transition::move(forward ? TransitionEdge::leading : TransitionEdge::trailing).combined(Transition::opacity()));
}

// An add-on's page: inset from the panel's edges and given all the height the panel has left,
// its content centred in it.
View addOnPage(View page, const Transition& sliding) {
    // The transition is applied last so that the inset, full-height page moves as one piece.
    return page.padding(EdgeInsets{6, 16, 14, 16}).frame(FlexFrame{.maxHeight = infinity}).transition(sliding);
}

// Media, clock and mirror set their own insets and are not stretched to the full height; the other
// cases go through addOnPage(). A Page value without a case of its own lands in the default and
// raises NotBuiltYetCount().
View page(NotchViewModel& vm, Date at) {
    const Page p = vm.page.get();
    const Transition sliding = slide(vm.movesForward.get());
    switch (p) {
        case Page::media:
            return NowPlayingView(nowPlayingSource(vm), spectrumLevels(vm))
                .padding(EdgeInsets{8, 16, 14, 16})
                .transition(sliding);
        case Page::clock:
            return clockPage(vm, at).padding(EdgeInsets{6, 16, 14, 16}).transition(sliding);
        case Page::calendar: {
            // Redrawn each half minute too, so "Now" and the Join buttons follow the time.
            CalendarReminders& calendar = vm.calendar;
            return addOnPage(TimelineView(TimelineSchedule::periodic(30, at),
                                          [&calendar](Date d) { return CalendarPage{calendar}.body(d); }),
                             sliding);
        }
        case Page::weather:
            return addOnPage(WeatherPage{AddOns::shared().weather}.body(), sliding);
        case Page::codex:
            return addOnPage(CodexPage{AddOns::shared().ai}.body(), sliding);
        case Page::tray:
            return addOnPage(TrayPage{AddOns::shared().tray}.body(), sliding);
        case Page::clipboard:
            return addOnPage(ClipboardPage{AddOns::shared().clipboard}.body(), sliding);
        case Page::mirror:
            // The mirror rises from the bottom whichever way the user moves, so it ignores
            // sliding.
            return MirrorView(vm.camera)
                .padding(EdgeInsets{6, 14, 14, 14})
                .transition(Transition::move(TransitionEdge::bottom).combined(Transition::opacity()));
        case Page::warm:
            return addOnPage(WarmPage{AddOns::shared().warm, vm.settings}.body(at), sliding);
        case Page::drives:
            return addOnPage(DrivesPage{AddOns::shared().drives}.body(), sliding);
        case Page::notes:
            return addOnPage(NotesPage{AddOns::shared().notes, vm.requestClose}.body(), sliding);
        case Page::stats:
            return addOnPage(StatsPage{AddOns::shared().stats}.body(), sliding);
        case Page::focus: {
            FocusTimer& focus = AddOns::shared().focus;
            // The tape is looked up by the phase the timer is in now, so the page is given the one
            // that goes with that phase.
            return addOnPage(FocusPage{focus, vm.settings, vm.focusTape(focus.phase.get())}.body(at), sliding);
        }
        case Page::reminders: {
            // Redrawn each half minute too, so the due texts turn red when they pass.
            RemindersList& list = AddOns::shared().reminders;
            // Copied into the lambda because the timeline may call it after page() has returned;
            // list can go by reference, as it names the registry's object and not a local.
            auto close = vm.requestClose;
            return addOnPage(TimelineView(TimelineSchedule::periodic(30, at),
                                          [&list, close](Date d) {
                                              return RemindersPage{list, close}.body(d);
                                          }),
                             sliding);
        }
        case Page::whereWasI:
            return addOnPage(WhereWasIPage{vm.requestClose, AddOns::shared().whereWasI, vm.settings}.body(), sliding);
        case Page::batteries:
            return addOnPage(BatteriesPage{vm.battery, AddOns::shared().batteries}.body(at), sliding);
        case Page::moments:
            return addOnPage(MomentsPage{momentsContext(vm)}.body(at), sliding);
        case Page::calculator:
            return addOnPage(CalculatorPage{AddOns::shared().calculator, vm.requestClose}.body(), sliding);
        case Page::launcher:
            return addOnPage(LauncherPage{AddOns::shared().launcher, vm.requestClose, {}}.body(), sliding);
        case Page::teleprompter:
            return addOnPage(TeleprompterPage{AddOns::shared().teleprompter, vm.holdsOpen, vm.requestClose,
                                              platform::RunLoop::main()}
                                 .body(),
                             sliding);
        case Page::breathe:
            return addOnPage(BreathePage{vm.settings, platform::RunLoop::main()}.body(), sliding);
        case Page::gallery:
            return addOnPage(GalleryPage{vm.settings}.body(), sliding);
        default:
            return addOnPage(NotBuiltYet(pageTitle(p) + " page"), sliding);
    }
}

}  // namespace

// The views keep references into the model but no share of its ownership, so the caller has to
// hold vmPtr for as long as they are in use.
View OpenNotchView(const std::shared_ptr<NotchViewModel>& vmPtr, Date at) {
    NotchViewModel& vm = *vmPtr;
    HeaderForm form = headerForm(vm, at);
    // A new id makes the page a different view, which lets the old one leave and the new one enter
    // with their transitions. The animation watches the same name, so a redraw of the same page
    // does not start the spring.
    return VStack(HorizontalAlignment::center, 0,
                  {header(vm, form, at), page(vm, at).id(std::string(vm.page->rawName()))})
        .animation(Animation::spring(0.42, 0.85), std::string(vm.page->rawName()));
}

}  // namespace pelko
