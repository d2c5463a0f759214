// A page's empty or permission state, centred in all the space the page has: a symbol, a
// title, a detail line and an optional extra view (usually a SmallButton). A page returns it
// in place of its content:
//
//   if (items.empty()) return EmptyPage{"checklist", "Nothing due", "Add one below."}.body();
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace pelko {

struct EmptyPage {
    std::string symbol;
    std::string title;
    std::string detail;
    ui::View extra = ui::EmptyView();
    std::string note{};  // one small line under the rest, when not empty

    ui::View body() const;
};

}  // namespace pelko
