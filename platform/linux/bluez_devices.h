// The Bluetooth devices from BlueZ on the system bus: each org.bluez.Device1 that is paired
// or connected, named by its Alias, with its major class from Class (or, without one, from an
// Icon of "audio-headset", "audio-headphones" or "audio-card") and its battery from
// org.bluez.Battery1's Percentage. The object manager's InterfacesAdded and InterfacesRemoved
// and the devices' PropertiesChanged, taken only from BlueZ, are read again and compared: a
// device whose Connected became true connects, one that became false or went disconnects, a
// new Percentage of a connected one is a battery notice. BlueZ asks no permission of programs,
// so with BlueZ answering the devices count as allowed.
#pragma once

#include <memory>

#include "platform/bluetooth_devices.h"
#include "platform/run_loop.h"

namespace sdbus {
class IConnection;
}

namespace pelko::platform {

// None (and a notice) when BlueZ does not answer on the system bus.
std::unique_ptr<BluetoothDevices> makeBlueZDevices(RunLoop& loop);
std::unique_ptr<BluetoothDevices> makeBlueZDevices(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system);

}  // namespace pelko::platform
