/*
 * Takes a menu from request to outcome. Both popUp forms go through open, which dismisses a menu
 * still showing, answers an empty one at once and hands any other to show. The memory presenter
 * holds one open menu at a time. Its cancel and choose clear that menu and announce the end of
 * tracking before finish runs the action and the callback, so either of these may open a new menu.
 */
#include "platform/ui/pop_up_menu.h"

#include "platform/menu.h"
#include "platform/service_slot.h"

namespace pelko::ui {

void MenuPresenter::popUp(std::vector<MenuItem> items, Point location, Closed closed) {
    open(std::move(items), location, std::move(closed));
}

void MenuPresenter::popUp(std::vector<MenuItem> items, Rect under, Closed closed) {
    open(std::move(items), under, std::move(closed));
}

void MenuPresenter::open(std::vector<MenuItem> items, Anchor anchor, Closed closed) {
    if (isShowing()) cancel();
    if (items.empty()) {
        if (closed) closed(std::nullopt);
        return;
    }
    show(std::move(items), anchor, std::move(closed));
}

MenuPresenter& MenuPresenter::shared() {
    static MemoryMenuPresenter fallback;
    return platform::ServiceSlot<MenuPresenter>::get(fallback);
}

void MenuPresenter::setShared(MenuPresenter* presenter) {
    platform::ServiceSlot<MenuPresenter>::set(presenter);
}

void MenuPresenter::announceOpened() {
    platform::Menu::didBeginTracking().send();
}
void MenuPresenter::announceClosed() {
    platform::Menu::didEndTracking().send();
}

void MenuPresenter::finish(const Closed& closed, const std::optional<MenuItem>& chosen) {
    if (chosen && chosen->action) {
        // Run from a copy, so the function stays alive even if the action destroys the item it
        // came from.
        auto action = chosen->action;
        action();
    }
    if (closed) closed(chosen);
}

void MemoryMenuPresenter::show(std::vector<MenuItem> items, Anchor anchor, Closed closed) {
    open_ = Open{{std::move(items), anchor}, std::move(closed)};
    ++count_;
    announceOpened();
}

std::vector<Rect> MemoryMenuPresenter::frames() const {
    if (!open_) return {};
    // With y up, the unit square hangs below the point: a menu at (5, 20) covers y 19 to 20.
    if (auto* p = std::get_if<Point>(&open_->shown.anchor)) return {Rect(p->x, p->y - 1, 1, 1)};
    return {std::get<Rect>(open_->shown.anchor)};
}

void MemoryMenuPresenter::cancel() {
    if (!open_) return;
    auto closed = std::move(open_->closed);
    open_.reset();
    announceClosed();
    finish(closed, std::nullopt);
}

bool MemoryMenuPresenter::choose(const std::vector<std::string>& path) {
    if (!open_ || path.empty()) return false;
    const std::vector<MenuItem>* items = &open_->shown.items;
    const MenuItem* found = nullptr;
    for (size_t depth = 0; depth < path.size(); ++depth) {
        found = nullptr;
        // The search does not stop at a match, so the last of several selectable items with the
        // same title wins.
        for (const auto& item : *items)
            if (item.isSelectable() && item.title == path[depth]) found = &item;
        if (!found) return false;
        items = &found->submenu;
    }
    if (!found->submenu.empty()) return false;
    // Copied before the reset, since found points into the menu that the reset destroys.
    MenuItem chosen = *found;
    auto closed = std::move(open_->closed);
    open_.reset();
    announceClosed();
    finish(closed, chosen);
    return true;
}

}  // namespace pelko::ui
