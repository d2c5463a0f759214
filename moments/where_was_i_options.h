// The where-was-I add-on's options, as the settings window's add-on pane shows them: how long an
// absence must last, whether the story pops up on coming back, and whether the window and
// document are remembered, which needs the accessibility trust. The pane gives the trust's
// request (explain, then open the pane that shows the grant).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "platform/ui/view.h"

namespace pelko {

struct WhereWasIOptions {
    Settings& settings;
    // Asks the user; the answer is whether they went on.
    std::function<void(std::function<void(bool)>)> explain;
    std::function<void()> openSettings;

    static constexpr const char* minutesLabel = "After being away for";
    static constexpr const char* popsUpLabel = "Show it as soon as I'm back";
    static constexpr const char* detailTitle = "Remember the window and document";
    static constexpr const char* detailLine =
        "Otherwise just the app. Reads the front window's title and file, which needs the Accessibility permission. "
        "Kept in memory only.";
    // The picker's choices: minutes and their names.
    static const std::vector<std::pair<int, std::string>>& choices();

    // The window-detail switch: switching on without the trust asks first (declining changes
    // nothing; going on opens the grant's pane and switches on at once); off never asks.
    void setDetail(bool on) const;

    ui::Views body() const;
};

}  // namespace pelko
