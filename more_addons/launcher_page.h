// The launcher's notch page: a grid of five columns, one tile per item and an add tile last; a
// click starts an application (and closes the notch) or runs a shortcut (the notch stays open
// for its spinner and any failure). Each visit lists the shortcuts afresh.
#pragma once

#include <functional>

#include "more_addons/launcher.h"
#include "platform/desktop_entry.h"
#include "platform/ui/view.h"

namespace pelko {

struct LauncherPage {
    Launcher& launcher;
    std::function<void()> requestClose;  // the view model's: closes the notch
    // The applications the add tile offers (the desktop's by default).
    std::function<std::vector<platform::DesktopEntry>()> applications;

    ui::View body() const;
    ui::View tile(const Launcher::Item& item) const;
    ui::View addTile() const;
    std::vector<ui::MenuItem> addMenu() const;

    static constexpr const char* hint = "Add your favourite apps, and shortcuts from Apple's Shortcuts app.";
    static constexpr const char* noShortcuts = "None yet. Make one in the Shortcuts app.";

private:
    ui::View content() const;
};

}  // namespace pelko
