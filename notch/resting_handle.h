// The small capsule under a closed notch on screens without a camera housing. When it shows
// and where it sits is the root view's choice.
#pragma once

#include "platform/ui/view.h"

namespace pelko {

ui::View RestingHandle();

}  // namespace pelko
