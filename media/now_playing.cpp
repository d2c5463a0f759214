/*
 * Keeps one model of the playing track, its position, cover and accent colour, fed by the system
 * helper or by two players' notifications and script answers. A helper report sets usingSystem,
 * which shuts the players' reports out until the helper fails. The position does not tick:
 * storedPosition and positionDate hold a reading and its time, and position() works out the rest.
 * Scripts and downloads run on serial queues and answer on loop_, where life_ tells whether the
 * model still exists and trackKey whether the track is still the same. A demo sets isDemo, and
 * later reports are ignored.
 */
#include "media/now_playing.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "media_stream/artwork_loader.h"
#include "platform/app_icons.h"
#include "platform/distributed_notifications.h"
#include "platform/linux/helper_http_client.h"
#include "platform/running_apps.h"
#include "platform/script_runner.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/symbols.h"
#include "platform/window_activation.h"
#include "platform/workspace.h"

namespace pelko {

using platform::Bytes;
using platform::PropertyDictionary;
using platform::PropertyValue;

namespace {

// Takes whole numbers and finite fractions; text, NaN and infinity count as no number, so callers
// fall back to their own default.
std::optional<double> numberIn(const PropertyValue& v) {
    if (auto i = v.get<int64_t>()) return double(*i);
    if (auto d = v.get<double>(); d && std::isfinite(*d)) return *d;
    return std::nullopt;
}

std::string textIn(const PropertyValue& v) {
    auto s = v.get<std::string>();
    return s ? *s : std::string();
}

// The result points into the dictionary and is good only as long as that entry is.
const PropertyValue* find(const PropertyDictionary& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? nullptr : &it->second;
}

// Null stands for bytes that do not decode and for a picture without pixels alike, so callers need
// one test.
std::shared_ptr<const platform::Picture> decodeCover(std::string_view bytes) {
    auto picture = ui::Bitmap::decodePicture(bytes);
    if (!picture || picture->pixels.empty()) return nullptr;
    return std::make_shared<const platform::Picture>(std::move(*picture));
}

std::shared_ptr<const platform::Picture> decodeCover(const Bytes& bytes) {
    return decodeCover(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What stands in for an application that has no icon of its own: a plain tile with a note.
std::shared_ptr<const platform::Picture> genericAppIcon() {
    // Drawn on the first call and shared by every later one.
    static const std::shared_ptr<const platform::Picture> icon = [] {
        constexpr int side = 256;
        ui::Bitmap tile(side, side);
        cairo_t* cr = cairo_create(tile.surface());
        // The tile runs from 16 to 240 on both axes, with its corner centres at 72 and 184.
        const double r = 56, inset = 16, s = side - 2 * inset;
        // Starts without a current point, so no line leads into the first arc. Cairo joins each
        // arc to the next with a straight edge, clockwise from the top right corner.
        cairo_new_sub_path(cr);
        cairo_arc(cr, inset + s - r, inset + r, r, -std::numbers::pi / 2, 0);
        cairo_arc(cr, inset + s - r, inset + s - r, r, 0, std::numbers::pi / 2);
        cairo_arc(cr, inset + r, inset + s - r, r, std::numbers::pi / 2, std::numbers::pi);
        cairo_arc(cr, inset + r, inset + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
        cairo_close_path(cr);
        cairo_pattern_t* fill = cairo_pattern_create_linear(0, inset, 0, inset + s);
        cairo_pattern_add_color_stop_rgb(fill, 0, 0.56, 0.58, 0.62);
        cairo_pattern_add_color_stop_rgb(fill, 1, 0.33, 0.35, 0.39);
        cairo_set_source(cr, fill);
        cairo_fill(cr);
        cairo_pattern_destroy(fill);
        cairo_set_source_rgb(cr, 1, 1, 1);
        ui::drawSymbol(cr, "music.note", Rect{78, 78, 100, 100}, ui::FontWeight::semibold, 1);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(tile.surface());
        return std::make_shared<const platform::Picture>(tile.picture());
    }();
    return icon;
}

// Cuts the number out of the helper's seek command, so both ways of seeking write it alike. This
// rests on exactly five characters standing before the number.
std::string twoDecimals(double seconds) {
    return SystemNowPlaying::seekCommand(seconds).substr(5);
}

// The source is the bundle ID for helper reports and the player's raw name for the players' own,
// so the same title from another application counts as another track.
std::string trackKeyOf(const std::string& source, const std::string& title, const std::string& artist,
                       const std::string& album) {
    return source + "|" + title + "|" + artist + "|" + album;
}

}  // namespace

std::optional<NowPlaying::Player> NowPlaying::playerWithBundleID(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    for (Player p : {Player::music, Player::spotify})
        if (bundleID(p) == *id) return p;
    return std::nullopt;
}

// Scripts.

std::string NowPlaying::commandScript(const std::string& text, Player player) {
    return "tell application \"" + rawName(player) + "\" to " + text;
}

// The six items are read by position in applyPoll(), so their order and number must change in both
// places together. A stopped player gives an empty list, which is dropped there.
std::string NowPlaying::pollScript(Player player) {
    return "tell application \"" + rawName(player) + "\"\n" +
           "    if player state is stopped then return {}\n"
           "    set t to current track\n"
           "    return {name of t, artist of t, album of t, duration of t, player position, player state as string}\n"
           "end tell";
}

std::string NowPlaying::positionScript(Player player) {
    return commandScript("get player position", player);
}

// One player answers with the picture's data, the other with an address to download;
// fetchArtwork() handles each in its own way.
std::string NowPlaying::coverScript(Player player) {
    return player == Player::music ? "tell application \"Music\" to get data of artwork 1 of current track"
                                   : "tell application \"Spotify\" to get artwork url of current track";
}

std::string NowPlaying::rawCoverScript() {
    return "tell application \"Music\" to get raw data of artwork 1 of current track";
}

// Creation.

NowPlaying::NowPlaying(platform::RunLoop& loop) : NowPlaying(loop, std::make_unique<SystemNowPlaying>(loop)) {}

NowPlaying::NowPlaying(platform::RunLoop& loop, std::unique_ptr<SystemNowPlaying> system, Download download)
    : positionDate(loop.now()), loop_(loop), system_(std::move(system)), download_(std::move(download)) {
    if (!download_) {
        // One rule for player-named covers, the helper's: https or a local file, size-capped;
        // the program downloads through pelko-fetch, as all its web requests go.
        auto https = [](const std::string& address, size_t cap) -> Bytes {
            platform::HttpRequest request;
            request.url = address;
            request.timeout = 10;
            request.maxBytes = cap;
            auto result = platform::HelperHttpClient::fetchNow(std::move(request));
            // Empty bytes mean no cover to the code that takes the download.
            if (!result.response || result.response->status < 200 || result.response->status >= 300) return {};
            return std::move(result.response->body);
        };
        download_ = [https](const std::string& address) {
            return ArtworkLoader::read(address, ArtworkLoader::maxBytes, https);
        };
    }
    std::weak_ptr<int> alive = life_;
    auto& centre = platform::DistributedNotifications::shared();
    watchAirPlay();
    for (auto [name, p] : {std::pair{musicNotification, Player::music}, {spotifyNotification, Player::spotify}}) {
        bag_ += centre.observe(name, [this, p = p](const PropertyDictionary& info, const std::string& sender) {
            // Only the player itself speaks for the player.
            if (sender == bundleID(p)) handle(info, p);
        });
    }
    // Asks the players straight away, before the helper has started. If the helper reports first,
    // applyPoll() drops these answers.
    pollRunningPlayers();
    // The client is ours, so its callbacks cannot outlive the model.
    system_->onUpdate = [this](const SystemNowPlaying::Update& u) { handleSystem(u); };
    // With usingSystem off, the players' notifications count again; the poll fills the model
    // without waiting for the next one.
    system_->onFailure = [this] {
        usingSystem = false;
        pollRunningPlayers();
    };
    // Waits for a turn of the loop, so a model put into its demo right after creation starts no
    // helper.
    loop_.post([this, alive] {
        if (alive.expired() || isDemo) return;
        system_->start();
        checkPlayer();
    });
}

NowPlaying::~NowPlaying() {
    // Goes first, so that every reply still to come finds the model gone, including those of work
    // the queues finish below.
    life_.reset();
    terminationWatch_.cancel();
    bag_.clear();
    scriptQueue_.reset();  // finishes what was queued; the replies find the model gone
    downloadQueue_.reset();
}

// Waits for the work, not for its replies, which need loop_ to run. A download is queued by a
// script's reply, so one call does not cover a cover that is still at the script stage.
void NowPlaying::waitForBackgroundWork() {
    if (scriptQueue_) scriptQueue_->waitUntilIdle();
    if (downloadQueue_) downloadQueue_->waitUntilIdle();
}

// Reading and commands.

double NowPlaying::position(Date at) const {
    if (!isPlaying.get()) return storedPosition;
    // A reading of 50 s taken 20 s ago shows 60 in a track of 60 s, but 70 when the length is
    // unknown and kept as 0.
    double p = storedPosition + (at - positionDate);
    return duration.get() > 0 ? std::min(p, duration.get()) : p;
}

void NowPlaying::refreshPosition() {
    if (usingSystem) {
        system_->send("update");
        return;
    }
    auto p = player.get();
    if (!p || !platform::RunningApps::shared().isRunning(bundleID(*p))) return;
    std::weak_ptr<int> alive = life_;
    // An answer about a track that has gone meanwhile is not this track's position.
    runScript(positionScript(*p), [this, alive, key = trackKey](std::optional<PropertyValue> reply) {
        if (alive.expired() || isDemo || !reply || trackKey != key) return;
        auto seconds = numberIn(*reply);
        if (!seconds) return;
        storedPosition = *seconds;
        positionDate = loop_.now();
        announce();
    });
}

void NowPlaying::seek(double toFraction) {
    // Without a length a fraction means nothing, and NaN would come through the clamp unchanged.
    if (!hasTrack() || duration.get() <= 0 || !std::isfinite(toFraction)) return;
    double seconds = std::clamp(toFraction, 0.0, 1.0) * duration.get();
    // Moves the shown position before the player has answered: a quarter of a 240 s track shows 60
    // s at once.
    storedPosition = seconds;
    positionDate = loop_.now();
    announce();
    if (usingSystem)
        system_->send(SystemNowPlaying::seekCommand(seconds));
    else if (auto p = player.get())
        command("set player position to " + twoDecimals(seconds), *p);
}

void NowPlaying::checkPlayer() {
    if (isDemo || !SystemNowPlaying::startsHelper()) return;
    std::weak_ptr<int> alive = life_;
    platform::Workspace::shared().findDefaultApplication("audio/mpeg", [this, alive](std::optional<std::string> id) {
        if (alive.expired() || id.has_value() == canStartPlayer.get()) return;
        canStartPlayer = id.has_value();
    });
}

void NowPlaying::togglePlayPause() {
    if (!hasTrack()) {
        // The user's music player: the desktop's default application for MP3s.
        platform::Workspace::shared().openDefaultApplication("audio/mpeg");
        return;
    }
    const Date now = loop_.now();
    // Read before isPlaying flips, since position() depends on it. With 10 s stored 30 s ago,
    // pausing stores 40; after the flip it would still read 10. Renewing positionDate when
    // playback resumes keeps the paused time from counting as played.
    storedPosition = position(now);
    positionDate = now;
    announce();
    isPlaying = !isPlaying.get();
    if (usingSystem)
        system_->send("toggle");
    else if (auto p = player.get())
        command("playpause", *p);
}

void NowPlaying::previousTrack() {
    if (usingSystem)
        system_->send("previous");
    else if (auto p = player.get())
        command("previous track", *p);
}

void NowPlaying::nextTrack() {
    if (usingSystem)
        system_->send("next");
    else if (auto p = player.get())
        command("next track", *p);
}

void NowPlaying::activatePlayer() {
    std::optional<std::string> id = appBundleID.get();
    if (!id && player.get()) id = bundleID(*player.get());
    if (!id) return;
    // canRaise_ comes from the helper's last report, so it counts only while the helper is the
    // source.
    if (usingSystem && canRaise_) {
        system_->send("raise");
        return;
    }
    std::vector<int> pids;
    // The process that was reported can differ from the application that owns it. The owner is
    // tried first, then the reported one, and the first that can be activated ends the search.
    if (app_ && app_->bundleID == *id) {
        pids.push_back(app_->pid);
        if (reportedPid_ > 0 && reportedPid_ != app_->pid) pids.push_back(reportedPid_);
    } else {
        for (auto& a : platform::RunningApps::shared().list())
            if (a.bundleID == *id) pids.push_back(a.pid);
    }
    for (int pid : pids)
        if (platform::WindowActivation::shared().activate(pid)) return;
}

void NowPlaying::command(const std::string& text, Player p) {
    // The reply is dropped, so a command that fails changes nothing here.
    runScript(commandScript(text, p), [](std::optional<PropertyValue>) {});
}

// Calls done with null in a demo, for another player, or when the player is not running. It does
// the same when the reply has no data, the track has changed or the model has gone, so the caller
// is answered on those paths too.
void NowPlaying::originalArtwork(std::function<void(std::shared_ptr<const platform::Picture>)> done) {
    if (isDemo || player.get() != Player::music ||
        !platform::RunningApps::shared().isRunning(bundleID(Player::music))) {
        done(nullptr);
        return;
    }
    std::weak_ptr<int> alive = life_;
    runScript(rawCoverScript(),
              [this, alive, key = trackKey, done = std::move(done)](std::optional<PropertyValue> reply) {
                  const Bytes* bytes = reply ? reply->get<Bytes>() : nullptr;
                  if (alive.expired() || !bytes || trackKey != key) return done(nullptr);
                  done(decodeCover(*bytes));
              });
}

// The helper's reports.

void NowPlaying::handleSystem(const SystemNowPlaying::Update& u) {
    if (isDemo) return;
    // Set even by a report that nothing plays, so the players' notifications stay shut out after
    // the clear() below.
    usingSystem = true;
    canRaise_ = u.canRaise;
    if (u.pid <= 0 || u.title.empty()) {
        clear();
        return;
    }
    auto app = SystemNowPlaying::owningApp(u.pid);
    reportedPid_ = u.pid;
    // The watch is renewed only when the owning process changes; with no owner it is just
    // cancelled.
    if (!app_ || !app || app_->pid != app->pid) watchTermination(app);
    app_ = app;
    std::optional<std::string> id;
    if (app) id = app->bundleID;
    const std::string key = trackKeyOf(id.value_or(""), u.title, u.artist, u.album);
    // Compared before trackKey is replaced below; the artwork steps need to know whether this is a
    // new track.
    const bool same = key == trackKey;

    player = playerWithBundleID(id);
    appBundleID = id;
    title = u.title;
    artist = u.artist;
    album = u.album;
    // A length that is negative or not a number is no length.
    duration = std::isfinite(u.duration) && u.duration > 0 ? u.duration : 0.0;
    isPlaying = u.playing;
    storedPosition = std::isfinite(u.elapsed) ? u.elapsed : 0;
    // With a timestamp the reading ages from when it was taken: 30 s elapsed, read 2 s ago, shows
    // 32 while playing.
    positionDate = u.timestamp.value_or(loop_.now());
    announce();

    using Kind = SystemNowPlaying::Update::Artwork::Kind;
    // A picture that does not decode is no picture: a new track then shows no cover of the
    // last one's, and the helper is asked again.
    std::shared_ptr<const platform::Picture> image;
    if (u.artwork.kind == Kind::newImage) image = decodeCover(u.artwork.bytes);
    const Kind kind = u.artwork.kind == Kind::newImage && !image ? Kind::none : u.artwork.kind;
    if (!same) {
        // Must come before setArtwork(), which drops a picture whose key is not the current one.
        trackKey = key;
        if (kind == Kind::none) {
            artwork = nullptr;
            hasCover = false;
            accent = white();
            lookAgainForArtwork(key);
        }
    }
    switch (kind) {
        case Kind::newImage:
            setArtwork(std::move(image), key, true);
            break;
        case Kind::unchanged:
            break;
        case Kind::none:
            // A repeated report without a picture leaves the cover as it is and starts no second
            // fetch.
            if (same) break;
            if (auto p = player.get()) {
                fetchArtwork(*p, key);
            } else if (app && !app->bundlePath.empty()) {
                // An icon only stands in: hasCover stays false, so the delayed requests for a real
                // cover still go out.
                auto icon = platform::AppIcons::shared().icon(*app);
                setArtwork(icon ? icon : genericAppIcon(), key, false);
            }
            break;
    }
    refreshAirPlayDevices();
}

// Player notifications and polls.

void NowPlaying::handle(const PropertyDictionary& info, Player from) {
    if (isDemo || usingSystem) return;
    const PropertyValue* stateValue = find(info, "Player State");
    const std::string state = stateValue ? textIn(*stateValue) : "";
    if (state == "Stopped") {
        // A stop of the other player does not clear the track shown.
        if (player.get() == from) clear();
        return;
    }
    const bool nowPlaying = state == "Playing";
    // A player that is not playing cannot push out another that is; one that starts playing takes
    // over.
    if (player.get() && player.get() != from && isPlaying.get() && !nowPlaying) return;

    auto number = [&](const char* key) -> std::optional<double> {
        auto v = find(info, key);
        return v ? numberIn(*v) : std::nullopt;
    };
    auto text = [&](const char* key) {
        auto v = find(info, key);
        return v ? textIn(*v) : std::string();
    };
    // Both players' notifications are read in milliseconds: 215000 becomes 215 s.
    const double length = number(from == Player::spotify ? "Duration" : "Total Time").value_or(0) / 1000;
    // Has to run while isPlaying is still true, or the time played since the last reading would be
    // lost.
    if (isPlaying.get() && !nowPlaying) freezePosition();
    player = from;
    title = text("Name");
    artist = text("Artist");
    album = text("Album");
    duration = std::max(length, 0.0);
    isPlaying = nowPlaying;
    if (nowPlaying) positionDate = loop_.now();
    takeTrack(from, title.get(), artist.get(), album.get());

    if (from == Player::spotify) {
        // This notification can carry the position itself, which saves a script; without it the
        // player is asked below.
        if (auto at = number("Playback Position")) {
            storedPosition = *at;
            positionDate = loop_.now();
            announce();
            refreshAirPlayDevices();
            return;
        }
    }
    refreshPosition();
    refreshAirPlayDevices();
}

void NowPlaying::pollRunningPlayers() {
    if (!platform::ScriptRunner::shared().answersScripts()) return;
    auto& apps = platform::RunningApps::shared();
    std::weak_ptr<int> alive = life_;
    // Scripts run one at a time in this order, so when both players are playing, Music answers
    // first and applyPoll() then refuses the other.
    for (Player p : {Player::music, Player::spotify}) {
        if (!apps.isRunning(bundleID(p))) continue;
        runScript(pollScript(p), [this, alive, p](std::optional<PropertyValue> reply) {
            if (!alive.expired()) applyPoll(p, reply);
        });
    }
}

void NowPlaying::applyPoll(Player from, const std::optional<PropertyValue>& reply) {
    if (isDemo || usingSystem || !reply) return;
    const auto* items = reply->get<platform::PropertyArray>();
    // The check for six items also guards the fixed indexes used below.
    if (!items || items->size() != 6) return;  // a stopped player answers with an empty list
    if (isPlaying.get() && player.get() != from) return;

    const auto& item = *items;
    double length = numberIn(item[3]).value_or(0);
    if (from == Player::spotify) length /= 1000;  // Music answers in seconds
    std::string state = textIn(item[5]);
    // The character goes through unsigned char because tolower() is undefined for negative values.
    // After it, "Playing" and "playing" both match the prefix, and "paused" does not.
    std::transform(state.begin(), state.end(), state.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool nowPlaying = state.starts_with("play");
    if (isPlaying.get() && !nowPlaying) freezePosition();
    player = from;
    title = textIn(item[0]);
    artist = textIn(item[1]);
    album = textIn(item[2]);
    duration = std::max(length, 0.0);
    isPlaying = nowPlaying;
    if (nowPlaying) positionDate = loop_.now();
    takeTrack(from, title.get(), artist.get(), album.get());
    storedPosition = numberIn(item[4]).value_or(0);
    positionDate = loop_.now();
    announce();
}

void NowPlaying::takeTrack(Player from, const std::string& name, const std::string& artistName,
                           const std::string& albumName) {
    const std::string key = trackKeyOf(rawName(from), name, artistName, albumName);
    // The same track again keeps its cover and accent, and nothing is fetched.
    if (key == trackKey) return;
    trackKey = key;
    artwork = nullptr;
    accent = white();
    // The running application is looked up only when the track comes from another one than app_.
    // If it is not found, the old watch is cancelled and app_ left empty.
    if (!app_ || app_->bundleID != bundleID(from)) {
        std::optional<platform::RunningApp> running;
        for (auto& a : platform::RunningApps::shared().list())
            if (a.bundleID == bundleID(from)) {
                running = a;
                break;
            }
        watchTermination(running);
        app_ = running;
    }
    fetchArtwork(from, key);
}

void NowPlaying::freezePosition() {
    const Date now = loop_.now();
    storedPosition = position(now);
    positionDate = now;
    announce();
}

void NowPlaying::clear() {
    player = std::nullopt;
    appBundleID = std::nullopt;
    title = std::string();
    artist = std::string();
    album = std::string();
    isPlaying = false;
    duration = 0.0;
    artwork = nullptr;
    // With the key gone, a picture still on its way for the old track no longer matches and is
    // dropped. The same track reported later counts as new.
    trackKey.clear();
}

// Artwork.

void NowPlaying::fetchArtwork(Player p, const std::string& key) {
    std::weak_ptr<int> alive = life_;
    if (p == Player::music) {
        runScript(coverScript(p), [this, alive, key](std::optional<PropertyValue> reply) {
            const Bytes* bytes = reply ? reply->get<Bytes>() : nullptr;
            // No data, or data that does not decode, leaves the artwork as takeTrack() or
            // handleSystem() left it.
            if (alive.expired() || !bytes) return;
            if (auto image = decodeCover(*bytes)) setArtwork(std::move(image), key, true);
        });
        return;
    }
    runScript(coverScript(p), [this, alive, key](std::optional<PropertyValue> reply) {
        const std::string* address = reply ? reply->get<std::string>() : nullptr;
        // An address has a scheme; the download refuses every scheme but https and local files.
        if (alive.expired() || !address || address->find(':') == std::string::npos) return;
        if (!downloadQueue_) downloadQueue_ = std::make_unique<platform::SerialQueue>("pelko.artwork");
        // Downloads have their own queue, so a slow one does not hold up scripts. The work gets
        // copies of the function and the address, since it must not reach into the model from
        // there.
        downloadQueue_->async([download = download_, address = *address] { return download(address); }, loop_,
                              [this, alive, key](Bytes bytes) {
                                  if (alive.expired() || bytes.empty()) return;
                                  if (auto image = decodeCover(bytes)) setArtwork(std::move(image), key, true);
                              });
    });
}

void NowPlaying::setArtwork(std::shared_ptr<const platform::Picture> image, const std::string& key, bool isCover) {
    if (key != trackKey) return;  // the track changed while the picture was on its way
    // Worked out before the picture is moved away on the next line.
    auto colour = image ? vividAverageColor(*image) : std::nullopt;
    artwork = std::move(image);
    hasCover = isCover;
    accent = colour.value_or(white());
}

void NowPlaying::lookAgainForArtwork(const std::string& key) {
    std::weak_ptr<int> alive = life_;
    for (double delay : lookAgainDelays) {
        loop_.after(delay, [this, alive, key] {
            if (alive.expired()) return;
            // Each delay asks again only if the same track still has no real cover and the helper
            // is still the source; the first cover to arrive silences the rest.
            if (trackKey == key && !hasCover.get() && usingSystem) system_->send("refresh");
        });
    }
}

void NowPlaying::runScript(std::string source, std::function<void(std::optional<PropertyValue>)> completion) {
    if (!scriptQueue_) scriptQueue_ = std::make_unique<platform::SerialQueue>("pelko.applescript");
    // The runner is taken here, on the main thread, where services are installed.
    platform::ScriptRunner& runner = platform::ScriptRunner::shared();
    // The runner is held by reference until the script has run, so it must stay in place while
    // scripts are queued.
    scriptQueue_->async([&runner, source = std::move(source)] { return runner.run(source); }, loop_,
                        std::move(completion));
}

// The application that played went away.

void NowPlaying::watchTermination(const std::optional<platform::RunningApp>& app) {
    // One application is watched at a time, so the old watch ends even when there is no new one.
    terminationWatch_.cancel();
    if (!app) return;
    std::weak_ptr<int> alive = life_;
    terminationWatch_ = platform::RunningApps::shared().watchExit(loop_, app->pid, [this, alive, id = app->bundleID] {
        if (!alive.expired()) applicationTerminated(id);
    });
}

void NowPlaying::applicationTerminated(const std::optional<std::string>& id) {
    std::optional<std::string> current = appBundleID.get();
    // The players' notifications and polls do not set appBundleID, so their track is matched
    // through the player.
    if (!current && player.get()) current = bundleID(*player.get());
    if (id == current) clear();
    app_.reset();
}

// Demo.

void NowPlaying::showDemo(const DemoTrack& track, Date now) {
    isDemo = true;
    player = Player::music;
    title = track.title;
    artist = track.artist;
    isPlaying = true;
    duration = track.duration;
    // Set before setArtwork() is called with it, or the demo's own picture would be dropped as
    // another track's.
    trackKey = "demo";
    if (track.artwork) {
        setArtwork(track.artwork, trackKey, true);
    } else {
        artwork = nullptr;
        hasCover = false;
        accent = white();
    }
    storedPosition = track.position;
    positionDate = now;
}

// The accent colour: the picture's average, as a one-pixel rendering of it gives, made vivid.
std::optional<Color> NowPlaying::vividAverageColor(const platform::Picture& picture) {
    // The product is taken in size_t, so large sides do not overflow an int before the pixel count
    // is checked.
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < size_t(picture.width) * picture.height)
        return std::nullopt;
    // A small downscale is as good an average as every pixel: at most about 128 × 128 samples,
    // each in the middle of its cell.
    const int step = std::max(1, int(std::ceil(std::sqrt(double(picture.width) * picture.height / 16384.0))));
    double r = 0, g = 0, b = 0;
    size_t n = 0;
    // A 640 × 640 cover has a step of 5, so rows 2, 7 and on to 637 are read, 128 in all.
    for (int y = step / 2; y < picture.height; y += step) {
        const uint32_t* row = picture.pixels.data() + size_t(y) * picture.width;
        for (int x = step / 2; x < picture.width; x += step, ++n) {
            uint32_t p = row[x];  // premultiplied, as the one-pixel bitmap keeps it
            r += (p >> 16) & 0xff;
            g += (p >> 8) & 0xff;
            b += p & 0xff;
        }
    }
    // A very thin picture can give no sample: 1 × 100000 has a step of 3, and its first column
    // would be 1, outside the width.
    if (n == 0) return std::nullopt;
    r /= 255.0 * n, g /= 255.0 * n, b /= 255.0 * n;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const double saturation = hi > 0 ? (hi - lo) / hi : 0;
    // An almost grey average has no hue worth strengthening. Leaving here also keeps hi - lo above
    // zero for the divisions below.
    if (saturation < 0.12) return Color::sRGB(0.9, 0.9, 0.9);
    double hue = 0;  // in sixths of the circle
    if (hi == r) hue = (g - b) / (hi - lo);
    else if (hi == g) hue = 2 + (b - r) / (hi - lo);
    else hue = 4 + (r - g) / (hi - lo);
    // An average of 0.4, 0.2, 0.3 gives a hue of -0.5, which wraps to 5.5.
    if (hue < 0) hue += 6;
    // For that average the saturation goes from 0.5 to 0.65 and the brightness from 0.4 up to
    // 0.75; the channels come out at about 0.75, 0.26 and 0.51.
    const double s = std::min(saturation * 1.3, 1.0), v = std::max(hi, 0.75);
    auto channel = [&](double k0) {
        double k = std::fmod(k0 + hue, 6.0);
        return v - v * s * std::max(0.0, std::min({k, 4 - k, 1.0}));
    };
    return Color::sRGB(channel(5), channel(3), channel(1));
}

}  // namespace pelko
