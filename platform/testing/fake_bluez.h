// Test support: BlueZ on a private bus, as far as the Bluetooth layer uses it: an object
// manager with devices (org.bluez.Device1: Address, Alias, Paired, Connected, Class or only
// an Icon) and their batteries (org.bluez.Battery1: Percentage), which connect, disconnect,
// change their battery and go as real ones would. It answers on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelko::testing {

class FakeBlueZ {
public:
    struct Device {
        std::string address;  // "AA:BB:CC:DD:EE:01"
        std::string alias;
        std::optional<uint32_t> deviceClass;  // none: the device has no Class property
        std::string icon;                     // "audio-headset", "input-mouse", …
        bool paired = true, connected = false;
        std::optional<int> battery;  // none: no Battery1 interface
    };

    // `busAddress`: the private bus, which `DBUS_SYSTEM_BUS_ADDRESS` names for the code under test.
    explicit FakeBlueZ(const std::string& busAddress);
    ~FakeBlueZ();

    void add(const Device& device);  // InterfacesAdded
    void setConnected(const std::string& address, bool connected);
    void setBattery(const std::string& address, int percent);  // adds Battery1 the first time
    void remove(const std::string& address);                   // InterfacesRemoved
    // How often the device's connection has been read (by a client, or for a change's signal).
    int reads(const std::string& address);

    static constexpr uint32_t headsetClass = 0x240404;  // audio and video, wearable headset
    static constexpr uint32_t mouseClass = 0x002580;    // peripheral, pointing device

private:
    struct State;
    void onThread(std::function<void(State&)> change);
    std::unique_ptr<State> state_;
};

}  // namespace pelko::testing
