#include "app/notch_hosting_view.h"

#include <algorithm>
#include <cmath>

#include "app/notch_view_model.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/ui/text_engine.h"
#include "platform/url_text.h"

namespace pelko {

namespace {
NotchHostingView::RootView& rootView() {
    static NotchHostingView::RootView make;
    return make;
}
}  // namespace

void NotchHostingView::setRootView(RootView make) { rootView() = std::move(make); }
bool NotchHostingView::hasRootView() { return bool(rootView()); }

NotchHostingView::NotchHostingView(platform::PanelWindow& panel, NotchViewModel& vm, platform::RunLoop& loop)
    : panel_(panel),
      vm_(vm),
      loop_(loop),
      host_(panel.backingScale(), {}, &loop),
      nextFrame_(loop, [this] { panel_.setNeedsDisplay(); }),
      pacedFrame_(loop, [this] { panel_.setNeedsDisplay(); }) {
    // The panel keeps its pixels: each frame draws and sends only what changed.
    panel_.setPartialPainter([this](cairo_t* cr, Size size, double scale, bool whole) {
        host_.setScale(scale);
        return drawChanges(cr, size, whole);
    });
    // The change is announced before it is stored; the repaint comes on a later turn and builds
    // the root view anew.
    changes_ = vm_.objectWillChange.subscribe([this] { rebuild(); });
    // What the open notch's pages made the caches keep goes once it has been closed a while.
    openness_ = vm_.isOpen.sinkChanges([this](bool open) {
        release_.cancel();
        scaledGlyphs_.cancel();
        if (open) return;
        scaledGlyphs_ = loop_.schedule(scaledGlyphsAfter, [] { ui::TextEngine::releaseScaledGlyphs(); });
        release_ = loop_.schedule(releaseAfter, [] { ui::ViewHost::releaseSharedCaches(); });
    });
    host_.needsDisplay = [this] { rebuild(); };
    // A view that observes a model of its own (the visualiser, the spectrum's levels) changed:
    // it alone is laid out again, at most once a frame.
    host_.needsFrame = [this] { requestFrame(); };
    host_.cursorChanged = [this](ui::Cursor cursor) { panel_.setCursor(cursor); };
    // A secondary click's menu opens where it was asked for, in global points.
    host_.showContextMenu = [this](const ui::ContextMenu& menu) {
        Rect frame = panel_.frame();
        ui::MenuPresenter::shared().popUp(menu.items,
                                          Point{frame.minX() + menu.location.x, frame.maxY() - menu.location.y});
    };
    // A pop-up button's menu opens just below it (the rectangle in global points, its bottom
    // edge the lower y).
    host_.showPopUpMenu = [this](std::vector<ui::MenuItem> items, Rect under) {
        Rect frame = panel_.frame();
        ui::MenuPresenter::shared().popUp(
            std::move(items),
            Rect{frame.minX() + under.minX(), frame.maxY() - under.maxY(), under.width(), under.height()});
    };
    host_.focusChanged = [this](bool focused) {
        if (onFieldFocus) onFieldFocus(focused);
    };
    // A tile dragged out hands its file to the program it is dropped on.
    host_.beginDragOut = [this](const ui::DragItem& item) {
        if (item.filePath) panel_.beginDragOut({platform::fileURL(*item.filePath)});
    };
    // Files dragged from other programs: a text/uri-list is the kit's file addresses.
    panel_.acceptsDrag = [this](Point at, const std::vector<std::string>& types) {
        return std::find(types.begin(), types.end(), "text/uri-list") != types.end() &&
               host_.acceptsDrop(at, {ui::kFileURLType});
    };
    panel_.dropURIs = [this](Point at, const std::vector<std::string>& uris) {
        std::vector<ui::DropItem> items;
        for (const auto& uri : uris) items.push_back({ui::kFileURLType, uri});
        const bool taken = host_.drop(at, items);
        rebuild();
        return taken;
    };
}

NotchHostingView::~NotchHostingView() {
    panel_.setPainter({});
    panel_.acceptsDrag = nullptr;
    panel_.dropURIs = nullptr;
}

void NotchHostingView::releaseCachesLater() {
    if (vm_.isOpen.get()) return;  // its closing lets them go
    release_ = loop_.schedule(releaseAfter, [] { ui::ViewHost::releaseSharedCaches(); });
}

void NotchHostingView::draw(cairo_t* cr, Size size, double scale) {
    host_.setScale(scale);
    if (!layOut(size)) return;
    host_.draw(cr);
}

std::vector<Rect> NotchHostingView::drawChanges(cairo_t* cr, Size size, bool whole) {
    if (!layOut(size)) return whole ? std::vector<Rect>{{0, 0, size.width, size.height}} : std::vector<Rect>{};
    return host_.drawChanges(cr, whole);
}

bool NotchHostingView::layOut(Size size) {
    ++frames_;
    auto& make = rootView();
    if (!make) return false;
    host_.setKeyWindow(panel_.isKeyWindow());
    // The root view is built only when what it reads may have changed; otherwise the host lays
    // out what changes by itself (timelines, observed views) where it stands, or only samples
    // the animations.
    if (stale_ || size != size_ || !host_.renderTree()) {
        stale_ = false;
        size_ = size;
        const uint64_t started = ui::startedAnimations();
        host_.update(make(vm_), size);
        // A change that set nothing moving (most of the model's) leaves the frames with the
        // levels' changes.
        if (ui::startedAnimations() != started) lastUpdate_ = loop_.uptime();
    } else {
        host_.refresh();
    }
    const double now = loop_.uptime();
    allowance_ = std::max(frameAllowance(now) - 1, 0.0);
    allowanceAt_ = now;
    pacedFrame_.cancel();
    nextFrame_.cancel();
    if (auto deadline = host_.nextDeadline()) {
        double wait = std::max(*deadline - now, frameInterval);
        // While changes come about once a frame (the visualiser's levels, one a sound block),
        // the animation's next frame waits for the next change, which draws it in its own
        // wake-up; at most half a frame, so a change that does not come leaves it little late.
        if (changesFlow(now)) wait += maxFrameDelay;
        nextFrame_.schedule(wait);
    }
    return true;
}

void NotchHostingView::noteChange(double now) {
    // Several observed views of one object hear the same change at once.
    if (lastChange_ >= 0 && now - lastChange_ < sameChange) return;
    const double gap = lastChange_ >= 0 ? now - lastChange_ : 0;
    lastChange_ = now;
    // A pause ends the rhythm; otherwise the mean follows the last few gaps, so that uneven
    // arrivals of a steady source still count as one a frame.
    if (gap <= 0 || gap > 2 * (frameInterval + maxFrameDelay))
        changeGap_ = 0;
    else
        changeGap_ = changeGap_ > 0 ? 0.75 * changeGap_ + 0.25 * gap : gap;
}

bool NotchHostingView::changesFlow(double now) const {
    // Only changes that come about once a frame: faster ones are drawn by the frame after
    // them anyway, slower ones leave frames of their own between them.
    if (changeGap_ < frameInterval * 0.9 || changeGap_ > frameInterval + maxFrameDelay) return false;
    // What a change of the view model set moving (the body's spring as the notch opens) keeps
    // every frame.
    if (now - lastUpdate_ < fullRateAfterUpdate) return false;
    // The next change is still to come.
    return lastChange_ + changeGap_ > now;
}

double NotchHostingView::frameAllowance(double now) const {
    return std::min(allowance_ + (now - allowanceAt_) / frameInterval, earlyFrames);
}

void NotchHostingView::rebuild() {
    stale_ = true;
    panel_.setNeedsDisplay();
}

void NotchHostingView::requestFrame() {
    const double now = loop_.uptime();
    noteChange(now);
    const double allowance = frameAllowance(now);
    if (allowance >= 1) return panel_.setNeedsDisplay();
    if (!pacedFrame_.isActive()) pacedFrame_.schedule((1 - allowance) * frameInterval);
}

void NotchHostingView::mouse(const platform::MouseEvent& event) {
    using Kind = platform::MouseEventKind;
    auto button = event.button == platform::MouseButton::right ? ui::MouseButton::secondary : ui::MouseButton::primary;
    switch (event.kind) {
    case Kind::moved:
    case Kind::entered: host_.pointerMoved(event.location); break;
    case Kind::exited: host_.pointerExited(); break;
    case Kind::down: host_.pointerDown(event.location, button, event.clickCount, event.modifiers); break;
    case Kind::up: host_.pointerUp(event.location); break;
    }
}

bool NotchHostingView::key(const platform::KeyEvent& event) {
    if (!event.down) return false;
    return host_.keyDown({event.keysym, event.text, event.modifiers});
}

void NotchHostingView::scroll(const platform::ScrollEvent& event) {
    Rect frame = panel_.frame();
    ui::ScrollEvent e;
    e.location = {event.location.x - frame.minX(), frame.maxY() - event.location.y};
    e.deltaX = event.scrollingDeltaX;
    e.deltaY = event.scrollingDeltaY;
    e.precise = event.hasPreciseScrollingDeltas;
    if (host_.scrollWheel(e)) rebuild();
}

}  // namespace pelko
