/*
 * Keeps one process-wide maker in a function-local static; make() calls it, or returns null while
 * it is empty, as it is until setMaker() fills it.
 */
#include "media/lock_screen_layer.h"

namespace pelko {

namespace {
std::function<std::unique_ptr<LockScreenLayer>()>& maker() {
    static std::function<std::unique_ptr<LockScreenLayer>()> installed;
    return installed;
}
}  // namespace

std::unique_ptr<LockScreenLayer> LockScreenLayer::make() { return maker() ? maker()() : nullptr; }

void LockScreenLayer::setMaker(std::function<std::unique_ptr<LockScreenLayer>()> m) { maker() = std::move(m); }

}  // namespace pelko
