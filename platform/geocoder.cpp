/*
 * Hands callers the installed geocoder, or a static fallback that answers each search with no
 * places and an error.
 */
#include "platform/geocoder.h"

#include "platform/run_loop.h"
#include "platform/service_slot.h"

namespace pelko::platform {

namespace {
class NoGeocoder final : public Geocoder {
public:
    void geocode(const std::string&, Completion done) override {
        // Posted rather than called, so done runs only after geocode() has returned.
        RunLoop::main().post([done = std::move(done)] { done(GeocodeResult{{}, "No geocoder is installed"}); });
    }
};
}  // namespace

Geocoder& Geocoder::shared() {
    static NoGeocoder none;
    return ServiceSlot<Geocoder>::get(none);
}
void Geocoder::setShared(Geocoder* geocoder) {
    ServiceSlot<Geocoder>::set(geocoder);
}

}  // namespace pelko::platform
