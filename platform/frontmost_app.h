// The application in front (whose window has the focus) and a notice each time another one
// comes forward. On X it is the _NET_ACTIVE_WINDOW's process (platform/x11); the memory form
// stands in for tests and where no display is open.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/published.h"

namespace pelko::platform {

struct FrontApp {
    std::string bundleID;             // the running-apps service's identifier
    std::optional<std::string> name;  // its localized name, when it has one
    int pid = 0;                      // 0 when its window names no process
    // An ordinary application window; the desktop's own panels and backgrounds are not.
    bool regular = true;
    bool operator==(const FrontApp&) const = default;
};

// What the front window of a process shows. X windows carry no document address, so the X
// form never fills `file`.
struct FrontWindow {
    std::optional<std::string> title;
    std::optional<std::filesystem::path> file;
    bool operator==(const FrontWindow&) const = default;
};

class FrontmostApp {
public:
    virtual ~FrontmostApp() = default;
    virtual std::optional<FrontApp> current() = 0;
    // Reads the front window of a process: the active window when it is that process's, else
    // nothing; gives up after `timeout` seconds. The reader may run on any one thread at a time
    // and keeps what it needs alive for as long as it is held.
    using WindowReader = std::function<FrontWindow(int pid, double timeout)>;
    virtual WindowReader windowReader() = 0;
    // Another application came forward (on the main thread).
    Signal<> activated;

    static FrontmostApp& shared();
    static void setShared(FrontmostApp* service);
};

class MemoryFrontmostApp final : public FrontmostApp {
public:
    std::optional<FrontApp> current() override { return app; }
    WindowReader windowReader() override {
        return [windows = windows](int pid, double) {
            auto it = windows.find(pid);
            return it == windows.end() ? FrontWindow{} : it->second;
        };
    }
    void activate(std::optional<FrontApp> front) {
        app = std::move(front);
        activated.send();
    }
    std::optional<FrontApp> app;
    std::map<int, FrontWindow> windows;  // what each reader finds: a copy as the reader is made
};

}  // namespace pelko::platform
