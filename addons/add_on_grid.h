// The add-on grid: one tile per add-on of a list, in the given number of columns; a click
// switches that add-on on or off with a spring. The gallery page shows it over every add-on;
// any list, column count and label colour work.
#pragma once

#include <vector>

#include "addons/add_on.h"
#include "core/settings.h"
#include "platform/ui/view.h"

namespace pelko {

struct AddOnGrid {
    Settings& settings;
    int columns = 5;
    std::vector<AddOn> addOns;
    ui::Color label = ui::Color::white;

    ui::View body() const;
    ui::View tile(AddOn addOn) const;
};

}  // namespace pelko
