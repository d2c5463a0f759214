/*
 * Turns two readings of the device list into connect, disconnect and battery notices, and supplies
 * the in-memory and the absent form of the service. Putting a device changes the list, compares it
 * with a copy taken before and sends the differences through three separate signals. The address
 * alone ties a device to its earlier self.
 */
#include "platform/bluetooth_devices.h"

#include <algorithm>

#include "platform/service_slot.h"

namespace pelko::platform {

namespace {

const BluetoothDevice* find(const std::vector<BluetoothDevice>& list, const std::string& address) {
    auto it = std::find_if(list.begin(), list.end(), [&](const BluetoothDevice& d) { return d.address == address; });
    return it == list.end() ? nullptr : &*it;
}

// Without BlueZ there is nobody to ask.
class NoBluetooth final : public BluetoothDevices {
public:
    Authorization authorization() override { return Authorization::denied; }
    std::vector<BluetoothDevice> pairedDevices() override { return {}; }
    Subscription onConnect(std::function<void(const BluetoothDevice&)>) override { return {}; }
    Subscription onDisconnect(std::function<void(const BluetoothDevice&)>) override { return {}; }
    Subscription onBattery(std::function<void(const BluetoothDevice&)>) override { return {}; }
};

}  // namespace

BluetoothChanges compareBluetoothDevices(const std::vector<BluetoothDevice>& before,
                                         const std::vector<BluetoothDevice>& after) {
    BluetoothChanges c;
    for (auto& d : after) {
        // Null for a device that was not in the earlier reading, which then counts as not
        // connected.
        auto* old = find(before, d.address);
        bool was = old && old->connected;
        if (d.connected && !was) c.connected.push_back(d);
        if (!d.connected && was) c.disconnected.push_back(d);
        // A device that has just connected is left out, since its connect notice already carries
        // the level: from off at 80 to on at 75 gives one connect and no battery notice.
        if (d.connected && was && old->battery != d.battery) c.battery.push_back(d);
    }
    for (auto& d : before)
        if (d.connected && !find(after, d.address)) {
            // A device that is gone is reported as last seen but with connected cleared, so
            // listeners get the same state as after an ordinary disconnect.
            auto gone = d;
            gone.connected = false;
            c.disconnected.push_back(gone);
        }
    return c;
}

Subscription MemoryBluetoothDevices::onConnect(std::function<void(const BluetoothDevice&)> heard) {
    return connects_.subscribe(std::move(heard));
}
Subscription MemoryBluetoothDevices::onDisconnect(std::function<void(const BluetoothDevice&)> heard) {
    return disconnects_.subscribe(std::move(heard));
}
Subscription MemoryBluetoothDevices::onBattery(std::function<void(const BluetoothDevice&)> heard) {
    return batteries_.subscribe(std::move(heard));
}

void MemoryBluetoothDevices::put(const BluetoothDevice& device) {
    // Copied before the change, as the comparison needs both states; listeners are told only once
    // the list is up to date.
    auto before = devices;
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const BluetoothDevice& d) { return d.address == device.address; });
    if (it == devices.end())
        devices.push_back(device);
    else
        *it = device;
    auto changes = compareBluetoothDevices(before, devices);
    for (auto& d : changes.connected) connects_.send(d);
    for (auto& d : changes.disconnected) disconnects_.send(d);
    for (auto& d : changes.battery) batteries_.send(d);
}

BluetoothDevices& BluetoothDevices::shared() {
    static NoBluetooth none;
    return ServiceSlot<BluetoothDevices>::get(none);
}
void BluetoothDevices::setShared(BluetoothDevices* devices) {
    ServiceSlot<BluetoothDevices>::set(devices);
}

}  // namespace pelko::platform
