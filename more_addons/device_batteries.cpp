#include "more_addons/device_batteries.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pelko {

DeviceBatteries::DeviceBatteries(platform::RunLoop& loop, platform::AccessoryBatteries* source)
    : loop_(loop), source_(source) {}

void DeviceBatteries::setRunning(bool on) {
    if (on == isRunning()) return;
    if (!on) {
        timer_.cancel();
        return;
    }
    timer_ = loop_.repeating(
        interval, [this] { refresh(); }, tolerance);
    refresh();
}

void DeviceBatteries::refresh() {
    if (isDemo) return;
    update(accessories(source().accessories()));
}

void DeviceBatteries::update(const std::vector<Device>& list) {
    std::vector<Device> result;
    std::set<std::string> seen;
    for (const auto& d : list)
        if (seen.insert(d.name).second) result.push_back(d);
    std::stable_sort(result.begin(), result.end(), [](const Device& a, const Device& b) { return a.name < b.name; });
    if (result != devices.get()) devices = result;
    for (const auto& d : result) {
        if (d.level > rearmLevel)
            warned_.erase(d.name);
        else if (d.level <= lowLevel && warned_.insert(d.name).second && onLow)
            onLow(d);
    }
}

std::string DeviceBatteries::symbol(const std::string& name, platform::AccessoryBattery::Kind kind) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    using Kind = platform::AccessoryBattery::Kind;
    if (lower.find("keyboard") != std::string::npos) return "keyboard.fill";
    if (lower.find("trackpad") != std::string::npos || lower.find("touchpad") != std::string::npos)
        return "rectangle.and.hand.point.up.left.fill";
    // Linux names its accessories by model ("K380"): the kind UPower gives decides then.
    switch (kind) {
        case Kind::keyboard:
            return "keyboard.fill";
        case Kind::touchpad:
            return "rectangle.and.hand.point.up.left.fill";
        case Kind::mouse:
            break;
    }
    return "magicmouse.fill";
}

std::vector<DeviceBatteries::Device> DeviceBatteries::accessories(const std::vector<platform::AccessoryBattery>& read) {
    std::vector<Device> out;
    for (const auto& a : read) {
        if (!std::isfinite(a.percentage)) continue;
        long level = std::lround(a.percentage);
        if (level < 1 || level > 100 || !a.product) continue;
        out.push_back(Device{*a.product, int(level), symbol(*a.product, a.kind)});
    }
    return out;
}

}  // namespace pelko
