/*
 * Tells which application is in front, signals when that changes and reads the title of its
 * window. The constructor remembers the active window and compares each later property event with
 * it, while current() asks the server afresh on every call. Both use blocking requests on the
 * shared connection. Titles take a second path: windowReader() hands out a callable that ends in
 * TitleReader, which serialises its callers with a mutex and reads properties against a deadline.
 */
#include "platform/x11/x11_frontmost_app.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/running_apps.h"
#include "platform/utf8.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

namespace {

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    std::string bytes;
};

// One property of a window, or none when the window has gone, the property is not there or
// the server did not answer before the deadline.
std::optional<Property> readProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                     uint32_t limit, std::chrono::steady_clock::time_point deadline) {
    // The length is asked in 32-bit units, so the byte limit is rounded up: 4 gives 1, 5 gives 2
    // and 4096 gives 1024.
    auto cookie = xcb_get_property(c, 0, window, property, type, 0, (limit + 3) / 4);
    // Polling for a reply does not send what xcb has buffered, so without this flush the loop
    // could wait out its deadline for a request that never left.
    xcb_flush(c);
    for (;;) {
        void* raw = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, cookie.sequence, &raw, &error)) {
            std::free(error);
            // A finished request without a reply is an error, such as a window destroyed in the
            // meantime.
            if (!raw) return std::nullopt;
            auto* reply = static_cast<xcb_get_property_reply_t*>(raw);
            std::optional<Property> out;
            // The server answers for a missing property too, with a reply whose type is none.
            if (reply->type != XCB_ATOM_NONE) {
                out = Property{reply->type, reply->format, {}};
                auto* value = static_cast<const char*>(xcb_get_property_value(reply));
                size_t length = size_t(xcb_get_property_value_length(reply)) * (reply->format / 8);
                out->bytes.assign(value, std::min<size_t>(length, limit));
            }
            std::free(reply);
            return out;
        }
        // The cast truncates, so less than a whole millisecond left counts as expired.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c)) {
            // The answer may still come; xcb is told to drop it instead of keeping it for a caller
            // that has gone.
            xcb_discard_reply(c, cookie.sequence);
            return std::nullopt;
        }
        // One millisecond is added to make up for the truncation: 1.9 ms left becomes 1 and waits
        // 2, rather than waking just short of the deadline.
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, int(left.count()) + 1);
    }
}

// The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only when
// the request itself failed.
xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

}  // namespace

// The titles' own connection, opened on first read.
struct X11FrontmostApp::TitleReader {
    std::string display;
    // Held for the whole of a read, since callables from windowReader() may run on different
    // threads and share the one connection.
    std::mutex mutex;
    // Null before the first read and after a failed connect; a broken connection is replaced on
    // the next read.
    xcb_connection_t* c = nullptr;
    ~TitleReader() {
        if (c) xcb_disconnect(c);
    }
    FrontWindow read(int pid, double timeout);
};

X11FrontmostApp::X11FrontmostApp(X11Connection& connection, std::string display)
    : x_(connection), reader_(std::make_shared<TitleReader>()) {
    reader_->display = std::move(display);
    active_ = x_.atom("_NET_ACTIVE_WINDOW");
    // Events are selected before the first value is read, so a change in between still arrives as
    // an event instead of being lost.
    x_.addRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    lastWindow_ = cardinal(x_.root(), active_, XCB_ATOM_WINDOW).value_or(0);
    events_ = x_.events.subscribe([this](xcb_generic_event_t* const& e) {
        // The top bit only marks an event sent by another client, so it is masked off before
        // comparing.
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (n->window != x_.root() || n->atom != active_) return;
        // The event says that the property changed but not to what, so the value is read again; 0
        // stands for no window or no answer.
        uint32_t window = cardinal(x_.root(), active_, XCB_ATOM_WINDOW).value_or(0);
        // Waiting for a reply can pull events off the socket into xcb's own queue, where watching
        // the descriptor would miss them. This has to come before the early return below.
        x_.scheduleDispatch();
        // A window manager may write the same window again, which is no activation.
        if (window == lastWindow_) return;
        lastWindow_ = window;
        activated.send();
    });
}

X11FrontmostApp::~X11FrontmostApp() = default;

// For "xterm", NUL, "XTerm", NUL the cut is at 5, the rest is trimmed at its own NUL and "XTerm"
// is returned. With "xterm", NUL alone the class is empty and the instance "xterm" is returned.
std::string X11FrontmostApp::programName(std::string_view value) {
    auto cut = value.find('\0');
    std::string_view instance = value.substr(0, cut);
    std::string_view klass = cut == std::string_view::npos ? std::string_view() : value.substr(cut + 1);
    klass = klass.substr(0, klass.find('\0'));
    return repairedUTF8(klass.empty() ? instance : klass);
}

FrontmostApp::WindowReader X11FrontmostApp::windowReader() {
    // The callable shares ownership of the reader, not of this object, so it can still be called
    // after this object is destroyed.
    return [reader = reader_](int pid, double timeout) { return reader->read(pid, timeout); };
}

// Reads the first 32-bit item of a property and waits for the answer. A property of another type
// comes back with an empty value, which the length check turns into none.
std::optional<uint32_t> X11FrontmostApp::cardinal(uint32_t window, uint32_t property, uint32_t type) {
    auto* c = x_.raw();
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    if (!reply) return std::nullopt;
    std::optional<uint32_t> out;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        uint32_t v;
        std::memcpy(&v, xcb_get_property_value(reply), 4);
        out = v;
    }
    std::free(reply);
    return out;
}

std::optional<FrontApp> X11FrontmostApp::current() {
    auto window = cardinal(x_.root(), active_, XCB_ATOM_WINDOW);
    if (!window || *window == 0) return std::nullopt;
    auto* c = x_.raw();
    auto pid = cardinal(*window, x_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0);
    // The desktop's own surfaces (its background, panels, pop-ups) are no application window.
    bool regular = true;
    const xcb_atom_t typeAtom = x_.atom("_NET_WM_WINDOW_TYPE");
    if (auto* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, *window, typeAtom, XCB_ATOM_ATOM, 0, 8), nullptr)) {
        auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, so 8 bytes are two atoms. A window may list several types,
        // and one shell type among them is enough to make it not regular.
        int n = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
        for (int i = 0; i < n; ++i)
            for (const char* shell : {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
                                      "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_SPLASH"})
                if (types[i] == x_.atom(shell)) regular = false;
        std::free(reply);
    }
    // The program's own windows do not count as a regular application either.
    if (pid != 0 && int(pid) == int(::getpid())) regular = false;

    std::optional<FrontApp> out;
    if (pid != 0) {
        auto& apps = RunningApps::shared();
        if (auto app = apps.app(int(pid)))
            out = FrontApp{app->bundleID, apps.localizedName(int(pid)), int(pid), regular};
    }
    // Reached when the window names no process or the service does not know it. The WM_CLASS name
    // then serves as both identifier and display name, and the pid is kept even if it is 0.
    if (!out) {
        if (auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr)) {
            std::string name = programName(std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                                                            size_t(xcb_get_property_value_length(reply))));
            std::free(reply);
            if (!name.empty()) out = FrontApp{name, name, int(pid), regular};
        }
    }
    x_.scheduleDispatch();
    return out;
}

// Gives an empty FrontWindow when there is no connection, no active window, or the window belongs
// to a process other than the one asked for.
FrontWindow X11FrontmostApp::TitleReader::read(int pid, double timeout) {
    std::lock_guard lock(mutex);
    if (c && xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        c = nullptr;
    }
    if (!c) {
        c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            // xcb_connect returns an object even when it fails, and that object must be released
            // as well.
            xcb_disconnect(c);
            c = nullptr;
            return {};
        }
    }
    // One deadline covers all the property reads below, so a slow one leaves less time for the
    // next. A negative timeout counts as 0, and 0.25 becomes 250000 microseconds.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(int64_t(std::max(0.0, timeout) * 1e6));
    // Atoms are the server's, the same on every connection to it.
    static const struct {
        xcb_atom_t active, pid, netName, utf8;
    } atoms{internAtom(c, "_NET_ACTIVE_WINDOW"), internAtom(c, "_NET_WM_PID"), internAtom(c, "_NET_WM_NAME"),
            internAtom(c, "UTF8_STRING")};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    auto active = readProperty(c, root, atoms.active, XCB_ATOM_WINDOW, 4, deadline);
    if (!active || active->format != 32 || active->bytes.size() < 4) return {};
    xcb_window_t window;
    std::memcpy(&window, active->bytes.data(), 4);
    if (window == 0) return {};
    // The front window may have changed since the caller learned the pid, so a window that names a
    // different process gives no title. A pid of 0 accepts any window, and a window that names no
    // process is accepted too.
    if (pid != 0) {
        auto owner = readProperty(c, window, atoms.pid, XCB_ATOM_CARDINAL, 4, deadline);
        if (owner && owner->format == 32 && owner->bytes.size() >= 4) {
            uint32_t p;
            std::memcpy(&p, owner->bytes.data(), 4);
            if (int(p) != pid) return {};
        }
    }
    FrontWindow out;
    // The UTF-8 name comes first. The older WM_NAME may have any type, and the type decides the
    // decoding: STRING is Latin-1, anything else is repaired as UTF-8.
    if (auto name = readProperty(c, window, atoms.netName, atoms.utf8, titleLimit, deadline); name && name->format == 8)
        out.title = repairedUTF8(name->bytes);
    else if (auto old = readProperty(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, titleLimit, deadline);
             old && old->format == 8)
        out.title = old->type == XCB_ATOM_STRING ? utf8FromLatin1(old->bytes) : repairedUTF8(old->bytes);
    return out;
}

}  // namespace pelko::platform
