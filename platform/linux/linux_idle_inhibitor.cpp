/*
 * Keeps the display awake by taking holds from the desktop over D-Bus or, when that fails, by
 * suspending the X server's screen saver. inhibit() records which way worked along with the bus
 * cookie, and release() uses that record to undo the hold the same way. The bus and X connections
 * are both optional, so each path checks for its own before use. Bus calls block for at most the
 * timeout and their errors are caught here; callers see a missing value, false or none.
 */
#include "platform/linux/linux_idle_inhibitor.h"

#include <sdbus-c++/sdbus-c++.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <tuple>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {

constexpr const char* screenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
// The desktop answers at once; a bus that does not must not hold up the main thread for long.
constexpr auto callTimeout = std::chrono::milliseconds(1500);

xcb_connection_t* openDisplay(const char* display) {
    if (!display || !*display) return nullptr;
    xcb_connection_t* c = xcb_connect(display, nullptr);
    // xcb_connect returns an object even on failure, and that object must still be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_screensaver_id);
    // Suspending needs the screen-saver extension, and xcb shuts down a connection on which a
    // missing extension is used. The reply belongs to the connection's cache and is not freed.
    if (!ext || !ext->present) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

}  // namespace

LinuxIdleInhibitor::LinuxIdleInhibitor(std::unique_ptr<sdbus::IConnection> session, const char* display)
    : session_(std::move(session)), x_(openDisplay(display)) {
    if (session_) {
        try {
            screenSaver_ = sdbus::createProxy(*session_, screenSaverService, screenSaverPath);
        } catch (const sdbus::Error&) {
            // Without a proxy the session is dropped too, so hasBus() reports false and
            // listedHolds() returns no value.
            session_.reset();
        }
    }
}

LinuxIdleInhibitor::~LinuxIdleInhibitor() {
    while (!held_.empty()) release(held_.begin()->first);
    // Holds are released first, while the proxy and X connection still exist. The loop above ends
    // because release() erases an entry before making any call that can fail.
    screenSaver_.reset();
    if (x_) xcb_disconnect(x_);
}

// No value tells inhibit() to try X. An engaged result is the desktop's cookie, which UnInhibit
// needs later.
std::optional<uint32_t> LinuxIdleInhibitor::busInhibit(const std::string& reason) {
    if (!screenSaver_) return std::nullopt;
    try {
        uint32_t cookie = 0;
        screenSaver_->callMethod("Inhibit")
            .onInterface(screenSaverService)
            .withTimeout(callTimeout)
            .withArguments(std::string(applicationName), reason)
            .storeResultsTo(cookie);
        return cookie;
    } catch (const sdbus::Error& e) {
        // The notice is given once per object, so repeated requests do not fill the log.
        if (!toldFallback_) {
            toldFallback_ = true;
            platformNotice("idle inhibitor: no desktop screensaver answers on the session bus (" + e.getMessage() +
                           (x_ ? "): suspending the X screen saver instead" : "): nothing keeps the display awake"));
        }
        return std::nullopt;
    }
}

bool LinuxIdleInhibitor::xSuspend(bool suspend) {
    if (!x_) return false;
    // The checked request waits for the server's verdict, so a refusal is returned to the caller
    // instead of arriving later as an event. A returned error is malloc'ed and belongs to the
    // caller.
    xcb_generic_error_t* error = xcb_request_check(x_, xcb_screensaver_suspend_checked(x_, suspend ? 1 : 0));
    if (error) {
        free(error);
        return false;
    }
    return true;
}

IdleInhibitor::Hold LinuxIdleInhibitor::inhibit(const std::string& reason) {
    Held held{Held::Way::bus, 0, reason};
    if (auto cookie = busInhibit(reason)) {
        held.cookie = *cookie;
    } else if (xSuspend(true)) {
        held.way = Held::Way::xServer;
    } else {
        return none;
    }
    // Incrementing before use makes the first id differ from none, which stands for failure.
    held_[++last_] = held;
    return last_;
}

void LinuxIdleInhibitor::release(Hold hold) {
    auto it = held_.find(hold);
    // An unknown or already released hold does nothing, so a second release cannot end someone
    // else's hold.
    if (it == held_.end()) return;
    Held held = it->second;
    held_.erase(it);
    if (held.way == Held::Way::xServer) {
        // The X server counts suspensions per client. With two X holds, releasing one leaves the
        // saver suspended until the other is released.
        xSuspend(false);
        return;
    }
    if (!screenSaver_) return;
    try {
        screenSaver_->callMethod("UnInhibit")
            .onInterface(screenSaverService)
            .withTimeout(callTimeout)
            .withArguments(held.cookie);
    } catch (const sdbus::Error& e) {
        // The desktop dropped it already (it restarted, or the bus went away).
        platformNotice("idle inhibitor: releasing a hold failed (" + e.getMessage() + ")");
    }
}

bool LinuxIdleInhibitor::declareUserActivity() {
    if (screenSaver_) {
        try {
            screenSaver_->callMethod("SimulateUserActivity").onInterface(screenSaverService).withTimeout(callTimeout);
            return true;
        } catch (const sdbus::Error&) {
            // No desktop answers: the X server's own idle countdown below.
        }
    }
    if (!x_) return false;
    xcb_generic_error_t* error = xcb_request_check(x_, xcb_force_screen_saver_checked(x_, XCB_SCREEN_SAVER_RESET));
    if (error) {
        free(error);
        return false;
    }
    return true;
}

// An empty list means that a desktop answered and shows no hold of this application; no value
// means that nobody could be asked. KDE is tried first, and an error there leads on to GNOME.
std::optional<std::vector<std::string>> LinuxIdleInhibitor::listedHolds() {
    if (!session_) return std::nullopt;
    // KDE lists (application, reason) pairs.
    try {
        auto agent = sdbus::createProxy(*session_, "org.kde.Solid.PowerManagement",
                                        "/org/kde/Solid/PowerManagement/PolicyAgent");
        std::vector<sdbus::Struct<std::string, std::string>> listed;
        agent->callMethod("ListInhibitions")
            .onInterface("org.kde.Solid.PowerManagement.PolicyAgent")
            .withTimeout(callTimeout)
            .storeResultsTo(listed);
        std::vector<std::string> reasons;
        for (auto& entry : listed)
            if (std::get<0>(entry) == applicationName) reasons.push_back(std::get<1>(entry));
        return reasons;
    } catch (const sdbus::Error&) {
    }
    // GNOME keeps one object per inhibitor.
    try {
        constexpr const char* manager = "org.gnome.SessionManager";
        auto session = sdbus::createProxy(*session_, manager, "/org/gnome/SessionManager");
        std::vector<sdbus::ObjectPath> paths;
        session->callMethod("GetInhibitors").onInterface(manager).withTimeout(callTimeout).storeResultsTo(paths);
        std::vector<std::string> reasons;
        // Each inhibitor costs two more blocking calls, so three of them take seven calls in all.
        // An error partway discards the partial list and gives no value.
        for (auto& path : paths) {
            auto inhibitor = sdbus::createProxy(*session_, manager, path);
            std::string app, reason;
            inhibitor->callMethod("GetAppId")
                .onInterface("org.gnome.SessionManager.Inhibitor")
                .withTimeout(callTimeout)
                .storeResultsTo(app);
            inhibitor->callMethod("GetReason")
                .onInterface("org.gnome.SessionManager.Inhibitor")
                .withTimeout(callTimeout)
                .storeResultsTo(reason);
            if (app == applicationName) reasons.push_back(reason);
        }
        return reasons;
    } catch (const sdbus::Error&) {
    }
    return std::nullopt;
}

std::unique_ptr<LinuxIdleInhibitor> makeLinuxIdleInhibitor(const char* display) {
    std::unique_ptr<sdbus::IConnection> session;
    try {
        session = sdbus::createSessionBusConnection();
    } catch (const sdbus::Error& e) {
        platformNotice("idle inhibitor: no session bus (" + e.getMessage() + ")");
    }
    // A null session is passed on when the bus is unavailable. DISPLAY may be unset as well, which
    // openDisplay() treats as having no X server.
    return std::make_unique<LinuxIdleInhibitor>(std::move(session), display ? display : std::getenv("DISPLAY"));
}

}  // namespace pelko::platform
