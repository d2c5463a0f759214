// What the scriptable players answer and announce, as the now-playing model reads it: script
// replies and notification details of any shape (lists of any length, values of any kind,
// numbers that are no numbers). The model never shows a length below zero or one that is no
// number, and a track it calls playing has a title.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "media/now_playing.h"
#include "platform/distributed_notifications.h"
#include "platform/running_apps.h"
#include "platform/script_runner.h"

using namespace pelko;
using platform::PropertyValue;

namespace {

const char* const knownKeys[] = {"Player State", "Name",     "Artist",           "Album",
                                 "Total Time",   "Duration", "Playback Position"};
// Listed so that the input need not spell a state letter by letter; near misses in case and the
// empty string sit beside the usual words.
const char* const states[] = {"Playing", "Paused", "Stopped", "playing", "kPSP", ""};

PropertyValue value(fuzz::FuzzInput& in, int depth) {
    // Cases 7 and 8 nest with depth - 1, and depth 0 leaves only the plain kinds 0 to 6. From
    // depth 2, lists of eight give at most 8 × 8 = 64 innermost values, so the size stays bounded
    // even when the input has run out.
    switch (in.number(0, depth > 0 ? 8 : 6)) {
        case 0:
            return in.flag();
        case 1:
            return in.raw<int64_t>();
        case 2:
            return in.raw<double>();  // also NaN and the infinities
        case 3:
            return in.text(32);
        case 4:
            return std::string(states[in.number(0, std::size(states) - 1)]);
        case 5: {
            auto bytes = in.take(in.number(0, 64));
            return platform::Bytes(bytes.begin(), bytes.end());
        }
        case 6:
            return platform::DateValue{in.raw<double>()};
        case 7: {
            platform::PropertyArray items(in.number(0, 8));
            for (auto& item : items) item = value(in, depth - 1);
            return items;
        }
        default: {
            platform::PropertyDictionary d;
            for (uint32_t n = in.number(0, 6); n > 0; --n) {
                std::string key = in.flag() ? knownKeys[in.number(0, std::size(knownKeys) - 1)] : in.text(12);
                // A key drawn twice keeps its last value.
                d[key] = value(in, depth - 1);
            }
            return d;
        }
    }
}

void check(const NowPlaying& np) {
    const double d = np.duration.get();
    // Both tests are needed: NaN < 0 is false, so the sign test alone would let NaN through.
    if (!std::isfinite(d) || d < 0) std::abort();
    if (np.hasTrack() && np.title.get().empty()) std::abort();
    if (np.artwork.get() && (np.artwork.get()->width <= 0 || np.artwork.get()->height <= 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    platform::ManualRunLoop loop;
    platform::MemoryRunningApps apps;
    apps.apps = {{77, "com.apple.Music", "/usr/bin/music"}, {78, "com.spotify.client", "/usr/bin/spotify"}};
    platform::CannedScriptRunner scripts;
    platform::DistributedNotifications centre;
    // The shared pointers refer to locals of this run. They are set before the model is built and
    // cleared after it is gone, or the next input would start with dangling ones.
    platform::RunningApps::setShared(&apps);
    platform::ScriptRunner::setShared(&scripts);
    platform::DistributedNotifications::setShared(&centre);
    using Player = NowPlaying::Player;
    // Replies are in place before the model exists, so its first poll already finds them. They are
    // drawn once per player; later variety comes from the notifications.
    for (Player p : {Player::music, Player::spotify}) {
        scripts.reply(NowPlaying::pollScript(p), value(input, 2));
        scripts.reply(NowPlaying::positionScript(p), value(input, 1));
        scripts.reply(NowPlaying::coverScript(p), value(input, 1));
    }
    {
        // The inner block destroys the model before the shared pointers are cleared. The last
        // argument returns empty bytes, so no cover is fetched from outside.
        NowPlaying np(loop, std::make_unique<SystemNowPlaying>(loop, SystemNowPlaying::Launcher{}, std::nullopt),
                      [](const std::string&) { return platform::Bytes{}; });
        loop.runUntilIdle();  // the helper gives up at once: the players are polled
        while (!input.empty()) {
            const bool music = input.flag();
            // Just one of the nine kinds is a dictionary; the others are posted as empty details.
            // The value stays in a local because the pointer below is taken from it.
            PropertyValue details = value(input, 2);
            const auto* dictionary = details.get<platform::PropertyDictionary>();
            centre.post(music ? NowPlaying::musicNotification : NowPlaying::spotifyNotification,
                        dictionary ? *dictionary : platform::PropertyDictionary{},
                        NowPlaying::bundleID(music ? Player::music : Player::spotify));
            // Checked twice for each notification: straight after the post, then again once
            // background work has finished and the loop has run what was queued.
            check(np);
            np.waitForBackgroundWork();
            loop.runUntilIdle();
            check(np);
        }
        // An input used up by the replies never enters the loop above, so this last round is what
        // checks the model in that case.
        np.waitForBackgroundWork();
        loop.runUntilIdle();
        check(np);
    }
    platform::DistributedNotifications::setShared(nullptr);
    platform::ScriptRunner::setShared(nullptr);
    platform::RunningApps::setShared(nullptr);
    return 0;
}
