// Accessory batteries from UPower on the system bus: the devices of type mouse, keyboard and
// touchpad (org.freedesktop.UPower.Device's Type, Model, Percentage), asked for each time they
// are read. Without UPower there are none, and a notice says so once.
#pragma once

#include <memory>

#include "platform/accessory_batteries.h"

namespace sdbus {
class IConnection;
}

namespace pelko::platform {

class UPowerAccessories final : public AccessoryBatteries {
public:
    // The system bus for the program; nullptr: no accessories.
    explicit UPowerAccessories(std::unique_ptr<sdbus::IConnection> system);
    ~UPowerAccessories() override;

    std::vector<AccessoryBattery> accessories() override;

private:
    std::unique_ptr<sdbus::IConnection> bus_;
    bool told_ = false;
};

}  // namespace pelko::platform
