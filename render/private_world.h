// What a picture mode holds for its own use while it runs: a virtual-time main loop, private
// in-memory defaults, a settings store marked as a preview, an add-on registry of its own and
// the demo's application icons.
// Everything is put back as it was when the world ends, so nothing reaches the user's state.
#pragma once

#include <memory>

#include "addons/add_ons.h"
#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "render/demo_app_icons.h"

namespace pelko {

struct PrivateWorld {
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("pelko.pictures.standard");
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AddOns> addOns;
    DemoAppIcons appIcons;

    // `start` is the virtual time the run begins at (a fixed one makes the pictures repeatable).
    explicit PrivateWorld(Date start) : loop(start) {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        settings = std::make_unique<Settings>(*defaults);
        settings->isPreview = true;
        Settings::setShared(settings.get());
        addOns = std::make_unique<AddOns>(loop);
        AddOns::setShared(addOns.get());
    }
    ~PrivateWorld() {
        loop.runUntilIdle();
        AddOns::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    PrivateWorld(const PrivateWorld&) = delete;
    PrivateWorld& operator=(const PrivateWorld&) = delete;
};

}  // namespace pelko
