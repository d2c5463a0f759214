#include "monitors/brightness_monitor.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/screens.h"

namespace pelko {

namespace {
// Every live monitor, so one change notice reaches them all; and the display that notices
// were registered for, once for the whole process.
std::set<BrightnessMonitor*>& monitors() {
    static std::set<BrightnessMonitor*> all;
    return all;
}
std::optional<uint32_t>& registeredDisplay() {
    static std::optional<uint32_t> display;
    return display;
}
}  // namespace

BrightnessMonitor::BrightnessMonitor()
    : BrightnessMonitor(platform::DisplayBrightness::shared(), platform::RunLoop::main()) {}

BrightnessMonitor::BrightnessMonitor(platform::DisplayBrightness& service, platform::RunLoop& loop)
    : service_(service), loop_(loop) {
    // Without a reader the monitor stays inert: level 0, no listening.
    if (!service_.canGet()) return;
    getBrightness = [this](uint32_t display, float& value) { return service_.get(display, value); };
    if (service_.canSet()) setBrightness = [this](uint32_t display, float value) { service_.set(display, value); };
    if (service_.canRegister())
        registerForChanges = [this](uint32_t display, std::function<void()> callback) {
            return service_.registerForChanges(display, std::move(callback));
        };
    read();
    listen();
    // The subscription ends with the monitor, so it may use it.
    screens_ = platform::ScreensService::shared().screensChanged.subscribe([this] { listen(); });
}

BrightnessMonitor::~BrightnessMonitor() {
    monitors().erase(this);
}

void BrightnessMonitor::read() {
    auto display = builtInDisplay();
    if (!getBrightness || !display) return;
    float value = 0;
    if (getBrightness(*display, value) != 0) return;
    lastRead = loop_.now();
    if (!last) {
        level = value;
    } else {
        float d = std::abs(value - *last);
        if (d > 0.001f) level = value;
        if (d > 0.012f) changeCount = changeCount.get() + 1;
    }
    last = value;
}

void BrightnessMonitor::listen() {
    auto display = builtInDisplay();
    if (isDemo || !display) return;
    monitors().insert(this);
    if (registeredDisplay() == display) {
        timer.cancel();
        return;
    }
    // Notices may come on any thread; they hop to the loop and reach every live monitor there.
    auto& loop = loop_;
    auto notice = [&loop] {
        loop.post([] {
            auto all = monitors();
            for (auto* m : all)
                if (monitors().contains(m)) m->changed();
        });
    };
    if (registerForChanges && registerForChanges(*display, notice) == 0) {
        registeredDisplay() = display;
        timer.cancel();
        return;
    }
    if (!timer.isActive()) timer = loop_.repeating(pollInterval, [this] { read(); });
}

void BrightnessMonitor::changed() {
    if (isDemo || pendingRead) return;
    double wait = pollInterval - (loop_.now() - lastRead);
    if (wait > 0) {
        pendingRead = true;
        pending_ = loop_.schedule(wait, [this] {
            pendingRead = false;
            read();
        });
    } else {
        read();
    }
}

void BrightnessMonitor::apply(float value) {
    auto display = builtInDisplay();
    setBrightness(*display, value);
    level = value;
    last = value;  // so the echo of this change, read back later, counts as no change
    changeCount = changeCount.get() + 1;
}

void BrightnessMonitor::set(float to) {
    // A value that is no number never reaches the display.
    if (!isAvailable() || !std::isfinite(to)) return;
    apply(std::clamp(to, 0.0f, 1.0f));
}

void BrightnessMonitor::step(float by) {
    if (!isAvailable()) return;
    float size = std::abs(by);
    float n = std::round(level.get() / size);  // halves away from zero
    apply(std::clamp(n * size + by, 0.0f, 1.0f));
}

}  // namespace pelko
