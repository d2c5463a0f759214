/*
 * Wraps a demo notch model in a staged screen for the settings pane, and passes the model's
 * changes on so that the pane draws again.
 */
#include "render/notch_pane_preview.h"

#include "core/camera_layout.h"
#include "platform/run_loop.h"
#include "platform/ui/animation.h"
#include "render/demo_model.h"
#include "render/staged_screen.h"

namespace pelko {
namespace {

class StagedNotchPreview : public NotchPreview {
public:
    StagedNotchPreview() : vm_(makeDemoModel(NotchViewModel::Presentation::music)) {
        vm_->apply(CameraLayout::current());
        // The callback captures `this`; keeping the subscription as a member ties it to the
        // preview's life.
        changes_ = vm_->objectWillChange.subscribe([this] { objectWillChange.send(); });
    }

    void show(NotchPresentation presentation, bool lockScreen) override {
        // Announced before the assignment, as observers are told that a change is coming.
        vm_->objectWillChange.send();
        vm_->forcedPresentation = presentation;
        // Only the Lock Screen flag is set inside the animation; the presentation changes outside
        // it.
        ui::withAnimation(ui::Animation::easeInOut(0.3), [&] { lockScreen_ = lockScreen; });
    }

    ui::View view() override {
        StagedScreen screen;
        screen.scale = 1.25;
        screen.menuItems = false;
        screen.lockScreen = lockScreen_.get();
        screen.hasBattery = true;
        return screen.body(vm_, platform::RunLoop::main().now());
    }

private:
    std::shared_ptr<NotchViewModel> vm_;
    Published<bool> lockScreen_{this, false};
    Subscription changes_;
};

}  // namespace

std::shared_ptr<NotchPreview> makeNotchPanePreview() { return std::make_shared<StagedNotchPreview>(); }

void installNotchPanePreview() { setNotchPreviewMaker(makeNotchPanePreview); }

}  // namespace pelko
