// Pop-up and context menus: a menu as data (MenuItem) shown at a point or under a rectangle,
// tracked until the user picks an item or dismisses it. The presenter then closes the menu,
// runs the chosen item's action and calls `closed` with the item, on the main loop. Points
// are global (origin at the bottom left of the primary screen, y up).
//
// While a menu is open the program's menu tracking is announced (platform::Menu's signals),
// so hover logic holds still. The program installs the X form; the memory form stands in for
// tests and for a run without a display.
#pragma once

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui/interaction.h"

namespace pelko::ui {

class MenuPresenter {
public:
    using Closed = std::function<void(const std::optional<MenuItem>& chosen)>;
    // Where a menu opens: its top-left corner at a point, or just below a rectangle (above it
    // where there is no room below).
    using Anchor = std::variant<Point, Rect>;

    virtual ~MenuPresenter() = default;

    // A menu already open is dismissed first. An empty menu does not open (closed gets none).
    void popUp(std::vector<MenuItem> items, Point location, Closed closed = {});
    void popUp(std::vector<MenuItem> items, Rect under, Closed closed = {});
    virtual bool isShowing() const = 0;
    // The frames of the open menu and its open submenus; empty while none shows.
    virtual std::vector<Rect> frames() const = 0;
    // Dismisses the open menu, as Escape does.
    virtual void cancel() = 0;

    static MenuPresenter& shared();
    // The program installs the display's; nullptr restores the memory fallback.
    static void setShared(MenuPresenter* presenter);

protected:
    void open(std::vector<MenuItem> items, Anchor anchor, Closed closed);
    virtual void show(std::vector<MenuItem> items, Anchor anchor, Closed closed) = 0;
    // The menu began or ended tracking.
    static void announceOpened();
    static void announceClosed();
    // After the menu has closed: the chosen item's action, then `closed`.
    static void finish(const Closed& closed, const std::optional<MenuItem>& chosen);
};

// Keeps what it was asked to show; tests pick an item or dismiss. Choosing acts at once.
class MemoryMenuPresenter final : public MenuPresenter {
public:
    struct Shown {
        std::vector<MenuItem> items;
        Anchor anchor;
    };

    bool isShowing() const override { return open_.has_value(); }
    std::vector<Rect> frames() const override;
    void cancel() override;

    // The open menu, if any.
    const Shown* shown() const { return open_ ? &open_->shown : nullptr; }
    // Picks the item with this title, following the path of submenu titles before it; false
    // (and the menu stays open) when there is no such selectable item.
    bool choose(const std::vector<std::string>& path);
    bool choose(const char* title) { return choose(std::vector<std::string>{title}); }
    int count() const { return count_; }

private:
    void show(std::vector<MenuItem> items, Anchor anchor, Closed closed) override;
    struct Open {
        Shown shown;
        Closed closed;
    };
    std::optional<Open> open_;
    int count_ = 0;
};

}  // namespace pelko::ui
