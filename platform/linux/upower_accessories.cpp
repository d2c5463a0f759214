/*
 * Asks UPower for its devices and turns those of three kinds into battery readings. Each call to
 * accessories() lists the device paths, then fetches all properties of each device in one request
 * and keeps those with a usable type and charge. Nothing is cached between calls except told_,
 * which limits the notice. Errors stay inside: one from a single device drops that device, one
 * from the listing gives an empty result.
 */
#include "platform/linux/upower_accessories.h"

#include <sdbus-c++/sdbus-c++.h>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {

constexpr const char* upower = "org.freedesktop.UPower";
constexpr const char* deviceInterface = "org.freedesktop.UPower.Device";

// UPower's device kinds that are accessories here.
std::optional<AccessoryBattery::Kind> kindOf(uint32_t type) {
    // Type 5 gives mouse, while a type such as 2 or 17 gives no value and the caller skips the
    // device.
    switch (type) {
        case 5:
            return AccessoryBattery::Kind::mouse;
        case 6:
            return AccessoryBattery::Kind::keyboard;
        case 14:
            return AccessoryBattery::Kind::touchpad;
        default:
            return std::nullopt;
    }
}

}  // namespace

UPowerAccessories::UPowerAccessories(std::unique_ptr<sdbus::IConnection> system) : bus_(std::move(system)) {}

// Defined here, where IConnection is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
UPowerAccessories::~UPowerAccessories() = default;

std::vector<AccessoryBattery> UPowerAccessories::accessories() {
    std::vector<AccessoryBattery> out;
    if (!bus_) return out;
    try {
        auto daemon = sdbus::createProxy(*bus_, upower, "/org/freedesktop/UPower");
        std::vector<sdbus::ObjectPath> paths;
        // The calls block, each for up to two seconds. With three devices that all stay silent, a
        // read can take about 2 + 3 * 2 = 8 seconds.
        daemon->callMethod("EnumerateDevices")
            .onInterface(upower)
            .withTimeout(std::chrono::seconds(2))
            .storeResultsTo(paths);
        for (const auto& path : paths) {
            // A try of its own for each device, so one failure does not lose the readings already
            // gathered or those still to come.
            try {
                auto device = sdbus::createProxy(*bus_, upower, path);
                std::map<std::string, sdbus::Variant> properties;
                device->callMethod("GetAll")
                    .onInterface("org.freedesktop.DBus.Properties")
                    .withTimeout(std::chrono::seconds(2))
                    .withArguments(std::string(deviceInterface))
                    .storeResultsTo(properties);
                auto type = properties.find("Type");
                auto percentage = properties.find("Percentage");
                if (type == properties.end() || percentage == properties.end()) continue;
                // Types are tested first because get() throws on a mismatch.
                if (!type->second.containsValueOfType<uint32_t>() || !percentage->second.containsValueOfType<double>())
                    continue;
                auto kind = kindOf(type->second.get<uint32_t>());
                if (!kind) continue;
                AccessoryBattery a;
                a.kind = *kind;
                a.percentage = percentage->second.get<double>();
                // The name is optional: a missing, empty or non-string model leaves product unset,
                // and the battery is still reported.
                auto model = properties.find("Model");
                if (model != properties.end() && model->second.containsValueOfType<std::string>() &&
                    !model->second.get<std::string>().empty())
                    a.product = model->second.get<std::string>();
                out.push_back(std::move(a));
            } catch (const sdbus::Error&) {
                // A device that went away while it was asked: left out.
            }
        }
    } catch (const sdbus::Error& e) {
        // told_ is never reset, so a later outage of the same object stays quiet too.
        if (!told_) platformNotice("device batteries: UPower does not answer (" + e.getMessage() + "): no accessories");
        told_ = true;
    }
    return out;
}

}  // namespace pelko::platform
