#include "platform/linux/sysfs_power_supplies.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <fstream>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* upower = "org.freedesktop.UPower";

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<int64_t> number(const fs::path& file) {
    auto text = firstLine(file);
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str()) return std::nullopt;
    return int64_t(v);
}

}  // namespace

SysfsPowerSupplies::SysfsPowerSupplies(RunLoop& loop, fs::path root, std::unique_ptr<sdbus::IConnection> system)
    : loop_(loop), root_(std::move(root)) {
    if (system) {
        try {
            bus_ = std::make_unique<LoopBus>(loop, std::move(system));
            auto daemon = sdbus::createProxy(bus_->connection(), upower, "/org/freedesktop/UPower");
            daemon->getProperty("DaemonVersion").onInterface(upower);  // does UPower answer?
            // The daemon's OnBattery and the combined battery's state and charge.
            proxies_.push_back(std::move(daemon));
            proxies_.push_back(
                sdbus::createProxy(bus_->connection(), upower, "/org/freedesktop/UPower/devices/DisplayDevice"));
            for (auto& p : proxies_) {
                p->registerSignalHandler("org.freedesktop.DBus.Properties", "PropertiesChanged",
                                         [this](sdbus::Signal& s) {
                                             if (bus_->isFrom(upower, s)) heard();
                                         });
                p->finishRegistration();
            }
            bus_->scheduleProcess();
        } catch (const sdbus::Error& e) {
            proxies_.clear();
            platformNotice("power: UPower does not answer (" + e.getMessage() + "): the power supplies are polled");
        }
    }
}

SysfsPowerSupplies::~SysfsPowerSupplies() {
    proxies_.clear();
    alive_.reset();
}

std::optional<std::vector<PowerSourceDescription>> SysfsPowerSupplies::copyInfo() {
    std::error_code ec;
    fs::directory_iterator it(root_, ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> supplies;
    for (auto& entry : it) supplies.push_back(entry.path());
    std::sort(supplies.begin(), supplies.end());

    bool mainsKnown = false, mainsOnline = false;
    std::vector<PowerSourceDescription> out;
    std::vector<bool> discharging;
    for (auto& s : supplies) {
        auto type = firstLine(s / "type");
        if (type == "Mains" || type.starts_with("USB")) {
            mainsKnown = true;
            mainsOnline = mainsOnline || number(s / "online").value_or(0) == 1;
            continue;
        }
        if (type != "Battery" || firstLine(s / "scope") == "Device") continue;
        PowerSourceDescription d;
        d.type = internalBattery;
        if (auto capacity = number(s / "capacity")) {
            d.currentCapacity = capacity;
            d.maxCapacity = 100;
        } else if (auto now = number(s / "energy_now"); now && number(s / "energy_full")) {
            d.currentCapacity = now;
            d.maxCapacity = number(s / "energy_full");
        } else if (auto charge = number(s / "charge_now"); charge && number(s / "charge_full")) {
            d.currentCapacity = charge;
            d.maxCapacity = number(s / "charge_full");
        }
        auto status = firstLine(s / "status");
        d.isCharging = status == "Charging";
        discharging.push_back(status == "Discharging");
        out.push_back(std::move(d));
    }
    for (size_t i = 0; i < out.size(); ++i) {
        bool onAC = mainsKnown ? mainsOnline : !discharging[i];
        out[i].powerSourceState = onAC ? acPower : batteryPower;
    }
    return out;
}

Subscription SysfsPowerSupplies::notifyChanges(std::function<void()> callback) {
    // Without UPower, a machine with a battery reads its supplies now and then; one without has nothing to follow.
    auto info = copyInfo();
    if (!hearsUPower() && !poll_.isActive() && info && !info->empty())
        poll_ = loop_.repeating(
            pollInterval, [this] { changed_.send(); }, 0.5);
    return changed_.subscribe([callback = std::move(callback)] { callback(); });
}

void SysfsPowerSupplies::heard() {
    // Several properties change at once: one reading for them all, on the next turn.
    if (posted_) return;
    posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive] {
        if (!alive.lock()) return;
        posted_ = false;
        changed_.send();
    });
}

}  // namespace pelko::platform
