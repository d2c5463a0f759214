// The shared stores that the notch's models read, on a manual loop, installed for a benchmark.
#pragma once

#include <memory>

#include "addons/add_ons.h"
#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"

namespace pelko::bench {

// Owns the stores and installs them as the process-wide shared ones for its lifetime, so only one
// may live at a time, and it must outlive the models that read them.
struct AppEnvironment {
    platform::ManualRunLoop loop{1'797'336'000};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AddOns> registry;

    AppEnvironment() {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        // Built here rather than as a plain member, so the loop and defaults are already
        // installed.
        settings = std::make_unique<Settings>(*defaults);
        Settings::setShared(settings.get());
        registry = std::make_unique<AddOns>(loop);
        AddOns::setShared(registry.get());
    }
    ~AppEnvironment() {
        // Runs before the members are destroyed, so no shared pointer outlives its object.
        AddOns::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
};

}  // namespace pelko::bench
