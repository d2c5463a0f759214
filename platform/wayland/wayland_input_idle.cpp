/*
 * Turns the compositor's idle and resumed notices into a time since the last input. It asks for
 * one notification, from ext_idle_notifier_v1 if offered and otherwise from org_kde_kwin_idle, and
 * both listeners lead to the same idled() and resumed(). Those two keep the flag and the time from
 * which the seconds are counted.
 */
#include "platform/wayland/wayland_input_idle.h"

#include <wayland-client.h>
#include <wayland/ext-idle-notify-v1-client.h>
#include <wayland/idle-client.h>

namespace pelko::platform {

struct WaylandInputIdle::Listeners {
    static WaylandInputIdle& of(void* data) { return *static_cast<WaylandInputIdle*>(data); }
    static void kdeIdle(void* data, org_kde_kwin_idle_timeout*) { of(data).idled(); }
    static void kdeResumed(void* data, org_kde_kwin_idle_timeout*) { of(data).resumed(); }
    static void extIdled(void* data, ext_idle_notification_v1*) { of(data).idled(); }
    static void extResumed(void* data, ext_idle_notification_v1*) { of(data).resumed(); }
    static constexpr org_kde_kwin_idle_timeout_listener kde{kdeIdle, kdeResumed};
    static constexpr ext_idle_notification_v1_listener ext{extIdled, extResumed};
};

std::unique_ptr<WaylandInputIdle> WaylandInputIdle::make(WaylandConnection& connection) {
    const auto& g = connection.globals();
    if (!g.seat || (!g.idleNotifier && !g.kdeIdle)) return nullptr;
    auto idle = std::unique_ptr<WaylandInputIdle>(new WaylandInputIdle(connection));
    idle->lastInput_ = connection.loop().uptime();
    const auto ms = uint32_t(notice * 1000);
    if (g.idleNotifier) {
        idle->ext_ = ext_idle_notifier_v1_get_idle_notification(g.idleNotifier, ms, g.seat);
        // The listener keeps the heap object's address, which stays the same when the unique_ptr
        // is handed to the caller.
        ext_idle_notification_v1_add_listener(idle->ext_, &Listeners::ext, idle.get());
    } else {
        idle->kde_ = org_kde_kwin_idle_get_idle_timeout(g.kdeIdle, g.seat, ms);
        org_kde_kwin_idle_timeout_add_listener(idle->kde_, &Listeners::kde, idle.get());
    }
    connection.flush();
    return idle;
}

WaylandInputIdle::~WaylandInputIdle() {
    if (ext_) ext_idle_notification_v1_destroy(ext_);
    if (kde_) org_kde_kwin_idle_timeout_release(kde_);
    connection_.flush();
}

// Relies on make(), which sets exactly one of the two proxies.
const char* WaylandInputIdle::source() const {
    return ext_ ? "ext_idle_notifier_v1" : "org_kde_kwin_idle";
}

void WaylandInputIdle::idled() {
    idle_ = true;
    // The notice comes after the stillness it reports, so that time is taken off: idle at uptime
    // 50 puts the last input at 49, and a reading at 60 gives 11.
    lastInput_ = connection_.loop().uptime() - notice;
}

void WaylandInputIdle::resumed() {
    idle_ = false;
    lastInput_ = connection_.loop().uptime();
}

// The result stays 0 until the notice and then goes on from about 1, so a caller cannot measure a
// pause shorter than the notice.
double WaylandInputIdle::secondsSinceLastEvent() const {
    // While not idle the last input was within the notice's second.
    return idle_ ? connection_.loop().uptime() - lastInput_ : 0;
}

}  // namespace pelko::platform
