// The one-line row the moment cards are built of: a tinted symbol, a title with an optional
// smaller detail under it, and whatever stands at its end (a button, a meter, a figure):
//
//   MomentRow{"mic.fill", ui::Color::green, "All good", "", bars}.body()
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace pelko {

struct MomentRow {
    std::string symbol;
    ui::Color tint;
    std::string title;
    std::string detail;  // empty: none
    ui::View trailing = ui::EmptyView();

    ui::View body() const;
};

}  // namespace pelko
