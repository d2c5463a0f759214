// The open notch's content: a header level with the camera housing (the page tabs, the
// running-clock badge and the add-ons button, or the add-on tab strip below), then the
// current page. It draws no background of its own; the root view gives it its size.
#pragma once

#include <memory>
#include <string>

#include "app/notch_view_model.h"
#include "platform/ui/view.h"

namespace pelko {

ui::View OpenNotchView(const std::shared_ptr<NotchViewModel>& vm, Date at);
// What the moments page's cards read and reach, on the view model and the add-on registry.
std::shared_ptr<const struct MomentsContext> momentsContext(NotchViewModel& vm);

// The header's three forms (and the mirror page's bare band), from the model's state.
struct HeaderForm {
    enum class Left { empty, tabs };
    enum class Right { empty, badge, badgeAndButton };
    bool bandOnly = false;  // the mirror page: a transparent band of the notch's height
    double rowHeight = 0;
    Left left = Left::tabs;
    Right right = Right::badgeAndButton;
    bool strip = false;  // the add-on tab strip below the row
    bool labelled = true;  // the add-ons button carries its text
    bool operator==(const HeaderForm&) const = default;
};
HeaderForm headerForm(const NotchViewModel& vm, Date at);

// The plain stand-in for a page (or widget) whose subsystem is not built yet.
ui::View NotBuiltYet(const std::string& what);
// How many stand-ins were made so far: the add-on pictures leave out a page that shows one.
int NotBuiltYetCount();

}  // namespace pelko
