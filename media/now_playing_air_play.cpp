// NowPlaying: Music's AirPlay side. While Music is the player (or nothing plays) and runs, the
// model keeps Music's available AirPlay devices, asks again every 5 s while Music plays,
// selects them by script, and gives the route's symbol. Linux has no Music to script: the
// desktop's script runner never replies, so the list stays empty there.
#include "media/air_play_menu.h"
#include "media/now_playing.h"
#include "platform/audio_objects.h"
#include "platform/running_apps.h"

namespace pelko {

using platform::PropertyValue;

namespace {

std::string escaped(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string NowPlaying::airPlayQueryScript() {
    return "tell application \"Music\"\n"
           "    set out to {}\n"
           "    repeat with d in (every AirPlay device whose available is true)\n"
           "        set end of out to {name of d, (kind of d) as string, selected of d}\n"
           "    end repeat\n"
           "    return out\n"
           "end tell";
}

std::string NowPlaying::airPlaySelectScript(const AirPlayDevice& device, bool exclusive) {
    std::string quoted = "\"" + escaped(device.name) + "\"";
    if (exclusive)
        return "tell application \"Music\" to set current AirPlay devices to {AirPlay device " + quoted + "}";
    return "tell application \"Music\" to set selected of AirPlay device " + quoted + " to " +
           (device.selected ? "false" : "true");
}

std::vector<AirPlayDevice> NowPlaying::airPlayDevicesIn(const PropertyValue& reply) {
    std::vector<AirPlayDevice> out;
    const auto* items = reply.get<platform::PropertyArray>();
    if (!items) return out;
    for (const auto& item : *items) {
        const auto* fields = item.get<platform::PropertyArray>();
        if (!fields || fields->size() != 3) continue;
        out.push_back({(*fields)[0].asString().value_or(""), (*fields)[1].asString().value_or(""),
                       (*fields)[2].asBool().value_or(false)});
    }
    return out;
}

bool NowPlaying::usesMusicAirPlay() const {
    bool musicsTurn = player.get() == Player::music || (!player.get() && !appBundleID.get());
    return musicsTurn && platform::RunningApps::shared().isRunning(bundleID(Player::music));
}

void NowPlaying::refreshAirPlayDevices() {
    if (!usesMusicAirPlay()) {
        airPlayDevices = std::vector<AirPlayDevice>{};
        return;
    }
    std::weak_ptr<int> alive = life_;
    runScript(airPlayQueryScript(), [this, alive](std::optional<PropertyValue> reply) {
        // No reply changes nothing.
        if (alive.expired() || !reply) return;
        airPlayDevices = airPlayDevicesIn(*reply);
    });
}

void NowPlaying::selectAirPlayDevice(const AirPlayDevice& device, bool exclusive) {
    std::weak_ptr<int> alive = life_;
    runScript(airPlaySelectScript(device, exclusive), [this, alive](std::optional<PropertyValue>) {
        if (!alive.expired()) refreshAirPlayDevices();  // whatever the reply
    });
}

void NowPlaying::setAirPlayPolling(bool on) {
    airPlayPoll_.cancel();
    // The timer ends with the model, so its tick may use it.
    if (on)
        airPlayPoll_ = loop_.repeating(
            5, [this] { refreshAirPlayDevices(); }, 1);
}

void NowPlaying::watchAirPlay() {
    auto last = std::make_shared<std::optional<bool>>();
    auto decide = [this, last](bool musicPlaying) {
        if (*last == musicPlaying) return;
        *last = musicPlaying;
        setAirPlayPolling(musicPlaying);
    };
    // Published announces before it stores: each side reads the other's stored value.
    bag_ +=
        player.sink([this, decide](const std::optional<Player>& p) { decide(p == Player::music && isPlaying.get()); });
    bag_ += isPlaying.sinkChanges(
        [this, decide](const bool& playing) { decide(player.get() == Player::music && playing); });
}

AirPlayMenu::Model NowPlaying::airPlayMenuModel() {
    AirPlayMenu::Model m;
    m.usesMusicAirPlay = usesMusicAirPlay();
    m.devices = airPlayDevices.get();
    m.spotifyPlays = player.get() == Player::spotify;
    std::weak_ptr<int> alive = life_;
    m.select = [this, alive](const AirPlayDevice& d, bool exclusive) {
        if (!alive.expired()) selectAirPlayDevice(d, exclusive);
    };
    m.refresh = [this, alive] {
        if (!alive.expired()) refreshAirPlayDevices();
    };
    return m;
}

std::optional<std::string> NowPlaying::airPlaySymbol() {
    AirPlayMenu::Model m;
    if (!forcedAirPlaySymbol && !isDemo) {
        m.usesMusicAirPlay = usesMusicAirPlay();
        m.devices = airPlayDevices.get();
    }
    return AirPlayMenu::routeSymbol(m, forcedAirPlaySymbol, isDemo, platform::AudioObjects::shared());
}

}  // namespace pelko
