#include "addons/add_ons.h"

#include "platform/paths.h"

namespace pelko {

AddOns::AddOns(platform::RunLoop& loop)
    : focus(loop), weather(loop), calls(loop), progress(loop, platform::paths::downloads()) {}

namespace {
AddOns*& installed() {
    static AddOns* p = nullptr;
    return p;
}
}  // namespace

AddOns& AddOns::shared() {
    if (installed()) return *installed();
    static AddOns registry{platform::RunLoop::main()};
    return registry;
}
void AddOns::setShared(AddOns* registry) { installed() = registry; }

}  // namespace pelko
