// Test support: the now-playing model with its sources as tests drive them (a fake helper,
// canned scripts, an in-memory notification centre and running applications), and small
// reports and cover files to feed it.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "media/now_playing.h"
#include "media/testing/fake_helper.h"
#include "platform/app_icons.h"
#include "platform/distributed_notifications.h"
#include "platform/files.h"
#include "platform/running_apps.h"
#include "platform/script_runner.h"
#include "platform/testing/test_env.h"
#include "platform/ui/bitmap.h"
#include "platform/window_activation.h"
#include "platform/workspace.h"

namespace pelko::testing {

using platform::Bytes;
using platform::PropertyDictionary;
using platform::RunningApp;

// A picture file's bytes: equal vertical stripes of the colours (0xRRGGBB), left to right.
inline std::string pictureBytes(int side, std::vector<uint32_t> stripes, bool jpeg = false) {
    ui::Bitmap b(side, side);
    cairo_t* cr = cairo_create(b.surface());
    for (size_t i = 0; i < stripes.size(); ++i) {
        uint32_t c = stripes[i];
        cairo_set_source_rgb(cr, (c >> 16) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
        double x0 = double(i) * side / stripes.size(), x1 = double(i + 1) * side / stripes.size();
        cairo_rectangle(cr, x0, 0, x1 - x0, side);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(b.surface());
    if (!jpeg) return b.pngData();
    TempDir dir;
    b.writeJPEG(dir / "p.jpg");
    return platform::readFile(dir / "p.jpg").value_or("");
}

inline Bytes asBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline SystemNowPlaying::Update report(
    const std::string& title,
    SystemNowPlaying::Update::Artwork::Kind artwork = SystemNowPlaying::Update::Artwork::Kind::none,
    std::string bytes = {}) {
    SystemNowPlaying::Update u;
    u.pid = 4242;
    u.playing = true;
    u.title = title;
    u.artist = "Ivo Berg";
    u.album = "First";
    u.duration = 200;
    u.elapsed = 30;
    u.artwork = {artwork, std::move(bytes)};
    return u;
}

class NowPlayingTest : public ::testing::Test {
protected:
    NowPlayingTest() {
        platform::RunningApps::setShared(&apps);
        platform::ScriptRunner::setShared(&scripts);
        platform::DistributedNotifications::setShared(&centre);
        platform::WindowActivation::setShared(&windows);
        platform::AppIcons::setShared(&icons);
        platform::Workspace::setShared(&workspace);
        apps.apps = {player, music, spotify};
    }
    ~NowPlayingTest() override {
        np.reset();
        platform::Workspace::setShared(nullptr);
        platform::AppIcons::setShared(nullptr);
        platform::WindowActivation::setShared(nullptr);
        platform::DistributedNotifications::setShared(nullptr);
        platform::ScriptRunner::setShared(nullptr);
        platform::RunningApps::setShared(nullptr);
    }

    // The model, once the services are as the test wants them; its helper launched.
    NowPlaying& model() {
        if (!np) {
            auto client = std::make_unique<SystemNowPlaying>(loop, fake.launcher(), std::filesystem::path("/lib/m.so"));
            np = std::make_unique<NowPlaying>(loop, std::move(client), [this](const std::string& address) {
                if (gate) gate->wait();  // on the download queue: the test holds it here
                downloads.push_back(address);
                auto it = files.find(address);
                return it == files.end() ? Bytes{} : asBytes(it->second);
            });
            settle();  // the poll at start
            scripts.clearScripts();
        }
        return *np;
    }
    // Lets the scripts and downloads answer, and the loop take their answers.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            np->waitForBackgroundWork();
            loop.runUntilIdle();
        }
    }
    std::string written() const { return fake.launches.empty() ? "" : fake.launches.back()->written; }
    void notify(NowPlaying::Player from, PropertyDictionary info, std::optional<std::string> sender = std::nullopt) {
        centre.post(from == NowPlaying::Player::music ? NowPlaying::musicNotification : NowPlaying::spotifyNotification,
                    info, sender.value_or(NowPlaying::bundleID(from)));
    }

    platform::ManualRunLoop loop;
    platform::MemoryRunningApps apps;
    platform::CannedScriptRunner scripts;
    platform::DistributedNotifications centre;
    platform::MemoryWindowActivation windows;
    platform::MemoryAppIcons icons;
    platform::RecordingWorkspace workspace;
    FakeLauncher fake;
    std::map<std::string, std::string> files;  // what the cover download finds
    std::vector<std::string> downloads;
    std::optional<std::shared_future<void>> gate;
    RunningApp player{4242, "org.example.Player", "/usr/bin/example-player"};
    RunningApp music{77, "com.apple.Music", "/usr/bin/music"};
    RunningApp spotify{78, "com.spotify.client", "/usr/bin/spotify"};
    std::unique_ptr<NowPlaying> np;
};

}  // namespace pelko::testing
