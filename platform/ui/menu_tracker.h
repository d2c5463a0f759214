// What a window host needs to show a pop-up menu: the open menu and its open submenus as
// levels with their frames, the highlighted items, and the rules of the pointer (hover
// highlights and opens submenus, a click or a release on an item picks it, a press outside
// dismisses) and of the keys (arrows, Return, Space, Escape; Alt shows the alternates).
// `MenuLevelView` draws one level; the host puts each level in a window of its frame.
//
// Points are global (origin at the bottom left of the primary screen, y up); a level's
// drawing is in its own space (origin top left, y down).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/ui/view.h"

namespace pelko::ui {

class MenuTracker {
public:
    // Sizes of the menu's parts, in points.
    static constexpr double rowHeight = 22, dividerHeight = 9, verticalInset = 5, minimumWidth = 140, cornerRadius = 7;

    struct Level {
        std::vector<MenuItem> items;
        std::vector<Rect> rows;  // each item's rectangle in the level's own space
        Rect frame;              // global
        std::optional<size_t> highlighted;
    };

    enum class Outcome { none, redraw, chosen, dismissed };

    // Opens at the anchor, kept inside `bounds` (the screen's frame).
    MenuTracker(std::vector<MenuItem> items, MenuPresenter::Anchor anchor, Rect bounds);

    const std::vector<Level>& levels() const { return levels_; }
    bool showsAlternates() const { return alternates_; }
    // The item picked (its alternate when that was shown), once the outcome was `chosen`.
    const std::optional<MenuItem>& chosen() const { return chosen_; }
    // What a row shows: the item, or its alternate while Alt is held.
    const MenuItem& shown(const MenuItem& item) const;

    Outcome pointerMoved(Point global);
    Outcome pointerDown(Point global);
    Outcome pointerUp(Point global);
    // X key symbols: arrows, Return, keypad Enter, space, Escape, Home, End, the Alt keys.
    Outcome key(uint32_t keysym, bool down);

    // The width a level needs for its items.
    static double width(const std::vector<MenuItem>& items);

private:
    Level makeLevel(std::vector<MenuItem> items) const;
    // Places a level with its first row beside `row` (global) of the level before it.
    void openSubmenu(size_t parent);
    void closeAfter(size_t depth);
    std::optional<std::pair<size_t, size_t>> hit(Point global) const;  // level, row
    std::optional<size_t> step(const Level& level, std::optional<size_t> from, int direction) const;
    Outcome pick(size_t level, size_t row);

    std::vector<Level> levels_;
    Rect bounds_;
    bool alternates_ = false;
    std::optional<MenuItem> chosen_;
};

// One level of an open menu, drawn at its frame's size.
View MenuLevelView(const MenuTracker::Level& level, const MenuTracker& tracker);

}  // namespace pelko::ui
