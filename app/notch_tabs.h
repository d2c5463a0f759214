// The row of page tabs at the top of the open notch (one tab per reachable page and the
// settings gear), and the add-ons button that opens the gallery and comes back from it.
// They keep no state; their actions change the view model's page or the settings, or open
// the settings window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/notch_view_model.h"
#include "platform/ui/view.h"

namespace pelko {

using Page = NotchViewModel::Page;

// A page's title and symbol, as the tabs and the layout editor show it.
std::string pageTitle(Page page);
std::string pageSymbol(Page page);

ui::View NotchTabs(NotchViewModel& vm);

struct TabIcon {
    NotchViewModel& vm;
    Page page;
    double width = 28;

    std::vector<ui::MenuItem> contextMenu() const;
    void click() const { vm.go(page); }
    ui::View body() const;
};

struct AddOnsButton {
    NotchViewModel& vm;
    bool labelled = true;

    void click() const;
    std::string help() const;
    ui::View body() const;
};

}  // namespace pelko
