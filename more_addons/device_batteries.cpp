/*
 * Merges two battery sources into one published list and raises low warnings from it. A refresh,
 * whether from the timer or from a direct call, collects both sources and hands the raw list to
 * the update step, which removes repeated names, sorts, publishes and warns. The set of warned
 * names lives across updates and is what keeps a low device from warning at every read.
 */
#include "more_addons/device_batteries.h"

#include <algorithm>
#include <cmath>

#include "monitors/air_pods_monitor.h"
#include "monitors/battery_history.h"
#include "platform/defaults.h"
#include "platform/utf8.h"

namespace pelko {

DeviceBatteries::DeviceBatteries(platform::RunLoop& loop, platform::AccessoryBatteries* accessories,
                                 platform::BluetoothDevices* bluetooth)
    : loop_(loop), accessories_(accessories), bluetooth_(bluetooth) {}

void DeviceBatteries::setRunning(bool on) {
    if (on == isRunning()) return;
    if (!on) {
        timer_.cancel();
        return;
    }
    // The timer is set before the first refresh, so that refresh already counts as running and
    // notes the battery history. Without the direct call the first read would wait a whole
    // interval.
    timer_ = loop_.repeating(
        interval, [this] { refresh(); }, tolerance);
    refresh();
}

void DeviceBatteries::refresh() {
    if (isDemo) return;
    // Accessories go first because the first entry of a name wins: a device present in both
    // sources keeps its accessory level.
    auto list = accessories(accessorySource().accessories());
    for (auto& d : headphones(bluetoothSource())) list.push_back(std::move(d));
    update(list);
    // One entry a day at most, so the timer does not grow the history; the page's own
    // refresh while stopped notes nothing.
    if (isRunning()) BatteryHistory::note(BatteryDetail::read(), loop_.now(), platform::Defaults::standard());
}

void DeviceBatteries::update(const std::vector<Device>& list) {
    std::vector<Device> result;
    std::set<std::string> seen;
    for (const auto& d : list)
        if (seen.insert(d.name).second) result.push_back(d);
    std::stable_sort(result.begin(), result.end(), [](const Device& a, const Device& b) { return a.name < b.name; });
    if (result != devices.get()) devices = result;
    // Warnings are checked even when the list did not change. Levels from 16 to 25 neither warn
    // nor re-arm, so 15, 20, 12 warns once and 15, 26, 15 warns twice. A name is marked before
    // onLow is tested, so a low level read while onLow is unset uses up its warning.
    for (const auto& d : result) {
        if (d.level > rearmLevel)
            warned_.erase(d.name);
        else if (d.level <= lowLevel && warned_.insert(d.name).second && onLow)
            onLow(d);
    }
}

std::string DeviceBatteries::symbol(const std::string& name, platform::AccessoryBattery::Kind kind) {
    const std::string lower = platform::asciiLowercased(name);
    using Kind = platform::AccessoryBattery::Kind;
    // The keyboard test comes first, so a name with both words, such as "Magic KEYBOARD with
    // Trackpad", gets the keyboard symbol.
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
        // Infinite and not-a-number readings go before rounding, which has no defined result for
        // them. The range is tested after it: 0.6 becomes 1 and stays, 0.4 becomes 0 and is
        // dropped.
        if (!std::isfinite(a.percentage)) continue;
        long level = std::lround(a.percentage);
        if (level < 1 || level > 100 || !a.product) continue;
        out.push_back(Device{*a.product, int(level), symbol(*a.product, a.kind)});
    }
    return out;
}

std::vector<DeviceBatteries::Device> DeviceBatteries::headphones(platform::BluetoothDevices& bluetooth) {
    std::vector<Device> out;
    if (bluetooth.authorization() != platform::BluetoothDevices::Authorization::allowedAlways) return out;
    for (const auto& d : bluetooth.pairedDevices()) {
        if (!d.connected || !d.isHeadphones() || !d.name) continue;
        // BlueZ gives one level for the whole device, never the buds apart.
        if (auto level = d.level()) out.push_back(Device{*d.name, *level, AirPodsMonitor::symbol(*d.name)});
    }
    return out;
}

}  // namespace pelko
