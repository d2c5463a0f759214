/*
 * Warms the screen through a blue-light client and later puts the user's own setting back. warm()
 * saves the enabled flag and strength in the defaults before its first change, and restore() reads
 * that pair, applies it and deletes it. The saved pair is thus also the mark that a restore is
 * still due, even in a later run.
 */
#include "monitors/night_shift.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/service_slot.h"

namespace pelko {

namespace {
// Returns a reference to the static pointer, so setShared() can assign through it. The pointer
// does not own the client.
BlueLightClient*& installed() {
    static BlueLightClient* client = nullptr;
    return client;
}
// NaN needs its own case, since std::clamp would hand it back unchanged.
float clamped(double v) {
    return std::isnan(v) ? 0.f : float(std::clamp(v, 0.0, 1.0));
}
}  // namespace

BlueLightClient* BlueLightClient::shared() {
    return installed();
}
void BlueLightClient::setShared(BlueLightClient* client) {
    installed() = client;
}

bool MemoryBlueLightClient::getBlueLightStatus(uint8_t* record) {
    calls.push_back("getBlueLightStatus:");
    if (!answers) return false;
    record[1] = enabled;
    record[32] = available;
    return true;
}
bool MemoryBlueLightClient::getStrength(float* s) {
    calls.push_back("getStrength:");
    if (!answers) return false;
    *s = strength;
    return true;
}
void MemoryBlueLightClient::setStrength(float s, bool) {
    calls.push_back("setStrength:commit:");
    strength = s;
}
void MemoryBlueLightClient::setEnabled(bool on) {
    calls.push_back("setEnabled:");
    enabled = on;
}

std::unique_ptr<NightShift> NightShift::make(platform::Defaults& defaults, BlueLightClient* client) {
    if (!client) return nullptr;
    std::unique_ptr<NightShift> shift(new NightShift(defaults, *client));
    auto s = shift->status();
    if (!s || !s->available) return nullptr;
    return shift;
}

std::optional<NightShift::Status> NightShift::status() {
    std::vector<uint8_t> record(128, 0);
    if (!client_.getBlueLightStatus(record.data())) return std::nullopt;
    return Status{record[1] != 0, record[32] != 0};
}

std::optional<float> NightShift::strength() {
    // Starts out of range, so a client that reports success without writing a value yields none.
    float s = -1;
    if (!client_.getStrength(&s)) return std::nullopt;
    if (s >= 0 && s <= 1) return s;
    return std::nullopt;
}

void NightShift::warm(double amount) {
    // With a pair already saved, a second warm() must not save again: it would record the warmed
    // state as the user's own.
    if (!defaults_.object(key)) {
        if (auto s = status()) {
            platform::PropertyArray before{s->enabled ? 1.0 : 0.0, double(strength().value_or(0.5f))};
            defaults_.set(key, before);
        }
    }
    // Strength goes first, so that Night Shift comes on at the wanted value.
    client_.setStrength(clamped(amount), true);
    if (auto s = status(); s && !s->enabled) client_.setEnabled(true);
}

void NightShift::restore() {
    auto saved = defaults_.object(key);
    if (!saved) return;
    auto* array = saved->get<platform::PropertyArray>();
    if (!array) return;
    std::vector<double> numbers;
    for (auto& v : *array) {
        // Whole numbers are accepted beside doubles; another type leaves both the client and the
        // saved pair untouched.
        if (!v.is<double>() && !v.is<int64_t>()) return;
        numbers.push_back(*v.asDouble());
    }
    if (numbers.size() != 2) return;
    client_.setStrength(clamped(numbers[1]), true);
    client_.setEnabled(numbers[0] != 0);
    // Removed last, so a run that ends before this point can still restore at the next start.
    defaults_.remove(key);
}

}  // namespace pelko
