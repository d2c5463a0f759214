#include "app/open_notch_view.h"

#include "app/notch_tabs.h"
#include "clock/clock_activity.h"
#include "clock/clock_view.h"
#include "clock/tape_model.h"
#include "notch/wings.h"
#include "platform/run_loop.h"

namespace pelko {

using namespace ui;

View NotBuiltYet(const std::string& what) {
    return Text(what + ": not built yet")
        .font(Font::system(12, FontWeight::medium))
        .foregroundStyle(ui::Color::white.opacity(0.55))
        .lineLimit(1)
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

HeaderForm headerForm(const NotchViewModel& vm, Date) {
    HeaderForm form;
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
    if (vm.area.get() == CameraArea::none && strip) form.right = HeaderForm::Right::empty;
    else if (!strip && !vm.isLocked.get()) form.right = HeaderForm::Right::badgeAndButton;
    else form.right = HeaderForm::Right::badge;
    form.labelled = !vm.clock.timerActive() && vm.clock.stopwatch->state != ClockState::Stopwatch::State::running;
    return form;
}

namespace {

View header(NotchViewModel& vm, const HeaderForm& form, Date at) {
    if (form.bandOnly) return View(ui::Color::clear).frame({.height = form.rowHeight});
    const Size notch = vm.notchSize.get();
    const double wing = (vm.size().width - notch.width) * 0.5;
    View left = form.left == HeaderForm::Left::tabs ? NotchTabs(vm) : View(ui::Color::clear);
    View right = View(ui::Color::clear);
    if (form.right != HeaderForm::Right::empty) {
        Views items{RunningClockBadge(vm.clock, at)};
        if (form.right == HeaderForm::Right::badgeAndButton) items.push_back(AddOnsButton{vm, form.labelled}.body());
        right = HStack(VerticalAlignment::center, 6, items).padding(Edges(Edge::trailing), 14).frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::trailing});
    }
    View row = Wings(notch.width, wing, left, right).frame({.height = form.rowHeight});
    if (!form.strip) return row;
    // FIXME: the add-on tab strip comes with the add-ons issue.
    return VStack(0, {row, NotBuiltYet("Add-on tab strip").frame({.height = 30})});
}

View clockPage(const ClockState& clock, Date at) {
    // The timer pane's tape is fresh each time the page is built; the view keeps it alive.
    auto tape = std::make_shared<TapeModel>(platform::RunLoop::main());
    tape->jump(clock.chosenMinutes.get());
    return EnvironmentReader([tape, &clock, at](const EnvironmentValues&) { return ClockView(clock, *tape, at); });
}

View page(NotchViewModel& vm, Date at) {
    const Page p = vm.page.get();
    // FIXME: the slide between pages (by movesForward) and the page spring come with animation.
    switch (p) {
        case Page::media:
            // FIXME: NowPlayingView comes with the notch kit's moving widgets.
            return NotBuiltYet("Now Playing page").padding(EdgeInsets{8, 16, 14, 16});
        case Page::clock:
            return clockPage(vm.clock, at).padding(EdgeInsets{6, 16, 14, 16});
        case Page::mirror:
            return NotBuiltYet("Mirror page").padding(EdgeInsets{6, 14, 14, 14});
        default:
            return NotBuiltYet(pageTitle(p) + " page").padding(EdgeInsets{6, 16, 14, 16}).frame(FlexFrame{.maxHeight = infinity});
    }
}

}  // namespace

View OpenNotchView(const std::shared_ptr<NotchViewModel>& vmPtr, Date at) {
    NotchViewModel& vm = *vmPtr;
    HeaderForm form = headerForm(vm, at);
    return VStack(HorizontalAlignment::center, 0, {header(vm, form, at), page(vm, at).id(std::string(vm.page->rawName()))});
}

}  // namespace pelko
