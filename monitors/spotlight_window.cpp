#include "monitors/spotlight_window.h"

#include "platform/service_slot.h"

namespace pelko {

namespace {

class NoSearchWindow final : public SpotlightWindow::Service {
public:
    std::optional<Rect> frame() const override { return std::nullopt; }
    platform::Cancellable placeWhenSettled(double, double) override { return {}; }
    platform::Cancellable restoreOriginalPosition() override { return {}; }
};

}  // namespace

SpotlightWindow::Service& SpotlightWindow::service() {
    static NoSearchWindow none;
    return platform::ServiceSlot<Service>::get(none);
}

void SpotlightWindow::setService(Service* service) { platform::ServiceSlot<Service>::set(service); }

}  // namespace pelko
