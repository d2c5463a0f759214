// Test support: stand-ins for the now-playing helper that the test speaks for and ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/system_now_playing.h"

namespace pelko::testing {

// Launches stand-ins that the test ends and speaks for.
struct FakeLauncher {
    // Owned by the launcher, not by the helper, so the callbacks and the written bytes can still
    // be used after the code under test has destroyed its helper.
    struct Launch {
        std::string executable;
        std::vector<std::string> arguments;
        SystemNowPlaying::HelperEvents events;
        std::string written;
    };
    struct FakeHelper final : SystemNowPlaying::Helper {
        explicit FakeHelper(Launch& l) : launch(l) {}
        bool write(std::string_view bytes) override {
            launch.written += bytes;
            return true;
        }
        // Stays valid as launches grows, because the vector moves its unique_ptrs and not the
        // Launch objects.
        Launch& launch;
    };

    SystemNowPlaying::Launcher launcher() {
        // Captures this, so the FakeLauncher must stay in place for as long as the returned
        // function may be called.
        return [this](const std::string& executable, const std::vector<std::string>& arguments,
                      SystemNowPlaying::HelperEvents events) -> std::unique_ptr<SystemNowPlaying::Helper> {
            // A refused launch is not recorded.
            if (refuse) return nullptr;
            launches.push_back(std::make_unique<Launch>(Launch{executable, arguments, std::move(events), {}}));
            return std::make_unique<FakeHelper>(*launches.back());
        };
    }
    // Needs at least one recorded launch, as do say() and exit().
    Launch& last() { return *launches.back(); }
    void say(std::string_view bytes) { last().events.onOutput(bytes); }
    void exit(int status = 1) { last().events.onExit(status); }

    std::vector<std::unique_ptr<Launch>> launches;
    bool refuse = false;
};

}  // namespace pelko::testing
