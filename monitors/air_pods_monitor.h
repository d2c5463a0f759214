// Notices when Bluetooth headphones become the machine's sound device and publishes who they
// are: their name, a symbol and their battery. Two roads lead there: the Bluetooth layer's
// connect notices (when it may be asked) and the default output switching to a Bluetooth
// device (always). Both end in one announcement with a launch grace of 3 s and a repeat guard
// of 8 s; every decision goes to the AirPods log. Owned by the notch view model, which
// flashes the headphones activity on every change of `connectCount`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/audio_objects.h"
#include "platform/bluetooth_devices.h"
#include "platform/clock.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class AirPodsMonitor : public ObservableObject {
public:
    struct Headphones {
        std::string name;
        std::string symbol;  // "airpodsmax", "airpodspro", "airpods", "beats.headphones" or "headphones"
        std::optional<int> single, left, right, caseLevel;
        bool operator==(const Headphones&) const = default;
        // What the log writes: the single level, else the lower bud, else -1.
        int level() const;
    };

    Published<int> connectCount{this, 0};
    Published<std::optional<Headphones>> current{this};

    // `audio`, `bluetooth`: the layers to follow, or nullptr for the shared ones as they are now.
    explicit AirPodsMonitor(platform::RunLoop& loop = platform::RunLoop::main(),
                            platform::AudioObjects* audio = nullptr, platform::BluetoothDevices* bluetooth = nullptr);
    ~AirPodsMonitor() override;

    // Once, from the notch controller: listens to the Bluetooth layer's notices when it may.
    void start();

    static std::string symbol(const std::string& name);

    // Where the log lines go (the AirPods log); tests listen here.
    std::function<void(const std::string&)> log;

private:
    void outputChanged();
    void devicesChanged();
    void connected(const platform::BluetoothDevice& device);
    void disconnected(const platform::BluetoothDevice& device);
    void batteryChanged(const platform::BluetoothDevice& device);
    void announce(const std::string& name);
    Headphones headphones(const std::string& name);
    void say(const std::string& line) const;
    platform::AudioObjectID defaultOutput() const;

    platform::RunLoop& loop_;
    platform::AudioObjects& audio_;
    platform::BluetoothDevices& bluetooth_;
    Date launchedAt_;
    struct Announced {
        std::string name;
        Date at = 0;
    };
    std::optional<Announced> lastAnnounced_;
    platform::AudioObjectID lastOutput_ = 0;
    // The output whose switch announced `current`, while it is the one shown: when it leaves
    // the outputs, the headphones are gone (no disconnect notice tells of them on that road).
    std::optional<platform::AudioObjectID> announcedOutput_;
    bool registered_ = false;
    std::set<std::string> watching_;  // the addresses whose disconnect counts
    Subscription outputListener_, devicesListener_, connects_, disconnects_, batteries_;
    std::vector<platform::Cancellable> checks_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
