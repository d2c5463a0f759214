/*
 * Tells whether the displays sleep by asking the X server's DPMS extension anew at each call;
 * whether the extension is there is looked up once, in the constructor, and without it the answer
 * is none.
 */
#include "platform/x11/x11_display_power.h"

#include <xcb/dpms.h>

#include <cstdlib>

#include "platform/system_log.h"

namespace pelko::platform {

X11DisplayPower::X11DisplayPower(X11Connection& connection) : connection_(connection) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection.raw(), &xcb_dpms_id);
    present_ = ext && ext->present;
    if (!present_) platformNotice("The X server lacks DPMS: sleeping displays are only seen when the machine sleeps");
}

std::optional<bool> X11DisplayPower::displaysAsleep() {
    if (!present_) return std::nullopt;
    xcb_connection_t* c = connection_.raw();
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr);
    // Waiting for a reply can pull events into xcb's own queue, where the socket no longer
    // announces them.
    connection_.scheduleDispatch();
    if (!info) return std::nullopt;
    const bool answer = asleep(info->state != 0, info->power_level);
    free(info);
    return answer;
}

}  // namespace pelko::platform
