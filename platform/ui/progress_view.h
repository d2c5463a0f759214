// The platform's indeterminate progress indicator: eight ticks around a circle whose brightest
// tick steps round eight times a second, in the foreground colour.
#pragma once

#include "platform/ui/view.h"

namespace pelko::ui {

enum class ControlSize { small, regular };

View ProgressView(ControlSize size = ControlSize::regular);

}  // namespace pelko::ui
