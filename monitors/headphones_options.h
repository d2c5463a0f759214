// The headphones add-on's options, shown in its pane of the settings window: two switches,
// each with its explanation, bound to the settings the headphone helper reads at each change.
#pragma once

#include "core/settings.h"
#include "platform/ui/view.h"

namespace pelko {

ui::View HeadphonesOptions(Settings& settings);

}  // namespace pelko
