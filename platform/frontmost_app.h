// The application in front (whose window has the focus) and a notice each time another one
// comes forward. On X it is the _NET_ACTIVE_WINDOW's process (platform/x11); the memory form
// stands in for tests and where no display is open.
#pragma once

#include <optional>
#include <string>

#include "platform/published.h"

namespace pelko::platform {

struct FrontApp {
    std::string bundleID;             // the running-apps service's identifier
    std::optional<std::string> name;  // its localized name, when it has one
    bool operator==(const FrontApp&) const = default;
};

class FrontmostApp {
public:
    virtual ~FrontmostApp() = default;
    virtual std::optional<FrontApp> current() = 0;
    // Another application came forward (on the main thread).
    Signal<> activated;

    static FrontmostApp& shared();
    static void setShared(FrontmostApp* service);
};

class MemoryFrontmostApp final : public FrontmostApp {
public:
    std::optional<FrontApp> current() override { return app; }
    void activate(std::optional<FrontApp> front) {
        app = std::move(front);
        activated.send();
    }
    std::optional<FrontApp> app;
};

}  // namespace pelko::platform
