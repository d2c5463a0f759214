// Whether the machine has a camera at all: on Linux a Video4Linux capture device
// (/dev/video*). The answer is kept for 5 s, so asking on every swipe costs nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/run_loop.h"

namespace pelko {

class MacCamera {
public:
    static bool isAvailable() {
        auto& cache = state();
        if (cache.forced) return *cache.forced;
        double now = platform::RunLoop::main().uptime();
        if (cache.askedAt && now - *cache.askedAt < 5) return cache.answer;
        cache.askedAt = now;
        cache.answer = false;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ec))
            if (entry.path().filename().string().starts_with("video")) cache.answer = true;
        return cache.answer;
    }
    // Tests fix the answer; none goes back to asking the system.
    static void setAvailableForTesting(std::optional<bool> available) {
        state() = {};
        state().forced = available;
    }

private:
    struct Cache {
        std::optional<bool> forced;
        std::optional<double> askedAt;
        bool answer = false;
    };
    static Cache& state() {
        static Cache cache;
        return cache;
    }
};

}  // namespace pelko
