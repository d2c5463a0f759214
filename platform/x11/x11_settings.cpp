/*
 * Reads desktop settings from two places on the X server: the binary table that the owner of a
 * per-screen selection keeps as a property on its window, and the text resource database on the
 * root window. Both end up as maps from name to value. For the table, the selection leads to the
 * owner's window, the window to the property's bytes, and those go through a bounds-checked
 * reader. A malformed table yields nothing at all, while the text parser skips lines it can't use.
 */
#include "platform/x11/x11_settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/x11/x11_connection.h"

namespace pelko::platform {

namespace {

// Reads the table's fields in its byte order, refusing to run past its end.
class Reader {
public:
    // Failure is sticky: after one read too many, numbers come back as 0, texts empty and the
    // position stays put. A caller can therefore read several fields and ask ok() once, before
    // trusting them.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    void setBigEndian(bool big) { big_ = big; }
    uint32_t number(size_t width) {
        if (!need(width)) return 0;
        uint32_t v = 0;
        for (size_t i = 0; i < width; ++i) {
            // Takes the most significant byte first in either order. Bytes 01 02 give 0x0102 = 258
            // when big-endian, and 0x0201 = 513 when little-endian, where the index starts at
            // width - 1.
            uint8_t b = uint8_t(bytes_[at_ + (big_ ? i : width - 1 - i)]);
            v = (v << 8) | b;
        }
        at_ += width;
        return v;
    }
    std::string text(size_t length) {
        if (!need(length)) return {};
        std::string s(bytes_.substr(at_, length));
        at_ += length;
        // Texts are padded to a multiple of four: length 5 skips 3 bytes, length 8 none. Padding
        // cut off at the end fails the reader too.
        skip((4 - length % 4) % 4);
        return s;
    }
    void skip(size_t n) {
        if (need(n)) at_ += n;
    }

private:
    bool need(size_t n) {
        // at_ never passes the end, so the subtraction can't wrap, and comparing this way avoids
        // the overflow that at_ + n could have with a huge length.
        if (!ok_ || bytes_.size() - at_ < n) ok_ = false;
        return ok_;
    }
    std::string_view bytes_;
    size_t at_ = 0;
    bool big_ = false, ok_ = true;
};

}  // namespace

// A setting stored under this name with another type counts as absent.
std::optional<std::string> XSettings::text(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
}

std::optional<int32_t> XSettings::integer(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end() || !std::holds_alternative<int32_t>(it->second)) return std::nullopt;
    return std::get<int32_t>(it->second);
}

std::optional<XSettings> XSettings::parse(std::string_view bytes) {
    Reader r(bytes);
    // A single byte reads the same in either order, so it can be read before the order is known.
    uint8_t order = uint8_t(r.number(1));
    if (!r.ok() || order > 1) return std::nullopt;
    r.setBigEndian(order == 1);
    r.skip(3);
    r.number(4);  // the daemon's serial
    uint32_t count = r.number(4);
    XSettings settings;
    // The count comes from the table itself; checking ok() ends the loop soon after the bytes run
    // out, however large the count is.
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        uint8_t type = uint8_t(r.number(1));
        r.skip(1);
        std::string name = r.text(r.number(2));
        r.number(4);  // when it last changed
        switch (type) {
            case 0:
                settings.values[name] = int32_t(r.number(4));
                break;
            case 1:
                settings.values[name] = r.text(r.number(4));
                break;
            case 2:
                r.skip(8);
                break;
            default:
                // The length of an unknown type's value is unknown, so the next entry can't be
                // found.
                return std::nullopt;
        }
    }
    if (!r.ok()) return std::nullopt;
    return settings;
}

xcb_atom_t XSettings::selection(X11Connection& connection) {
    int number = 0;
    // The screen's number is its position in the setup's list, so the first screen gives
    // _XSETTINGS_S0.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.raw())); it.rem; xcb_screen_next(&it), ++number)
        if (it.data == connection.screen()) break;
    return connection.atom("_XSETTINGS_S" + std::to_string(number));
}

xcb_window_t XSettings::owner(X11Connection& connection) {
    auto* c = connection.raw();
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection(connection)), nullptr);
    xcb_window_t window = reply ? reply->owner : XCB_NONE;
    free(reply);
    // Waiting for a reply can move events from the socket into xcb's own queue, where polling the
    // socket won't reveal them.
    connection.scheduleDispatch();
    return window;
}

std::optional<XSettings> XSettings::readFrom(X11Connection& connection, xcb_window_t window) {
    if (window == XCB_NONE) return std::nullopt;
    auto* c = connection.raw();
    xcb_atom_t property = connection.atom("_XSETTINGS_SETTINGS");
    // The length is in units of four bytes, so 1 << 18 asks for at most 1 MiB. A window destroyed
    // in the meantime gives no reply, and a missing property gives no bytes, which parse rejects.
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, property, 0, 1 << 18), nullptr);
    connection.scheduleDispatch();
    if (!reply) return std::nullopt;
    std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));
    free(reply);
    return parse(bytes);
}

std::optional<XSettings> XSettings::read(X11Connection& connection) {
    return readFrom(connection, owner(connection));
}

std::optional<std::string> XResources::value(std::string_view name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::optional<double> XResources::number(std::string_view name) const {
    auto text = value(name);
    if (!text) return std::nullopt;
    double v = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), v);
    // The whole text must be a finite number: "96" gives 96, while "96dpi", " 96" and "inf" give
    // nothing.
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

XResources XResources::parse(std::string_view text) {
    XResources out;
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
        return s;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; taking all the remaining text then ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = trim(line);
        if (line.empty() || line.front() == '!' || line.front() == '#') continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = trim(line.substr(0, colon));
        if (name.empty()) continue;
        // Splits at the first colon, so the value may contain more of them: "a.b:\tc:d" stores
        // "c:d" under "a.b". A repeated name keeps its last value.
        out.values.insert_or_assign(std::string(name), std::string(trim(line.substr(colon + 1))));
    }
    return out;
}

XResources XResources::read(X11Connection& connection) {
    auto* c = connection.raw();
    // The database is short text; more than 1 MB is no desktop's.
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, (1u << 20) / 4),
        nullptr);
    connection.scheduleDispatch();
    if (!reply) return {};
    XResources out;
    // A missing property has format 0 and leaves the result empty. The parsed strings are copies,
    // so the reply can be freed afterwards.
    if (reply->format == 8)
        out = parse(std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                                     size_t(xcb_get_property_value_length(reply))));
    free(reply);
    return out;
}

}  // namespace pelko::platform
