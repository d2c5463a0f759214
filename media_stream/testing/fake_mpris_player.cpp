// A small MPRIS player for tests, on its own private bus connection.
//   fake_mpris_player NAME TITLE [--cannot-raise]
//                                  owns org.mpris.MediaPlayer2.NAME, starts paused with TITLE;
//                                  prints "ready" once it owns the name, then one line for
//                                  every Player method (and Raise) called on it. Lines on its
//                                  input: "title T", "art ADDRESS", "play", "quit".
//   fake_mpris_player --impostor   owns no player name but sends a player's change signal
//                                  (playing, title "Impostor"), waits for the bus, and ends.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sdbus-c++/sdbus-c++.h>
#include <string>

namespace {

constexpr const char* path = "/org/mpris/MediaPlayer2";
constexpr const char* player = "org.mpris.MediaPlayer2.Player";
using Properties = std::map<std::string, sdbus::Variant>;

void say(const std::string& line) {
    // std::endl flushes, which matters because output to a pipe is otherwise held back and the
    // waiting test would not see the line.
    std::cout << line << std::endl;
}

// Sends the signal from the same object path a real player uses but never requests a name, so only
// the sending connection tells the two apart.
int impostor() {
    auto bus = sdbus::createSessionBusConnection();
    auto object = sdbus::createObject(*bus, path);
    auto signal = object->createSignal("org.freedesktop.DBus.Properties", "PropertiesChanged");
    Properties metadata{{"xesam:title", sdbus::Variant(std::string("Impostor"))}};
    // The arguments follow the standard signal's order: the interface, the changed properties with
    // their values, then the names of invalidated properties, here none.
    signal << std::string(player)
           << Properties{{"PlaybackStatus", sdbus::Variant(std::string("Playing"))}, {"Metadata", sdbus::Variant(metadata)}}
           << std::vector<std::string>{};
    object->emitSignal(signal);
    // A round trip to the bus: by its answer the bus has passed the signal on.
    std::string id;
    sdbus::createProxy(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus")
        ->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(id);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--impostor") return impostor();
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "--cannot-raise")) return 64;
    // The check above leaves three or four arguments, and a fourth can only be the flag.
    const bool canRaise = argc == 3;
    std::string name = argv[1];
    std::string title = argv[2];
    std::string status = "Paused";
    std::string art;
    int64_t position = 5'000'000;

    auto bus = sdbus::createSessionBusConnection();
    auto object = sdbus::createObject(*bus, path);
    // Built afresh on each read from the captured title and art, so a change to either shows up in
    // the next signal or query.
    auto metadata = [&] {
        Properties m{{"mpris:trackid", sdbus::Variant(sdbus::ObjectPath("/fake/track/1"))},
                     {"xesam:title", sdbus::Variant(title)},
                     {"xesam:artist", sdbus::Variant(std::vector<std::string>{"Fake", "Band"})},
                     {"xesam:album", sdbus::Variant(std::string("Fakes"))},
                     {"mpris:length", sdbus::Variant(int64_t{240'000'000})}};
        // The key is left out until an address is set, so the player starts without a cover.
        if (!art.empty()) m["mpris:artUrl"] = sdbus::Variant(art);
        return m;
    };
    // The new status is stored before the signal goes out, because the signal takes its value from
    // the property's getter.
    auto setStatus = [&](std::string s) {
        status = std::move(s);
        object->emitPropertiesChangedSignal(player, {"PlaybackStatus"});
    };
    // Registers a Player method that prints its name and then acts, so the line is out before any
    // change signal the action sends. The name is captured as a pointer, which holds because the
    // callers pass string literals.
    auto method = [&](const char* method, std::function<void()> act) {
        object->registerMethod(method).onInterface(player).implementedAs([method, act] {
            say(method);
            act();
        });
    };
    method("PlayPause", [&] { setStatus(status == "Playing" ? "Paused" : "Playing"); });
    method("Play", [&] { setStatus("Playing"); });
    method("Pause", [&] { setStatus("Paused"); });
    method("Next", [] {});
    method("Previous", [] {});
    // Accepts any track id. The position is stored first, so a client that reads Position on
    // hearing Seeked gets the new value.
    object->registerMethod("SetPosition").onInterface(player).implementedAs([&](sdbus::ObjectPath track, int64_t at) {
        say("SetPosition " + std::string(track) + " " + std::to_string(at));
        position = at;
        object->emitSignal("Seeked").onInterface(player).withArguments(at);
    });
    // Only prints the offset; the position does not move and no Seeked follows.
    object->registerMethod("Seek").onInterface(player).implementedAs([&](int64_t offset) {
        say("Seek " + std::to_string(offset));
    });
    object->registerProperty("PlaybackStatus").onInterface(player).withGetter([&] { return status; });
    object->registerProperty("Metadata").onInterface(player).withGetter(metadata);
    object->registerProperty("Position").onInterface(player).withGetter([&] { return position; });
    object->registerProperty("Rate").onInterface(player).withGetter([] { return 1.0; });
    object->registerProperty("Identity").onInterface("org.mpris.MediaPlayer2").withGetter([] { return std::string("Fake"); });
    object->registerProperty("CanRaise").onInterface("org.mpris.MediaPlayer2").withGetter([canRaise] {
        return canRaise;
    });
    object->registerMethod("Raise").onInterface("org.mpris.MediaPlayer2").implementedAs([] { say("Raise"); });
    object->finishRegistration();
    // The name is requested only after the object is registered, so whoever sees the name appear
    // can call the player at once. "ready" comes after both.
    bus->requestName("org.mpris.MediaPlayer2." + name);
    say("ready");

    std::string input;
    for (;;) {
        // Handles messages until none are left before sleeping: the connection may already hold
        // some in memory, for which the socket would no longer wake poll.
        while (bus->processPendingRequest()) {
        }
        // Asked for again on each turn, since the events and the timeout depend on what the
        // connection has left to do.
        auto poll = bus->getEventLoopPollData();
        pollfd fds[2] = {{0, POLLIN, 0}, {poll.fd, poll.events, 0}};
        if (::poll(fds, 2, poll.getPollTimeout()) < 0) continue;
        // When only the bus woke the loop, control goes back to the top, where its messages are
        // handled. A hang-up on the input goes on to the read, which then returns 0 and ends the
        // player.
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        char chunk[512];
        ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0) return 0;
        input.append(chunk, static_cast<size_t>(n));
        // Takes whole lines and keeps an unfinished one for the next read. With "title
        // Two\nplay\n" the first newline is at 9, so 10 characters are erased and "play\n"
        // remains.
        for (size_t feed; (feed = input.find('\n')) != std::string::npos; input.erase(0, feed + 1)) {
            std::string line = input.substr(0, feed);
            if (line.starts_with("title ")) {
                title = line.substr(6);
                object->emitPropertiesChangedSignal(player, {"Metadata"});
            } else if (line.starts_with("art ")) {
                art = line.substr(4);
                object->emitPropertiesChangedSignal(player, {"Metadata"});
            } else if (line == "play") {
                setStatus("Playing");
            } else if (line == "quit") {
                // Returning closes the connection, and the bus then gives up the player's name,
                // which is how others learn that it has gone.
                return 0;
            }
        }
    }
}
