/*
 * Keeps the connection's scale and pointer style in step with the desktop, from two sources: the
 * table a settings daemon keeps on its own window, and the resources on the root window. After a
 * first read of both, handle() rereads the source an event concerns, and each such reread ends in
 * apply(), which combines both sources and hands the result to the connection. The daemon can
 * start, end or be replaced at any time, so its window is looked up anew when one announces itself
 * or the known one is destroyed.
 */
#include "platform/x11/x11_desktop_scale.h"

#include <cstdlib>

namespace pelko::platform {

X11DesktopScale::X11DesktopScale(X11Connection& connection) : connection_(connection) {
    selection_ = XSettings::selection(connection);
    settingsAtom_ = connection.atom("_XSETTINGS_SETTINGS");
    managerAtom_ = connection.atom("MANAGER");
    // A new daemon announces itself to the root's structure listeners; the resources are a
    // property of the root.
    connection.addRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    // Listening starts before the first read, so a change in between arrives as an event.
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    watchOwner();
    readSettings();
    resources_ = XResources::read(connection);
    apply();
}

X11DesktopScale::~X11DesktopScale() {
    events_.cancel();
}

void X11DesktopScale::watchOwner() {
    owner_ = XSettings::owner(connection_);
    // Without a daemon there is no window to watch; the announcement of a new one leads back here.
    if (owner_ == XCB_NONE) return;
    // Another client's window: its table's changes and its end come to us too.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Event masks are kept per client, so the daemon's own choice stays as it is. This comes
    // before readSettings(), so that a change after the read is still reported.
    xcb_change_window_attributes(connection_.raw(), owner_, XCB_CW_EVENT_MASK, &mask);
    connection_.flush();
}

void X11DesktopScale::readSettings() {
    settings_ = XSettings::readFrom(connection_, owner_);
}

void X11DesktopScale::handle(xcb_generic_event_t* e) {
    // The top bit marks events that a client sent, as the daemon's announcement is, and is not
    // part of the type.
    switch (e->response_type & ~0x80) {
        case XCB_CLIENT_MESSAGE: {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            // Owners of other manager selections announce themselves with the same message; the
            // second word tells which selection was taken.
            if (m->window != connection_.root() || m->type != managerAtom_ || m->format != 32 ||
                m->data.data32[1] != selection_)
                break;
            watchOwner();
            readSettings();
            apply();
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->window == owner_ && p->atom == settingsAtom_) {
                readSettings();
                apply();
            } else if (p->window == connection_.root() && p->atom == XCB_ATOM_RESOURCE_MANAGER) {
                resources_ = XResources::read(connection_);
                apply();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
            // The connection passes on the end of other windows too, and only the daemon's matters
            // here.
            if (owner_ == XCB_NONE || d->window != owner_) break;
            // The daemon went; another may have taken the selection already.
            watchOwner();
            readSettings();
            apply();
            break;
        }
        default:
            break;
    }
}

DesktopScaleHints X11DesktopScale::hintsFrom(const std::optional<XSettings>& settings, const XResources& resources) {
    DesktopScaleHints h;
    // Without a daemon its three hints stay at their defaults, and the resources' DPI is filled in
    // either way.
    if (settings) {
        h.windowScalingFactor = settings->integer("Gdk/WindowScalingFactor");
        h.unscaledDpi = settings->integer("Gdk/UnscaledDPI");
        h.xftDpi = settings->integer("Xft/DPI");
    }
    h.resourceDpi = resources.number("Xft.dpi");
    return h;
}

CursorStyle X11DesktopScale::cursorStyleFrom(const std::optional<XSettings>& settings, const XResources& resources,
                                             double hinted, double scale) {
    // The user's own choice first, then the daemon's, then the resources'.
    CursorStyle style;
    if (const char* theme = std::getenv("XCURSOR_THEME"); theme && *theme)
        style.theme = theme;
    else if (auto name = settings ? settings->text("Gtk/CursorThemeName") : std::nullopt; name && !name->empty())
        style.theme = *name;
    else if (auto named = resources.value("Xcursor.theme"))
        style.theme = *named;
    // Theme and size are settled apart, so a theme from the environment can go with a size from
    // the daemon. Text without a number reads as 0 and falls through like a missing value; the
    // resources' number must lie within 1 to 4096, which keeps its cast to int in range.
    std::optional<int> size;
    if (const char* pixels = std::getenv("XCURSOR_SIZE"); pixels && std::atoi(pixels) > 0)
        size = std::atoi(pixels);
    else if (auto daemon = settings ? settings->integer("Gtk/CursorThemeSize") : std::nullopt; daemon && *daemon > 0)
        size = *daemon;
    else if (auto number = resources.number("Xcursor.size"); number && *number >= 1 && *number <= 4096)
        size = int(*number);
    style.pixels = cursorPixels(size, hinted, scale);
    return style;
}

void X11DesktopScale::apply() {
    // Runs after each reread, even if nothing differs, since the connection tells its listeners
    // only of real changes. Hints and scale are stored first, so a listener that asks this object
    // during setScale() finds the new ones.
    hints_ = hintsFrom(settings_, resources_);
    scale_ = desktopScale(hints_);
    connection_.setScale(scale_, cursorStyleFrom(settings_, resources_, hintedScale(hints_), scale_));
}

}  // namespace pelko::platform
