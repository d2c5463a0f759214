// The application in front on a wlroots compositor (or any that offers
// zwlr_foreign_toplevel_manager_v1): the window whose state says it is activated, its app_id
// taken as the desktop id, with the process of that id where the running-apps service knows
// it. Each window that comes forward with another id is an activation. The titles come with
// the windows, so a read off the main thread takes them from what the main loop last heard.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/frontmost_app.h"
#include "platform/window_activation.h"
#include "platform/wayland/wayland_connection.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace pelko::platform {

class WaylandFrontmostApp final : public FrontmostApp {
public:
    // None when the compositor offers no foreign toplevels.
    static std::unique_ptr<WaylandFrontmostApp> make(WaylandConnection& connection);
    ~WaylandFrontmostApp() override;
    WaylandFrontmostApp(const WaylandFrontmostApp&) = delete;
    WaylandFrontmostApp& operator=(const WaylandFrontmostApp&) = delete;

    std::optional<FrontApp> current() override;
    WindowReader windowReader() override;
    // Brings forward the window of the process's desktop id (the one in front most lately) with
    // the seat's activation; false when no window of it is known.
    bool activate(int pid);

    // The program's own app_id (its settings window's).
    static constexpr const char* ownAppID = "pelko";

private:
    WaylandFrontmostApp(WaylandConnection& connection, zwlr_foreign_toplevel_manager_v1* manager);
    struct Listeners;
    friend struct Listeners;
    struct Toplevel {
        std::string appID, title;
        bool activated = false;
        uint64_t lastActivated = 0;  // the count of activations when it last came forward
        // What comes before `done` applies with it.
        std::string pendingAppID, pendingTitle;
        bool pendingActivated = false;
    };
    void done(zwlr_foreign_toplevel_handle_v1* handle);
    void closed(zwlr_foreign_toplevel_handle_v1* handle);
    void updateFront();
    std::optional<FrontApp> appOf(const Toplevel& t) const;

    WaylandConnection& connection_;
    zwlr_foreign_toplevel_manager_v1* manager_;
    std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
    zwlr_foreign_toplevel_handle_v1* front_ = nullptr;
    std::string frontID_;
    uint64_t activations_ = 0;
    std::optional<FrontApp> frontApp_;
    // The front window's process and title, for readers on other threads.
    struct Shared {
        std::mutex mutex;
        int pid = 0;
        std::string title;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Another program's window brought forward through the compositor's foreign toplevels.
class WaylandWindowActivation final : public WindowActivation {
public:
    explicit WaylandWindowActivation(WaylandFrontmostApp& front) : front_(front) {}
    bool activate(int pid) override { return front_.activate(pid); }

private:
    WaylandFrontmostApp& front_;
};

}  // namespace pelko::platform
