/*
 * Keeps a table of the compositor's open windows and works out from it which application is in
 * front. The listeners store each window's title, app id and state as pending values; the handle's
 * done event applies them together, and updateFront then picks the front window and signals a
 * change of application. A closed window drops its entry and goes through the same step. The front
 * process and title are also copied into a mutex-guarded block, which readers on other threads use
 * instead of the table.
 */
#include "platform/wayland/wayland_frontmost_app.h"

#include <unistd.h>
#include <wayland-client.h>
#include <wayland/wlr-foreign-toplevel-management-unstable-v1-client.h>

#include <cstring>

#include "platform/running_apps.h"
#include "platform/utf8.h"

namespace pelko::platform {

struct WaylandFrontmostApp::Listeners {
    static WaylandFrontmostApp& of(void* data) { return *static_cast<WaylandFrontmostApp*>(data); }
    // Looks up without inserting, so an event for a handle that is not in the table is ignored and
    // leaves no empty entry behind.
    static Toplevel* toplevel(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto& f = of(data);
        auto it = f.toplevels_.find(handle);
        return it == f.toplevels_.end() ? nullptr : &it->second;
    }
    static void added(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        // The entry is made before the listener is attached, so the handle's first title, app id
        // and state have somewhere to go.
        of(data).toplevels_[handle];
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, data);
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto& f = of(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        // Nulling the member keeps the destructor from stopping and destroying the same proxy
        // again. The window handles outlive the manager and stay in the table.
        if (manager == f.manager_) f.manager_ = nullptr;
    }
    static void title(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
        if (auto* t = toplevel(data, handle)) t->pendingTitle = repairedUTF8(title);
    }
    static void appID(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* id) {
        if (auto* t = toplevel(data, handle)) t->pendingAppID = repairedUTF8(id);
    }
    static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
        auto* t = toplevel(data, handle);
        if (!t) return;
        // The event carries the window's whole set of states, so the flag starts false and a
        // window whose list no longer has the activated state loses it.
        t->pendingActivated = false;
        const auto* s = static_cast<const uint32_t*>(states->data);
        // The array's size is in bytes: 8 bytes hold two states.
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->pendingActivated = true;
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle) { of(data).done(handle); }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) { of(data).closed(handle); }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{added, finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{
        title, appID, outputEnter, outputLeave, state, done, closed, parent};
};

std::unique_ptr<WaylandFrontmostApp> WaylandFrontmostApp::make(WaylandConnection& connection) {
    auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        connection.bindGlobal(&zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (!manager) return nullptr;
    auto front = std::unique_ptr<WaylandFrontmostApp>(new WaylandFrontmostApp(connection, manager));
    // The windows open now, without an activation for them.
    connection.sync();
    return front;
}

WaylandFrontmostApp::WaylandFrontmostApp(WaylandConnection& connection, zwlr_foreign_toplevel_manager_v1* manager)
    : connection_(connection), manager_(manager) {
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &Listeners::managerListener, this);
}

WaylandFrontmostApp::~WaylandFrontmostApp() {
    for (auto& [handle, t] : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (manager_) {
        // What the compositor still sends to it is dropped with the proxy.
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }
    connection_.flush();
}

// Pending values are kept after they are applied, so a done that follows a title change alone
// applies the same app id and state again. An empty pending app id leaves the earlier one in
// place.
void WaylandFrontmostApp::done(zwlr_foreign_toplevel_handle_v1* handle) {
    auto it = toplevels_.find(handle);
    if (it == toplevels_.end()) return;
    auto& t = it->second;
    if (!t.pendingAppID.empty()) t.appID = t.pendingAppID;
    t.title = t.pendingTitle;
    // Only the step from inactive to active takes a new number, so a title change in the front
    // window does not. Windows A, B, then A again get 1, 2 and 3, which leaves A with 3 as the
    // latest.
    if (t.pendingActivated && !t.activated) t.lastActivated = ++activations_;
    t.activated = t.pendingActivated;
    updateFront();
}

bool WaylandFrontmostApp::activate(int pid) {
    const auto app = RunningApps::shared().app(pid);
    if (!app || app->bundleID.empty()) return false;
    zwlr_foreign_toplevel_handle_v1* best = nullptr;
    uint64_t latest = 0;
    // The test on best lets in a window that has not been active yet: its count of 0 is not
    // greater than the starting 0, so it would otherwise be passed over.
    for (const auto& [handle, t] : toplevels_)
        if (t.appID == app->bundleID && (!best || t.lastActivated > latest)) {
            best = handle;
            latest = t.lastActivated;
        }
    if (!best || !connection_.seat()) return false;
    zwlr_foreign_toplevel_handle_v1_activate(best, connection_.seat());
    connection_.flush();
    // True means that the request went out; the compositor decides whether the window comes
    // forward.
    return true;
}

void WaylandFrontmostApp::closed(zwlr_foreign_toplevel_handle_v1* handle) {
    // The entry goes before updateFront runs, so front_ cannot be left pointing at the destroyed
    // handle.
    toplevels_.erase(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    updateFront();
}

// With no running process for the id, the result carries the id as its name and pid 0, and the
// program knows its own window by ownAppID instead of by its pid.
std::optional<FrontApp> WaylandFrontmostApp::appOf(const Toplevel& t) const {
    if (t.appID.empty()) return std::nullopt;
    // The process of that desktop id, where one runs (the first the service lists).
    auto& apps = RunningApps::shared();
    for (const auto& app : apps.list())
        if (app.bundleID == t.appID)
            return FrontApp{t.appID, apps.localizedName(app.pid).value_or(t.appID), app.pid,
                            app.pid != int(::getpid())};
    return FrontApp{t.appID, t.appID, 0, t.appID != ownAppID};
}

void WaylandFrontmostApp::updateFront() {
    zwlr_foreign_toplevel_handle_v1* front = nullptr;
    // If several windows are marked active, the last in the map's order wins. If none is, the id
    // becomes empty and is stored without a signal, so the same application coming back after such
    // a gap counts as another activation.
    for (const auto& [handle, t] : toplevels_)
        if (t.activated) front = handle;
    front_ = front;
    const Toplevel* t = front ? &toplevels_[front] : nullptr;
    const std::string id = t ? t->appID : std::string();
    const bool another = id != frontID_;
    // Its process is looked up when another application comes forward, not at every title.
    if (another) frontApp_ = t ? appOf(*t) : std::nullopt;
    {
        // The title is refreshed on each call, even when the application stays the same, and the
        // lock is released before the signal below is sent.
        std::lock_guard lock(shared_->mutex);
        shared_->pid = frontApp_ ? frontApp_->pid : 0;
        shared_->title = t ? t->title : std::string();
    }
    if (!another) return;
    // All the state is in place before the signal, so a subscriber that calls current() from it
    // gets the new application.
    frontID_ = id;
    if (!id.empty()) activated.send();
}

std::optional<FrontApp> WaylandFrontmostApp::current() {
    return front_ ? frontApp_ : std::nullopt;
}

// The reader holds its own reference to the shared block and does not touch this object, so it may
// run on another thread or outlive it. Pid 0 stands for an unknown process and gets no title, as
// does a pid other than the front one's.
FrontmostApp::WindowReader WaylandFrontmostApp::windowReader() {
    return [shared = shared_](int pid, double) {
        std::lock_guard lock(shared->mutex);
        FrontWindow window;
        if (pid != 0 && pid == shared->pid && !shared->title.empty()) window.title = shared->title;
        return window;
    };
}

}  // namespace pelko::platform
