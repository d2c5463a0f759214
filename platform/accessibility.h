// Whether this process is trusted to read and move other programs' windows. Linux grants no
// such trust, so the answer is false unless something (a test, a later desktop form) sets it.
#pragma once

namespace pelko::platform {

inline bool& processTrustedForAccessibilityFlag() {
    static bool trusted = false;
    return trusted;
}
inline bool isProcessTrustedForAccessibility() {
    return processTrustedForAccessibilityFlag();
}
inline void setProcessTrustedForAccessibility(bool trusted) {
    processTrustedForAccessibilityFlag() = trusted;
}

}  // namespace pelko::platform
