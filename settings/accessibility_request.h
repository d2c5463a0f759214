// Asking for the accessibility trust (the volume and brightness keys, the search bar, the window
// titles of where-was-I need it). On this system the trust is a grant the user gives Pelko once:
// explain() tells what it is for and, when the user goes on, gives it; openSettings() opens the
// pane where it shows and can be taken back.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/view.h"

namespace pelko::AccessibilityRequest {

inline constexpr const char* message = "This needs the Accessibility permission";
extern const char* const informative;
extern const char* const footer;

// Shows the alert over the settings window; `done` hears whether the user chose "Continue",
// after which the grant is given.
void explain(std::function<void(bool)> done);
// The extras pane, where the grant shows.
void openSettings();
// The pane's row for the grant: "Allow…" without it, "Take Back" with it.
ui::View grantRow(bool trusted);

}  // namespace pelko::AccessibilityRequest
