// Test support: UPower on a private bus, as far as the accessory batteries use it: the daemon's
// EnumerateDevices and each device's Type, Model and Percentage. It answers on a thread of its
// own; levels can be changed while it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
}  // namespace sdbus

namespace pelko::testing {

class FakeUPower {
public:
    struct Device {
        std::string name;   // the object's path name
        uint32_t type = 5;  // 5 mouse, 6 keyboard, 14 touchpad, 2 a battery
        std::string model;
        double percentage = 50;
    };

    FakeUPower(const std::string& busAddress, std::vector<Device> devices);
    ~FakeUPower();

    void setPercentage(const std::string& name, double percentage);

private:
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> daemon_;
    std::vector<std::unique_ptr<sdbus::IObject>> objects_;
    mutable std::mutex mutex_;
    std::vector<Device> devices_;
};

}  // namespace pelko::testing
