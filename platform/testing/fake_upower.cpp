/*
 * Serves a fixed list of devices as UPower objects on the bus it is given. The daemon object lists
 * their paths, and each device's getters look up its entry by index at the time of the call. The
 * test's thread and the event loop share the list under one mutex, so a new level shows at the
 * next property read.
 */
#include "platform/testing/fake_upower.h"

#include <sdbus-c++/sdbus-c++.h>

namespace pelko::testing {

namespace {
constexpr const char* upower = "org.freedesktop.UPower";
constexpr const char* device = "org.freedesktop.UPower.Device";
std::string pathOf(const std::string& name) {
    return "/org/freedesktop/UPower/devices/" + name;
}
}  // namespace

FakeUPower::FakeUPower(const std::string& busAddress, std::vector<Device> devices) : devices_(std::move(devices)) {
    bus_ = sdbus::createSessionBusConnectionWithAddress(busAddress);
    bus_->requestName(upower);
    daemon_ = sdbus::createObject(*bus_, "/org/freedesktop/UPower");
    daemon_->registerMethod("EnumerateDevices").onInterface(upower).implementedAs([this] {
        std::lock_guard lock(mutex_);
        std::vector<sdbus::ObjectPath> paths;
        for (const auto& d : devices_) paths.emplace_back(pathOf(d.name));
        return paths;
    });
    daemon_->finishRegistration();
    // The getters hold an index into the list, which keeps its length and order after
    // construction.
    for (size_t i = 0; i < devices_.size(); ++i) {
        auto object = sdbus::createObject(*bus_, pathOf(devices_[i].name));
        object->registerProperty("Type").onInterface(device).withGetter([this, i] {
            std::lock_guard lock(mutex_);
            return devices_[i].type;
        });
        object->registerProperty("Model").onInterface(device).withGetter([this, i] {
            std::lock_guard lock(mutex_);
            return devices_[i].model;
        });
        object->registerProperty("Percentage").onInterface(device).withGetter([this, i] {
            std::lock_guard lock(mutex_);
            return devices_[i].percentage;
        });
        object->finishRegistration();
        objects_.push_back(std::move(object));
    }
    // The loop starts once all objects are registered, so the first client finds the full set.
    bus_->enterEventLoopAsync();
}

FakeUPower::~FakeUPower() {
    // Stops and joins the loop thread before the objects its handlers belong to are destroyed.
    bus_->leaveEventLoop();
    objects_.clear();
    daemon_.reset();
}

void FakeUPower::setPercentage(const std::string& name, double percentage) {
    // Changes every device of that name, or none if it is unknown. No signal is sent, so a client
    // has to read again.
    std::lock_guard lock(mutex_);
    for (auto& d : devices_)
        if (d.name == name) d.percentage = percentage;
}

}  // namespace pelko::testing
