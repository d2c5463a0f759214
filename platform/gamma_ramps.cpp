/*
 * Implements the in-memory gamma ramps and the access to the shared service, with an empty
 * in-memory set as the fallback.
 */
#include "platform/gamma_ramps.h"

#include "platform/service_slot.h"

namespace pelko::platform {

std::vector<uint32_t> MemoryGammaRamps::active() {
    std::vector<uint32_t> out;
    for (auto& [id, t] : tables) out.push_back(id);
    return out;
}

std::optional<GammaTable> MemoryGammaRamps::read(uint32_t id) {
    auto it = tables.find(id);
    if (it == tables.end() || it->second.size() < 2) return std::nullopt;
    return it->second;
}

bool MemoryGammaRamps::write(uint32_t id, const GammaTable& table) {
    auto it = tables.find(id);
    // A write never adds a controller or changes the length of its ramp.
    if (it == tables.end() || it->second.size() != table.size()) return false;
    it->second = table;
    ++writes;
    return true;
}

GammaRamps& GammaRamps::shared() {
    static MemoryGammaRamps none;
    return ServiceSlot<GammaRamps>::get(none);
}

void GammaRamps::setShared(GammaRamps* ramps) {
    ServiceSlot<GammaRamps>::set(ramps);
}

GammaTable identityTable(size_t n) {
    GammaTable t;
    for (size_t i = 0; i < n; ++i) {
        // Three samples give 0, 0.5 and 1; a single one gives 0, since n - 1 would divide by zero.
        float v = n > 1 ? float(double(i) / double(n - 1)) : 0.f;
        t.red.push_back(v);
        t.green.push_back(v);
        t.blue.push_back(v);
    }
    return t;
}

}  // namespace pelko::platform
