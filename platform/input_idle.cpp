#include "platform/input_idle.h"

#include "platform/service_slot.h"

namespace pelko::platform {

namespace {
// Where no display server tells, no input is ever seen.
class NoInput final : public InputIdle {
public:
    double secondsSinceLastEvent() const override { return never; }
    double secondsSinceLastKeyDown() const override { return never; }
    static constexpr double never = 1e9;
};
}  // namespace

InputIdle& InputIdle::shared() {
    static NoInput none;
    return ServiceSlot<InputIdle>::get(none);
}

void InputIdle::setShared(InputIdle* idle) {
    ServiceSlot<InputIdle>::set(idle);
}

}  // namespace pelko::platform
