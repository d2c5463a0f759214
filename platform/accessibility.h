// Whether this process is trusted to read every key of the desktop and to read and move other
// programs' windows. Nothing in Linux grants that, so it is a grant the user gives once:
// trusted after the user has granted it, kept in the standard defaults suite under
// "accessibilityGranted"; untrusted until then.
#pragma once

#include <optional>

#include "platform/published.h"

namespace pelko::platform {

inline constexpr const char* accessibilityGrantKey = "accessibilityGranted";

bool isProcessTrustedForAccessibility();
// The user's grant (the settings window's request gives it); told to accessibilityGranted().
void grantAccessibility();
// Takes the grant back; checks from now on find the process untrusted.
void revokeAccessibility();
Signal<>& accessibilityGranted();
// Tests decide the answer themselves; none goes back to the user's grant.
void setProcessTrustedForAccessibility(std::optional<bool> trusted);

}  // namespace pelko::platform
