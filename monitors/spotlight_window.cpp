#include "monitors/spotlight_window.h"

namespace pelko {

namespace {

class NoSearchWindow final : public SpotlightWindow::Service {
public:
    std::optional<Rect> frame() const override { return std::nullopt; }
    platform::Cancellable placeWhenSettled(double, double) override { return {}; }
    platform::Cancellable restoreOriginalPosition() override { return {}; }
};

SpotlightWindow::Service* installed = nullptr;

}  // namespace

SpotlightWindow::Service& SpotlightWindow::service() {
    if (installed) return *installed;
    static NoSearchWindow none;
    return none;
}

void SpotlightWindow::setService(Service* service) { installed = service; }

}  // namespace pelko
