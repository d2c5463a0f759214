/*
 * Keeps one panel window per open menu level in step with the tracker, and carries a menu from
 * opening to closing. begin() stores the tracker and follows it; input then comes as outcomes to
 * apply(), which follows again on a redraw or ends in close(). The windows point at the
 * presenter's tracker, so they are cleared before it is reset.
 */
#include "platform/ui/menu_windows.h"

namespace pelko::ui {

void MenuWindows::dropAfter(size_t count) {
    // A submenu's window goes before the one it hangs from.
    while (levels_.size() > count) levels_.pop_back();
}

void MenuWindows::clear() {
    dropAfter(0);
    tracker_ = nullptr;
}

void MenuWindows::follow(const MenuTracker& tracker) {
    tracker_ = &tracker;
    const auto& levels = tracker.levels();
    dropAfter(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        // Surplus windows are gone by now, so i equals levels_.size() just where one is lacking:
        // with one window and three levels, at 1 and then 2.
        if (i == levels_.size()) {
            Level level;
            level.window = make_(i, levels[i].frame);
            // The levels before it stay shown, and the next follow() tries this one again.
            if (!level.window) return;
            level.host = std::make_unique<ViewHost>(level.window->backingScale());
            // The host lives on the heap, so this raw pointer holds when the Level moves into the
            // vector or the vector grows.
            level.window->setPainter([this, i, host = level.host.get()](cairo_t* cr, Size size, double scale) {
                if (!tracker_ || i >= tracker_->levels().size()) return;
                // A window drawn at a new scale of the desktop's.
                host->setScale(scale);
                host->update(MenuLevelView(tracker_->levels()[i], *tracker_), size);
                host->draw(cr);
            });
            levels_.push_back(std::move(level));
        }
        auto& window = *levels_[i].window;
        if (window.frame() != levels[i].frame) window.setFrame(levels[i].frame);
        window.orderFront();
        window.setNeedsDisplay();
    }
}

}  // namespace pelko::ui

namespace pelko::ui {

std::vector<Rect> WindowMenuPresenter::frames() const {
    std::vector<Rect> out;
    if (tracker_)
        for (const auto& level : tracker_->levels()) out.push_back(level.frame);
    return out;
}

void WindowMenuPresenter::abandon() {
    if (!tracker_) return;
    released();
    windows_.clear();
    tracker_.reset();
    // The callback is dropped without being run, unlike in close().
    closed_ = {};
    announceClosed();
}

void WindowMenuPresenter::begin(std::vector<MenuItem> items, Anchor anchor, Rect bounds, Closed closed) {
    tracker_.emplace(std::move(items), anchor, bounds);
    closed_ = std::move(closed);
    announceOpened();
    windows_.follow(*tracker_);
}

void WindowMenuPresenter::apply(MenuTracker::Outcome outcome) {
    using Outcome = MenuTracker::Outcome;
    switch (outcome) {
        case Outcome::none:
            break;
        case Outcome::redraw:
            windows_.follow(*tracker_);
            break;
        case Outcome::chosen:
            close(tracker_->chosen());
            break;
        case Outcome::dismissed:
            close(std::nullopt);
            break;
    }
}

void WindowMenuPresenter::close(std::optional<MenuItem> chosen) {
    if (!tracker_) return;
    released();
    windows_.clear();
    tracker_.reset();
    // Taken out before announceClosed(), so a menu begun from within that call would keep its own
    // callback.
    Closed closed = std::move(closed_);
    closed_ = {};
    announceClosed();
    loop_.post([closed = std::move(closed), chosen = std::move(chosen)] { finish(closed, chosen); });
}

}  // namespace pelko::ui
