/*
 * Follows the MPRIS players on the D-Bus session bus and presents one of them as the now-playing
 * source. start subscribes to signals, lists the players already there and watches the bus socket;
 * from then on pump dispatches messages to the handlers, which update players_ and call changed
 * when the chosen player is affected. Getters and commands pick that player afresh through
 * current. Calls that wait for a reply block the queue, and pumpSoon afterwards deals with signals
 * that came in during the wait.
 */
#include "media_stream/mpris_source.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pelko {

using platform::Bytes;
using platform::DateValue;
using Properties = std::map<std::string, sdbus::Variant>;

namespace {

constexpr const char* playerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* playerPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* busName = "org.freedesktop.DBus";
// Applies to each blocking call, and those hold up everything else on the queue. track makes two
// of them, so a player that does not answer can cost four seconds there.
constexpr auto callTimeout = std::chrono::seconds(2);

// Players send integers of several widths (and now and then a double) where MPRIS asks for one.
std::optional<double> numberIn(const sdbus::Variant& v) {
    // containsValueOfType compares the exact D-Bus type and converts nothing, so each width needs
    // its own test.
    if (v.containsValueOfType<int64_t>()) return static_cast<double>(v.get<int64_t>());
    if (v.containsValueOfType<uint64_t>()) return static_cast<double>(v.get<uint64_t>());
    if (v.containsValueOfType<int32_t>()) return v.get<int32_t>();
    if (v.containsValueOfType<uint32_t>()) return v.get<uint32_t>();
    if (v.containsValueOfType<double>()) return v.get<double>();
    return std::nullopt;
}

std::optional<std::string> textIn(const sdbus::Variant& v) {
    if (v.containsValueOfType<std::string>()) return v.get<std::string>();
    if (v.containsValueOfType<sdbus::ObjectPath>()) return std::string(v.get<sdbus::ObjectPath>());
    // xesam:artist is a list: "A" and "B" become "A, B". An empty list gives an empty string, not
    // nullopt.
    if (v.containsValueOfType<std::vector<std::string>>()) {
        std::string joined;
        for (auto& part : v.get<std::vector<std::string>>()) joined += (joined.empty() ? "" : ", ") + part;
        return joined;
    }
    return std::nullopt;
}

// A signal whose arguments are not what MPRIS says is dropped; it must not end the bus loop.
sdbus::message_handler guarded(std::function<void(sdbus::Message&)> handler) {
    // pump takes an sdbus::Error for the loss of the bus, so one caused by a single bad signal has
    // to end here.
    return [handler = std::move(handler)](sdbus::Message& m) {
        try {
            handler(m);
        } catch (const sdbus::Error&) {
        }
    };
}

const sdbus::Variant* find(const Properties& properties, const std::string& key) {
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : &it->second;
}

}  // namespace

// Null means that connecting failed or that start threw. The unique_ptr owns the source before
// start runs, so a half-started one is cleaned up by the destructor.
std::unique_ptr<MprisSource> MprisSource::connect(platform::RunLoop& queue, ArtworkLoader::Download https) {
    try {
        std::unique_ptr<MprisSource> source(
            new MprisSource(queue, sdbus::createSessionBusConnection(), std::move(https)));
        source->start();
        return source;
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

MprisSource::MprisSource(platform::RunLoop& queue, std::unique_ptr<sdbus::IConnection> bus,
                         ArtworkLoader::Download https)
    : queue_(queue), bus_(std::move(bus)), artwork_(queue, ArtworkLoader::maxBytes, std::move(https)) {
    // A cover downloaded meanwhile goes out with the next report.
    artwork_.onLoaded = [this] { changed(); };
}

MprisSource::~MprisSource() {
    // The watch goes first so that the socket no longer calls pump. Matches and proxies depend on
    // bus_, which as a member lives until this body has ended, so they are released here while it
    // still exists.
    busWatch_.cancel();
    matches_.clear();
    players_.clear();
    busDaemon_.reset();
}

void MprisSource::start() {
    busDaemon_ = sdbus::createProxy(*bus_, busName, "/org/freedesktop/DBus");
    // The matches are added before the names are listed, so a player that appears in between is
    // not missed. If it turns up both ways, track just fills the same entry again.
    matches_.push_back(bus_->addMatch(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
        "arg0namespace='org.mpris.MediaPlayer2'",
        guarded([this](sdbus::Message& m) { ownerChanged(m); })));
    // No sender is named here, so propertiesChanged compares the sender with the known owners. The
    // arg0 filter lets through changes of the Player interface only; CanRaise belongs to the root
    // interface and is read in track alone.
    matches_.push_back(
        bus_->addMatch("type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                       "path='/org/mpris/MediaPlayer2',arg0='org.mpris.MediaPlayer2.Player'",
                       guarded([this](sdbus::Message& m) { propertiesChanged(m); })));
    matches_.push_back(bus_->addMatch(
        "type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked',path='/org/mpris/MediaPlayer2'",
        guarded([this](sdbus::Message& m) { seeked(m); })));

    std::vector<std::string> names;
    busDaemon_->callMethod("ListNames").onInterface(busName).withTimeout(callTimeout).storeResultsTo(names);
    for (auto& name : names) {
        if (!name.starts_with(playerPrefix)) continue;
        try {
            // Signals carry the sender's unique name, such as :1.42, and not the player's
            // well-known name, so the owner is needed to tell whose signal it is.
            std::string owner;
            busDaemon_->callMethod("GetNameOwner")
                .onInterface(busName)
                .withArguments(name)
                .withTimeout(callTimeout)
                .storeResultsTo(owner);
            track(name, owner);
        } catch (const sdbus::Error&) {
            // gone again before we asked
        }
    }
    busWatch_ = queue_.watchReadable(bus_->getEventLoopPollData().fd, [this] { pump(); });
    // The blocking calls above may have read signals off the socket already, and the watch would
    // not report those.
    pumpSoon();
}

// Also used when a name changes hands: the entry is then reused with a new owner and proxy, and
// keeps its old lastPlaying until setPlaying sees a start.
void MprisSource::track(const std::string& name, const std::string& owner) {
    Player& player = players_[name];
    player.owner = owner;
    player.proxy = sdbus::createProxy(*bus_, owner, playerPath);
    // Reset before asking, so that a player found playing counts as a new start and one that does
    // not answer counts as not playing.
    player.playing = false;
    try {
        sdbus::Variant status;
        player.proxy->callMethod("Get")
            .onInterface(propertiesInterface)
            .withArguments(playerInterface, "PlaybackStatus")
            .withTimeout(callTimeout)
            .storeResultsTo(status);
        setPlaying(player, textIn(status) == "Playing");
    } catch (const sdbus::Error&) {
    }
    // A separate try, so a failed status call does not keep CanRaise from being read.
    try {
        sdbus::Variant canRaise;
        player.proxy->callMethod("Get")
            .onInterface(propertiesInterface)
            .withArguments(rootInterface, "CanRaise")
            .withTimeout(callTimeout)
            .storeResultsTo(canRaise);
        player.canRaise = canRaise.containsValueOfType<bool>() && canRaise.get<bool>();
    } catch (const sdbus::Error&) {
        player.canRaise = false;
    }
}

void MprisSource::setPlaying(Player& player, bool playing) {
    // Only a change from not playing to playing takes a new number. If A starts (1), then B (2), a
    // repeated "Playing" from A leaves it at 1 and B stays the later one.
    if (playing && !player.playing) player.lastPlaying = ++events_;
    player.playing = playing;
}

MprisSource::Player* MprisSource::current() {
    Player* best = nullptr;
    for (auto& [name, player] : players_) {
        // A playing player beats one that is not, and among equals the latest start wins: (true,
        // 3) beats (false, 5). With nothing playing, the player that started last stays chosen.
        // The result points into players_ and is not valid once its entry is erased.
        if (!best || std::pair(player.playing, player.lastPlaying) > std::pair(best->playing, best->lastPlaying)) {
            best = &player;
        }
    }
    return best;
}

void MprisSource::ownerChanged(sdbus::Message& signal) {
    if (signal.getSender() != busName) return;
    std::string name, oldOwner, newOwner;
    signal >> name >> oldOwner >> newOwner;
    if (!name.starts_with(playerPrefix)) return;
    // An empty new owner means the name has left the bus; otherwise the name is new or has changed
    // hands, and track handles both.
    if (newOwner.empty())
        players_.erase(name);
    else
        track(name, newOwner);
    changed();
}

void MprisSource::propertiesChanged(sdbus::Message& signal) {
    std::string sender = signal.getSender();
    // Taken before the update, which can itself change the choice: if A plays and B starts, before
    // is A while current() below gives B.
    Player* before = current();
    bool fromCurrent = false;
    bool known = false;
    std::string interface;
    Properties properties;
    signal >> interface >> properties;
    for (auto& [name, player] : players_) {
        if (player.owner != sender) continue;
        known = true;
        if (auto status = find(properties, "PlaybackStatus")) setPlaying(player, textIn(*status) == "Playing");
        // The loop goes on after a match, since one connection can own several player names.
        fromCurrent |= &player == before;
    }
    if (!known) return;  // not from the owner of any player's name
    // News from a player that was not chosen, and is not chosen now, causes no report.
    if (fromCurrent || current() != before) changed();
}

void MprisSource::seeked(sdbus::Message& signal) {
    // The position in the signal is left unread, as getInfo asks the player for it anyway.
    if (Player* player = current(); player && player->owner == signal.getSender()) changed();
}

// Works only on its arguments and makes no bus call. The playing argument counts only when the
// properties hold no PlaybackStatus.
MprisSource::Reading MprisSource::read(const Properties& properties, bool playing, Date now) {
    Reading r;
    r.playing = playing;
    if (auto status = find(properties, "PlaybackStatus")) r.playing = textIn(*status) == "Playing";
    Properties metadata;
    // Metadata of another type is treated as empty, so the lookups below find nothing instead of
    // throwing.
    if (auto m = find(properties, "Metadata"); m && m->containsValueOfType<Properties>())
        metadata = m->get<Properties>();
    for (auto [field, key] : {std::pair{"xesam:title", info_key::title},
                              {"xesam:artist", info_key::artist},
                              {"xesam:album", info_key::album}}) {
        if (auto v = find(metadata, field)) {
            if (auto text = textIn(*v)) r.info[key] = *text;
        }
    }
    if (auto v = find(metadata, "mpris:length")) {
        // MPRIS gives times in microseconds: 200000000 becomes 200.0 seconds.
        if (auto micros = numberIn(*v)) r.info[info_key::duration] = *micros / 1e6;
    }
    if (auto v = find(properties, "Position")) {
        if (auto micros = numberIn(*v)) {
            r.info[info_key::elapsed] = *micros / 1e6;
            // The position holds for the moment it was read, so the timestamp is set only together
            // with it.
            r.info[info_key::timestamp] = DateValue{now};
        }
    }
    // MPRIS keeps the rate of a paused player; the position only moves while it plays.
    double rate = 1;
    if (auto v = find(properties, "Rate")) rate = numberIn(*v).value_or(1);
    r.info[info_key::rate] = r.playing ? rate : 0.0;
    if (auto v = find(metadata, "mpris:artUrl")) r.artUrl = textIn(*v).value_or("");
    return r;
}

int64_t MprisSource::seekOffset(int64_t targetMicros, double positionMicros) {
    // NaN would pass through clamp, and converting it to an integer is undefined. For ordinary
    // input, a target of 30000000 and a position of 12500000 give 17500000; a negative result
    // seeks backwards.
    if (!std::isfinite(positionMicros)) return 0;
    // Within what a signed 64-bit offset holds; no player's track is long enough to mind.
    double offset = std::clamp(double(targetMicros) - positionMicros, -9.2e18, 9.2e18);
    return static_cast<int64_t>(offset);
}

// The completion runs once on each path, before this returns. It gets nullopt when there is no
// player or the player does not answer.
void MprisSource::getInfo(std::function<void(std::optional<Info>)> completion) {
    Player* player = current();
    if (!player) return completion(std::nullopt);
    Properties properties;
    try {
        player->proxy->callMethod("GetAll")
            .onInterface(propertiesInterface)
            .withArguments(playerInterface)
            .withTimeout(callTimeout)
            .storeResultsTo(properties);
    } catch (const sdbus::Error&) {
        pumpSoon();
        return completion(std::nullopt);
    }
    pumpSoon();
    Reading reading = read(properties, player->playing, queue_.now());
    // The fresh status is stored because getPlaying makes no call of its own and answers from the
    // player entry.
    setPlaying(*player, reading.playing);
    if (player->canRaise) reading.info[info_key::canRaise] = true;
    if (!reading.artUrl.empty()) {
        const Bytes& bytes = artwork_.load(reading.artUrl);
        // Without bytes the key is left out, which MediaStream treats as a track with no artwork.
        if (!bytes.empty()) reading.info[info_key::artworkData] = bytes;
    }
    completion(std::move(reading.info));
}

// The bus daemon is asked, not the player, so the answer does not depend on the player responding.
// 0 stands for no player or a failed lookup.
void MprisSource::getPID(std::function<void(int32_t)> completion) {
    Player* player = current();
    if (!player) return completion(0);
    uint32_t pid = 0;
    try {
        busDaemon_->callMethod("GetConnectionUnixProcessID")
            .onInterface(busName)
            .withArguments(player->owner)
            .withTimeout(callTimeout)
            .storeResultsTo(pid);
    } catch (const sdbus::Error&) {
        pid = 0;
    }
    pumpSoon();
    completion(static_cast<int32_t>(pid));
}

void MprisSource::getPlaying(std::function<void(bool)> completion) {
    Player* player = current();
    completion(player && player->playing);
}

void MprisSource::sendCommand(MediaCommand command) {
    Player* player = current();
    if (!player) return;
    const char* method = "PlayPause";
    switch (command) {
        case MediaCommand::play:
            method = "Play";
            break;
        case MediaCommand::pause:
            method = "Pause";
            break;
        case MediaCommand::toggle:
            method = "PlayPause";
            break;
        case MediaCommand::next:
            method = "Next";
            break;
        case MediaCommand::previous:
            method = "Previous";
            break;
    }
    try {
        // Does not wait for a reply, so a player that refuses the command goes unnoticed here; a
        // change it does make comes back as a signal.
        player->proxy->callMethod(method).onInterface(playerInterface).dontExpectReply();
    } catch (const sdbus::Error&) {
    }
}

void MprisSource::setElapsed(double seconds) {
    Player* player = current();
    if (!player || !std::isfinite(seconds)) return;
    // 12.5 becomes 12500000, and -3 is raised to 0. The cap of 1e12 seconds gives 1e18
    // microseconds, which still fits in int64_t. NaN and infinity have been turned away above, as
    // clamping would not stop NaN.
    auto target = static_cast<int64_t>(std::clamp(seconds, 0.0, 1e12) * 1e6);
    try {
        Properties properties;
        // Read just before seeking, because MPRIS has players ignore a SetPosition whose track id
        // is not that of the current track.
        player->proxy->callMethod("GetAll")
            .onInterface(propertiesInterface)
            .withArguments(playerInterface)
            .withTimeout(callTimeout)
            .storeResultsTo(properties);
        Properties metadata;
        if (auto m = find(properties, "Metadata"); m && m->containsValueOfType<Properties>())
            metadata = m->get<Properties>();
        auto trackId = find(metadata, "mpris:trackid");
        // Only a real object path is used; an id sent as a plain string falls through to the
        // relative seek. With neither an id nor a position, nothing is sent.
        if (trackId && trackId->containsValueOfType<sdbus::ObjectPath>()) {
            player->proxy->callMethod("SetPosition")
                .onInterface(playerInterface)
                .withArguments(trackId->get<sdbus::ObjectPath>(), target)
                .dontExpectReply();
        } else if (auto position = find(properties, "Position"); position && numberIn(*position)) {
            // Without a track id only a relative seek is possible.
            player->proxy->callMethod("Seek")
                .onInterface(playerInterface)
                .withArguments(seekOffset(target, *numberIn(*position)))
                .dontExpectReply();
        }
    } catch (const sdbus::Error&) {
    }
    pumpSoon();
}

void MprisSource::raise() {
    Player* player = current();
    // Uses the CanRaise answer kept by track, so no blocking call is needed.
    if (!player || !player->canRaise) return;
    try {
        player->proxy->callMethod("Raise").onInterface(rootInterface).dontExpectReply();
    } catch (const sdbus::Error&) {
    }
    pumpSoon();
}

void MprisSource::pump() {
    // Cleared before dispatching, so that a handler calling pumpSoon during the loop can post
    // another round.
    pumpPosted_ = false;
    // A posted pump can still run after the bus was lost and the watch cancelled; it then has
    // nothing to do.
    if (!busWatch_.isActive()) return;
    try {
        // Runs until nothing is pending, because messages already read into the connection do not
        // make the socket readable again.
        while (bus_->processPendingRequest()) {
        }
    } catch (const sdbus::Error&) {
        // The bus has gone: stop watching its socket, which would stay readable for ever.
        busWatch_.cancel();
        // With no players left, current gives null, so getters report nothing and commands do
        // nothing. onLost comes after this and already sees that state.
        players_.clear();
        if (onLost) onLost();
    }
}

// Posts pump instead of running it, so handlers do not run in the middle of the caller's work.
// Several requests before the next round share one post.
void MprisSource::pumpSoon() {
    if (pumpPosted_) return;
    pumpPosted_ = true;
    queue_.post([this] { pump(); });
}

}  // namespace pelko
