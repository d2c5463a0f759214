/*
 * Turns Bluetooth connects and default output switches into one published announcement. Both paths
 * call announce(), which applies the launch grace and the repeat guard before it sets `current`
 * and raises `connectCount`; headphones() supplies the battery level from the paired devices. What
 * clears `current` depends on the path: a disconnect of the shown name, or the announced output
 * leaving the device list. The output listeners work from construction, while the Bluetooth ones
 * wait for start().
 */
#include "monitors/air_pods_monitor.h"

#include <algorithm>

#include "core/diagnostic_log.h"
#include "media/system_outputs.h"
#include "platform/utf8.h"

namespace pelko {

using namespace platform;

// With left 80 and right 60 and no single level the result is 60. The case level is not
// considered, and -1 stands for no level known.
int AirPodsMonitor::Headphones::level() const {
    if (single) return *single;
    if (left && right) return std::min(*left, *right);
    if (left) return *left;
    if (right) return *right;
    return -1;
}

AirPodsMonitor::AirPodsMonitor(RunLoop& loop, AudioObjects* audio, BluetoothDevices* bluetooth)
    : loop_(loop),
      audio_(audio ? *audio : AudioObjects::shared()),
      bluetooth_(bluetooth ? *bluetooth : BluetoothDevices::shared()),
      launchedAt_(loop.now()) {
    log = [](const std::string& line) { airPodsLog().notice(line); };
    // Taken before the listener exists, so the output already in use at construction does not
    // count as a switch.
    lastOutput_ = defaultOutput();
    // The callbacks hold only a weak reference to life_, so one that runs after the monitor is
    // destroyed finds it expired and does not touch `this`.
    std::weak_ptr<int> life = life_;
    outputListener_ = audio_.addListener(audioSystemObject, audio::address(audio::defaultOutput), [this, life] {
        if (!life.expired()) outputChanged();
    });
    devicesListener_ = audio_.addListener(audioSystemObject, audio::address(audio::devices), [this, life] {
        if (!life.expired()) devicesChanged();
    });
}

AirPodsMonitor::~AirPodsMonitor() = default;

void AirPodsMonitor::say(const std::string& line) const {
    if (log) log(line);
}

AudioObjectID AirPodsMonitor::defaultOutput() const {
    return audio_.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
}

// The longer names are tested first, because "airpods" also matches "AirPods Pro" and "AirPods
// Max". A name holding both "airpods pro" and "beats" gives "airpodspro".
std::string AirPodsMonitor::symbol(const std::string& name) {
    const auto n = platform::asciiLowercased(name);
    if (n.find("airpods max") != std::string::npos) return "airpodsmax";
    if (n.find("airpods pro") != std::string::npos) return "airpodspro";
    if (n.find("airpods") != std::string::npos) return "airpods";
    if (n.find("beats") != std::string::npos) return "beats.headphones";
    return "headphones";
}

void AirPodsMonitor::start() {
    // Leaves before registered_ is set, so a later call can still register once permission is
    // given.
    if (bluetooth_.authorization() != BluetoothDevices::Authorization::allowedAlways) {
        say("Bluetooth isn't allowed; using sound output changes only");
        return;
    }
    if (registered_) return;
    registered_ = true;
    std::weak_ptr<int> life = life_;
    connects_ = bluetooth_.onConnect([this, life](const BluetoothDevice& d) {
        if (!life.expired()) connected(d);
    });
    disconnects_ = bluetooth_.onDisconnect([this, life](const BluetoothDevice& d) {
        if (!life.expired()) disconnected(d);
    });
    batteries_ = bluetooth_.onBattery([this, life](const BluetoothDevice& d) {
        if (!life.expired()) batteryChanged(d);
    });
    say("AirPods monitor started; Bluetooth notifications registered");
}

void AirPodsMonitor::outputChanged() {
    auto device = defaultOutput();
    if (device == lastOutput_) return;
    auto outputs = SystemOutputs::all(audio_);
    auto it = std::find_if(outputs.begin(), outputs.end(), [&](auto& o) { return o.id == device; });
    // An output missing from the list is still remembered, so it is not looked up again until the
    // default changes.
    if (it == outputs.end()) {
        lastOutput_ = device;
        return;
    }
    say("Output switched to " + it->name + " (transport " + std::to_string(it->transport) + ")");
    if (it->transport == audio::bluetooth || it->transport == audio::bluetoothLE) {
        // announce() returns nothing, so a changed count is the sign that it really announced.
        // Only then is this device tied to `current`; a call stopped by the grace or the guard
        // leaves announcedOutput_ as it was.
        auto shown = connectCount.get();
        announce(it->name);
        if (connectCount.get() != shown) announcedOutput_ = device;
    }
    lastOutput_ = device;
}

void AirPodsMonitor::devicesChanged() {
    if (!announcedOutput_) return;
    auto outputs = SystemOutputs::all(audio_);
    if (std::any_of(outputs.begin(), outputs.end(), [&](auto& o) { return o.id == *announcedOutput_; })) return;
    announcedOutput_.reset();
    if (current.get()) {
        say("Output of " + current.get()->name + " is gone");
        current = std::nullopt;
    }
}

void AirPodsMonitor::connected(const BluetoothDevice& device) {
    say("Bluetooth connected: " + device.name.value_or("?") + " class " + std::to_string(device.majorClass));
    if (!device.isHeadphones()) return;
    // Watched even if announce() then declines to show it, so the name check in disconnected()
    // decides whether `current` is cleared.
    watching_.insert(device.address);
    announce(device.name.value_or("Headphones"));
}

void AirPodsMonitor::disconnected(const BluetoothDevice& device) {
    if (!watching_.erase(device.address)) return;
    if (current.get() && device.name && current.get()->name == *device.name) {
        announcedOutput_.reset();
        current = std::nullopt;
    }
}

void AirPodsMonitor::batteryChanged(const BluetoothDevice& device) {
    // A level that arrives after the announcement updates what is shown.
    if (!current.get() || !device.isHeadphones() || !device.connected) return;
    current = headphones(current.get()->name);
}

void AirPodsMonitor::announce(const std::string& name) {
    const Date now = loop_.now();
    // The limit is inclusive: at exactly 3 s after construction the headphones are logged but not
    // shown, and lastAnnounced_ stays unset, so the repeat guard does not start.
    if (now - launchedAt_ <= 3) {
        auto h = headphones(name);
        say("Already connected at launch: " + name + ", battery " + std::to_string(h.level()));
        return;
    }
    // The name plays no part here. A refused call does not renew lastAnnounced_, so after an
    // announcement at 4 s, calls at 6 s and 9 s are refused and one at 12 s passes.
    if (lastAnnounced_ && now - lastAnnounced_->at < 8) return;
    lastAnnounced_ = Announced{name, now};
    // Must precede the caller's own assignment: outputChanged() sets the new device after
    // announce() returns, while a Bluetooth announcement leaves it empty.
    announcedOutput_.reset();
    current = headphones(name);
    connectCount = connectCount.get() + 1;
    say("Showing AirPods activity for " + name + ", battery " + std::to_string(current.get()->level()));
    checks_.clear();
    std::weak_ptr<int> life = life_;
    for (double delay : {1.0, 2.5, 5.0})
        checks_.push_back(loop_.schedule(delay, [this, life, name] {
            if (life.expired()) return;
            auto& shown = current.get();
            // Reads again only while the same name is shown without a level, so a late check
            // cannot replace newer headphones.
            if (!shown || shown->name != name || shown->single || shown->left || shown->right) return;
            current = headphones(name);
        }));
}

AirPodsMonitor::Headphones AirPodsMonitor::headphones(const std::string& name) {
    const auto allowed = bluetooth_.authorization();
    std::vector<BluetoothDevice> devices;
    if (allowed == BluetoothDevices::Authorization::allowedAlways)
        for (auto& d : bluetooth_.pairedDevices())
            if (d.connected && d.isHeadphones()) devices.push_back(d);
    // Devices with the announced name move to the front and the rest keep their order, so the loop
    // below prefers a name match with a level, then the first other device with one.
    std::stable_partition(devices.begin(), devices.end(), [&](auto& d) { return d.name == name; });
    const BluetoothDevice* source = nullptr;
    for (auto& d : devices)
        if (d.level()) {
            source = &d;
            break;
        }
    if (!source && !devices.empty()) source = &devices.front();
    say("Bluetooth permission " + std::to_string(int(allowed)) + " (3 = allowed); battery source for " + name + ": " +
        (source && source->name ? *source->name : "none"));
    Headphones h{name, symbol(name), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // BlueZ reports one level for the whole device.
    if (source) h.single = source->level();
    return h;
}

}  // namespace pelko
