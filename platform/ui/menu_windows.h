// The windows of an open pop-up menu, one a level, each drawn by the view kit at its level's
// frame (MenuLevelView). They follow the tracker's levels: made as levels open, moved, redrawn,
// and let go of as levels close, the innermost first.
//
// WindowMenuPresenter is what the display servers' presenters share: the tracker, the level
// windows and the closing. A form makes each window, hands the input to the tracker (apply)
// and lets go of what it holds (its grabs) when the menu closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "platform/ui/menu_tracker.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/ui/view_host.h"

namespace pelko::ui {

class MenuWindows {
public:
    // A hidden window for a level at its frame (the levels before it have theirs).
    using Make = std::function<std::unique_ptr<platform::PanelWindow>(size_t level, Rect frame)>;
    explicit MenuWindows(Make make) : make_(std::move(make)) {}
    ~MenuWindows() { clear(); }
    MenuWindows(const MenuWindows&) = delete;
    MenuWindows& operator=(const MenuWindows&) = delete;

    void follow(const MenuTracker& tracker);
    void clear();
    size_t size() const { return levels_.size(); }
    bool empty() const { return levels_.empty(); }
    platform::PanelWindow& operator[](size_t level) const { return *levels_[level].window; }

private:
    struct Level {
        std::unique_ptr<platform::PanelWindow> window;
        std::unique_ptr<ViewHost> host;
    };
    void dropAfter(size_t count);
    Make make_;
    const MenuTracker* tracker_ = nullptr;
    std::vector<Level> levels_;
};

class WindowMenuPresenter : public MenuPresenter {
public:
    bool isShowing() const override { return tracker_.has_value(); }
    std::vector<Rect> frames() const override;
    void cancel() override { close(std::nullopt); }

protected:
    WindowMenuPresenter(platform::RunLoop& loop, MenuWindows::Make make) : loop_(loop), windows_(std::move(make)) {}
    // A form going away with a menu open calls it first: the windows go, nothing is chosen.
    void abandon();
    // Starts tracking the menu inside the bounds (a screen's frame) and shows its first level.
    void begin(std::vector<MenuItem> items, Anchor anchor, Rect bounds, Closed closed);
    void apply(MenuTracker::Outcome outcome);
    // The windows go and the form lets go (released()); the item acts on a later turn, once the
    // event that chose it is done with.
    void close(std::optional<MenuItem> chosen);
    virtual void released() {}

    platform::RunLoop& loop_;
    std::optional<MenuTracker> tracker_;
    MenuWindows windows_;

private:
    Closed closed_;
};

}  // namespace pelko::ui
