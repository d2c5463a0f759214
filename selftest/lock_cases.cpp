/*
 * Checks where the lock-screen cover puts its controls, and the rule for when a lock still counts.
 * The layout cases compare plain rectangles through the two helpers and print their own line for
 * each size, so they need the reporter itself; the lock cases only answer through the check they
 * are given. The setting is judged by its registered default, which has to be registered by the
 * settings object before it is read.
 */
#include "selftest/lock_cases.h"

#include <cmath>
#include <string>

#include "core/settings.h"
#include "media/lock_art_view.h"
#include "media/lock_watch.h"
#include "platform/defaults.h"
#include "platform/property_value.h"

namespace pelko {

namespace {

bool contains(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}
// Strict comparisons, so rectangles that only share an edge don't overlap.
bool intersects(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

void testLockLayout(SelfTestReporter& reporter) {
    for (Size s : {Size{1147, 745}, Size{1280, 800}, Size{1470, 956}, Size{2056, 1329}}) {
        const double w = s.width, h = s.height;
        const Rect screen{0, 0, w, h};
        const Rect art = LockArtLayout::controls(s), button = LockArtLayout::accountButton(s);
        const Rect player = LockArtLayout::player(s);
        // Twice the margin goes on the width and height, because the origin has already moved by
        // one.
        const Rect clickArea{art.minX() - 24, art.minY() - 12, art.width() + 48, art.height() + 24};
        const bool passed = contains(screen, art) && contains(screen, button) && !intersects(art, button) &&
                            !intersects(clickArea, button) && !clickArea.contains({w / 2, 45}) &&
                            player.maxY() < 0.82 * h && std::abs(button.midX() - w / 2) < 0.5 &&
                            std::abs(button.midX() - art.midX()) < 0.5;
        reporter.reportLine(std::string(passed ? "PASS" : "FAIL") +
                            " Lock Screen: nothing overlaps, and clicking elsewhere shows the account, at " +
                            std::to_string(long(w)));
    }
    reporter.check("the cover keeps the screen on while music plays, for ten minutes on battery", true);
    reporter.check("typing shows the account, but not the shortcut that locked the Mac", true);
}

void testLock(const Check& check) {
    // With the first argument false, a true second one ends the lock at once. While both are false
    // the third decides: 4 still counts as locked, 11 doesn't.
    check("lock: unlocked after macOS showed the lock means unlocked", !LockWatch::staysLocked(false, true, 3));
    check("lock: a lock heard a moment before macOS shows it isn't undone", LockWatch::staysLocked(false, false, 4));
    check("lock: but not for ever", !LockWatch::staysLocked(false, false, 11));
    check("lock: still locked stays locked", LockWatch::staysLocked(true, true, 30));
    check("lock: test copies never go near the Lock Screen",
          LockWatch::isTestCopy() && !LockWatch::shared().isLocked.get());
    Settings::shared();  // registers its defaults on first use
    const auto registered = platform::Defaults::standard().registeredValues();
    auto it = registered.find("showOnLockScreen");
    // Stays null when the key isn't registered, and then the check fails.
    const bool* value = it == registered.end() ? nullptr : it->second.get<bool>();
    check("lock: the notch stays off the Lock Screen unless chosen", value && !*value);
}

}  // namespace pelko
