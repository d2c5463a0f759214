#include "app/notch_hosting_view.h"

#include "app/notch_view_model.h"
#include "platform/ui/view_node.h"

namespace pelko {

namespace {
NotchHostingView::RootView& rootView() {
    static NotchHostingView::RootView make;
    return make;
}
}  // namespace

void NotchHostingView::setRootView(RootView make) { rootView() = std::move(make); }
bool NotchHostingView::hasRootView() { return bool(rootView()); }

NotchHostingView::NotchHostingView(platform::PanelWindow& panel, NotchViewModel& vm) : panel_(panel), vm_(vm) {
    panel_.setPainter([this](cairo_t* cr, Size size, double scale) { draw(cr, size, scale); });
    // The change is announced before it is stored; the repaint comes on a later turn.
    changes_ = vm_.objectWillChange.subscribe([this] { panel_.setNeedsDisplay(); });
    // FIXME: mouse events reach the views through the kit's hit testing once the kit has it;
    // until then the controller hears the panel's presses itself.
}

NotchHostingView::~NotchHostingView() { panel_.setPainter({}); }

void NotchHostingView::draw(cairo_t* cr, Size size, double scale) {
    ++frames_;
    auto& make = rootView();
    if (!make) return;
    ui::LayoutPass pass;
    ui::Env env = std::make_shared<const ui::EnvironmentValues>();
    auto tree = ui::layoutView(make(vm_), size, env, pass);
    ui::reconcile(*tree, tree_.get());
    tree_ = std::move(tree);
    ui::drawRenderTree(ui::DrawContext{cr, scale}, *tree_);
}

}  // namespace pelko
