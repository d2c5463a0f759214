// The settings window's notch pane preview: the demo notch on a small staged screen, shaped
// like the user's own notch, playing what the pane's rows point at.
#pragma once

#include <memory>

#include "settings/settings_panes.h"

namespace pelko {

std::shared_ptr<NotchPreview> makeNotchPanePreview();
// Makes the pane show it (the pane sits below the demo notch, so the program hands it over).
void installNotchPanePreview();

}  // namespace pelko
