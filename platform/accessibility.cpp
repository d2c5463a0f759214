/*
 * Answers the trust check from an in-process override when one is set, otherwise from the flag in
 * the standard defaults.
 */
#include "platform/accessibility.h"

#include "platform/defaults.h"

namespace pelko::platform {

namespace {
std::optional<bool>& decided() {
    static std::optional<bool> trusted;
    return trusted;
}
}  // namespace

bool isProcessTrustedForAccessibility() {
    if (decided()) return *decided();
    return Defaults::standard().boolForKey(accessibilityGrantKey);
}

void grantAccessibility() {
    Defaults::standard().set(accessibilityGrantKey, true);
    // Sent after the flag is stored, so a subscriber that checks again at once reads the new
    // value.
    accessibilityGranted().send();
}

void revokeAccessibility() {
    Defaults::standard().remove(accessibilityGrantKey);
}

Signal<>& accessibilityGranted() {
    static Signal<> granted;
    return granted;
}

void setProcessTrustedForAccessibility(std::optional<bool> trusted) {
    decided() = trusted;
}

}  // namespace pelko::platform
