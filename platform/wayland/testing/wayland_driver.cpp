/*
 * Acts as a client of the test compositor: it moves a virtual pointer, shows a window that records
 * the pointer events reaching it, starts a file drag from that window and reads the screen's
 * pixels. State holds the connection and what the listeners learn; the static listener functions
 * get it back through their data pointer. The pointer methods end in a roundtrip, so the
 * compositor has handled their requests on return; between calls the run loop's watch dispatches
 * events. Keys and screenshots are left to the programs wtype and grim. A drag needs showUnder()
 * and then a press on that window first.
 */
#include "platform/wayland/testing/wayland_driver.h"

#include <linux/input-event-codes.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/wlr-virtual-pointer-unstable-v1-client.h>
#include <wayland/xdg-shell-client.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/process.h"

extern char** environ;

namespace pelko::testing {

// Its address is given to libwayland as listener data and to the loop's watch, so it must stay in
// one place until the connection is closed; the driver's unique_ptr sees to that.
struct WaylandDriver::State {
    platform::RunLoop& loop;
    std::string display;
    Size screen;
    wl_display* wl = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    wl_data_device_manager* dataDevices = nullptr;
    wl_data_device* dataDevice = nullptr;
    wl_data_source* dragSource = nullptr;
    std::vector<wl_data_offer*> offers;
    // dragBytes is what send() writes out. dragEnd is cleared when a drag starts and then becomes
    // "dropped", "finished" or "cancelled".
    std::string dragBytes, dragEnd;
    // Serial of the last press this client's window got, 0 until there was one.
    uint32_t pressSerial = 0;
    wl_pointer* seatPointer = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    // The size the compositor last asked for; while it is 0, attach() takes the screen's.
    int width = 0, height = 0;
    bool configured = false;
    // Last pointer position in the window's own coordinates. Leave and button events carry no
    // position, so log() takes it from here.
    Point local;
    std::vector<Received> received;
    uint32_t time = 1;
    platform::Cancellable watch;

    explicit State(platform::RunLoop& l) : loop(l) {}
    // Each call moves the clock on by 16 ms, whatever the real pace: 17, 33, 49. Event times thus
    // rise from one request to the next.
    uint32_t now() { return time += 16; }
    // Where the window's top left corner is in global points, as a client cannot ask for it;
    // unset, it is taken to be the screen's top left corner.
    std::optional<Point> topLeft;
    Point global(Point surfaceLocal) const {
        // Window y runs down and global y up: with the corner at {100, 900}, the window's {10, 20}
        // becomes {110, 880}.
        const Point origin = topLeft.value_or(Point{0, screen.height});
        return {origin.x + surfaceLocal.x, origin.y - surfaceLocal.y};
    }
    void log(const char* kind) { received.push_back({kind, global(local)}); }

    static State& of(void* data) { return *static_cast<State*>(data); }
    // Runs for each global the registry announces and binds those the driver uses. A data device
    // manager below version 3 is passed over, since the drag actions and the finished event came
    // with that version.
    static void global(void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
        auto& s = of(data);
        const std::string_view i = interface;
        if (i == wl_compositor_interface.name)
            s.compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
        else if (i == wl_shm_interface.name)
            s.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        else if (i == wl_seat_interface.name && !s.seat) {
            // At version 5 the pointer sends frames and axis sources, stops and discrete steps,
            // but not the later axis_value120. Only the first seat announced is used.
            s.seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, std::min(version, 5u)));
            wl_seat_add_listener(s.seat, &seatListener, data);
        } else if (i == xdg_wm_base_interface.name) {
            s.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(s.wmBase, &wmListener, data);
        } else if (i == wl_data_device_manager_interface.name && version >= 3) {
            s.dataDevices =
                static_cast<wl_data_device_manager*>(wl_registry_bind(r, name, &wl_data_device_manager_interface, 3));
        } else if (i == zwlr_virtual_pointer_manager_v1_interface.name)
            s.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
    // A client that leaves pings unanswered can be taken for hung.
    static void ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static void capabilities(void* data, wl_seat* seat, uint32_t caps) {
        auto& s = of(data);
        const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
        // The capability can come and go while the seat stays, and may be announced again
        // unchanged; the check on seatPointer keeps it to one pointer object at a time.
        if (has && !s.seatPointer) {
            s.seatPointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(s.seatPointer, &pointerListener, data);
        } else if (!has && s.seatPointer) {
            wl_pointer_release(s.seatPointer);
            s.seatPointer = nullptr;
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static void enter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        of(data).local = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        of(data).log("enter");
    }
    static void leave(void* data, wl_pointer*, uint32_t, wl_surface*) { of(data).log("leave"); }
    static void motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        of(data).local = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
        of(data).log("motion");
    }
    static void button(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
        // A drag has to name the serial of the press that began it, so it is kept for startDrag().
        if (state == WL_POINTER_BUTTON_STATE_PRESSED) of(data).pressSerial = serial;
        of(data).log(state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release");
    }
    // The drag's source: its file list goes to whoever asks for it.
    static void target(void*, wl_data_source*, const char*) {}
    static void send(void* data, wl_data_source*, const char*, int32_t fd) {
        const std::string& bytes = of(data).dragBytes;
        for (size_t at = 0; at < bytes.size();) {
            // One write may take only part of the bytes, so the next goes on where it stopped.
            // Closing the descriptor afterwards tells the reader that the list has ended; the ::
            // is needed there because State has a close of its own.
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        ::close(fd);
    }
    static void cancelled(void* data, wl_data_source*) {
        // wlroots ends a finished drag's source with a cancel too.
        if (of(data).dragEnd != "finished") of(data).dragEnd = "cancelled";
    }
    static void dropPerformed(void* data, wl_data_source*) { of(data).dragEnd = "dropped"; }
    static void dndFinished(void* data, wl_data_source*) { of(data).dragEnd = "finished"; }
    static void action(void*, wl_data_source*, uint32_t) {}
    static void axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
    static void frame(void*, wl_pointer*) {}
    static void axisSource(void*, wl_pointer*, uint32_t) {}
    static void axisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
    static void axisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
    static void configureToplevel(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
        // 0 by 0 leaves the size to the client, so the one known before stays.
        if (w > 0 && h > 0) of(data).width = w, of(data).height = h;
    }
    static void close(void*, xdg_toplevel*) {}
    static void bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
    static void capabilities(void*, xdg_toplevel*, wl_array*) {}
    static void configureSurface(void* data, xdg_surface* surface, uint32_t serial) {
        auto& s = of(data);
        // The ack has to come before the commit in attach(), which then counts as the answer to
        // this configure. Each configure draws the window anew at the size last asked for.
        xdg_surface_ack_configure(surface, serial);
        s.configured = true;
        s.attach();
    }

    // A mid-grey window: what shows through the notch's transparent parts is known.
    void attach() {
        const int w = width > 0 ? width : int(screen.width), h = height > 0 ? height : int(screen.height);
        // Four bytes a pixel: 1920 × 1080 gives a stride of 7680 and 8294400 bytes in all.
        const int stride = w * 4;
        const size_t bytes = size_t(stride) * size_t(h);
        int fd = memfd_create("under", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) return;
        void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) return;
        auto* px = static_cast<uint32_t*>(data);
        for (size_t i = 0; i < bytes / 4; ++i) px[i] = 0xff808080;
        // The compositor maps the memory for itself through the descriptor, so this mapping is
        // done with once the pixels are written.
        munmap(data, bytes);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
        if (buffer) wl_buffer_destroy(buffer);
        buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive, and libwayland sends a duplicate of the
        // descriptor, so both can be let go here.
        wl_shm_pool_destroy(pool);
        ::close(fd);
        wl_surface_attach(surface, buffer, 0, 0);
        // damage_buffer needs version 4 of the compositor interface, the one global() binds.
        // Buffer and damage take effect together with the commit.
        wl_surface_damage_buffer(surface, 0, 0, w, h);
        wl_surface_commit(surface);
    }

    // libwayland keeps a pointer to the listener rather than a copy, so these tables are static.
    // Their entries follow the order of the interface's events, and events without use here still
    // need a function: a null entry would abort the client when its event came.
    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr xdg_wm_base_listener wmListener{ping};
    static constexpr wl_seat_listener seatListener{capabilities, seatName};
    static void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
    // The driver reads no offers of its own: they are only let go at the end.
    static void dataOffer(void* data, wl_data_device*, wl_data_offer* offer) { of(data).offers.push_back(offer); }
    static void dataEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {}
    static void dataLeave(void*, wl_data_device*) {}
    static void dataMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void dataDrop(void*, wl_data_device*) {}
    static void dataSelection(void*, wl_data_device*, wl_data_offer*) {}
    static constexpr wl_data_device_listener dataDeviceListener{dataOffer, dataEnter, dataLeave,
                                                                dataMotion, dataDrop, dataSelection};
    static constexpr wl_pointer_listener pointerListener{enter,      leave,    motion,       button,      axis, frame,
                                                         axisSource, axisStop, axisDiscrete, axisValue120};
    static constexpr xdg_toplevel_listener toplevelListener{configureToplevel, close, bounds, capabilities};
    static constexpr xdg_surface_listener surfaceListener{configureSurface};
    static constexpr wl_data_source_listener sourceListener{target, send, cancelled, dropPerformed, dndFinished, action};
};

WaylandDriver::WaylandDriver(platform::RunLoop& loop, const std::string& display, Size screen)
    : s_(std::make_unique<State>(loop)) {
    s_->display = display;
    s_->screen = screen;
    // On failure wl stays null, and so do the objects made from it, which the other methods check
    // before they act.
    s_->wl = wl_display_connect(display.c_str());
    if (!s_->wl) return;
    s_->registry = wl_display_get_registry(s_->wl);
    wl_registry_add_listener(s_->registry, &State::registryListener, s_.get());
    // The first roundtrip brings the globals, which global() binds. The virtual pointer needs two
    // of them, so it comes after, and the second roundtrip brings what the binds set off, such as
    // the seat's capabilities.
    wl_display_roundtrip(s_->wl);
    if (s_->manager && s_->seat)
        s_->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s_->manager, s_->seat);
    wl_display_roundtrip(s_->wl);
    s_->watch = loop.watchReadable(wl_display_get_fd(s_->wl), [s = s_.get()] {
        // A broken connection stays readable, so without the cancel the loop would come back here
        // without end.
        if (wl_display_dispatch(s->wl) < 0) s->watch.cancel();
    });
}

WaylandDriver::~WaylandDriver() {
    if (!s_->wl) return;
    // The watch goes first, so that the loop no longer calls into this State. Then objects go
    // before those they were made from: xdg-shell wants the toplevel destroyed before its
    // xdg_surface, and that before the wl_surface. The roundtrip at the end lets the compositor
    // handle all this before the connection closes.
    s_->watch.cancel();
    if (s_->pointer) zwlr_virtual_pointer_v1_destroy(s_->pointer);
    if (s_->dragSource) wl_data_source_destroy(s_->dragSource);
    if (s_->dataDevice) wl_data_device_release(s_->dataDevice);
    if (s_->dataDevices) wl_data_device_manager_destroy(s_->dataDevices);
    if (s_->toplevel) xdg_toplevel_destroy(s_->toplevel);
    if (s_->xdgSurface) xdg_surface_destroy(s_->xdgSurface);
    if (s_->surface) wl_surface_destroy(s_->surface);
    if (s_->buffer) wl_buffer_destroy(s_->buffer);
    for (auto* offer : s_->offers) wl_data_offer_destroy(offer);
    if (s_->seatPointer) wl_pointer_release(s_->seatPointer);
    if (s_->manager) zwlr_virtual_pointer_manager_v1_destroy(s_->manager);
    if (s_->wmBase) xdg_wm_base_destroy(s_->wmBase);
    // The release request exists from version 5 on; an older seat is only dropped on this side.
    if (s_->seat) wl_seat_get_version(s_->seat) >= 5 ? wl_seat_release(s_->seat) : wl_seat_destroy(s_->seat);
    if (s_->shm) wl_shm_destroy(s_->shm);
    if (s_->compositor) wl_compositor_destroy(s_->compositor);
    if (s_->registry) wl_registry_destroy(s_->registry);
    wl_display_roundtrip(s_->wl);
    wl_display_disconnect(s_->wl);
}

bool WaylandDriver::isConnected() const {
    // libwayland keeps a fatal error for the life of the connection, so once this has turned false
    // it stays so.
    return s_->wl && wl_display_get_error(s_->wl) == 0;
}

bool WaylandDriver::canPoint() const {
    // False as well when the compositor has no seat or does not offer the virtual pointer
    // protocol.
    return isConnected() && s_->pointer;
}

bool WaylandDriver::startDrag(const std::string& uriList) {
    // Without a press on the window there is no serial to start from. The button has to be still
    // down for the compositor to take the drag up; true says only that it was asked for, and
    // dragEnd() tells how it went.
    if (!s_->dataDevices || !s_->seat || !s_->surface || !s_->pressSerial) return false;
    if (!s_->dataDevice) {
        s_->dataDevice = wl_data_device_manager_get_data_device(s_->dataDevices, s_->seat);
        wl_data_device_add_listener(s_->dataDevice, &State::dataDeviceListener, s_.get());
    }
    // A data source serves one drag only, so each drag gets a new one, while the data device is
    // made once and kept.
    if (s_->dragSource) wl_data_source_destroy(s_->dragSource);
    s_->dragSource = wl_data_device_manager_create_data_source(s_->dataDevices);
    wl_data_source_add_listener(s_->dragSource, &State::sourceListener, s_.get());
    wl_data_source_offer(s_->dragSource, "text/uri-list");
    wl_data_source_set_actions(s_->dragSource,
                               WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY | WL_DATA_DEVICE_MANAGER_DND_ACTION_MOVE);
    // Set before the drag starts, as the roundtrip below can already run send() or cancelled().
    s_->dragBytes = uriList;
    s_->dragEnd.clear();
    wl_data_device_start_drag(s_->dataDevice, s_->dragSource, s_->surface, nullptr, s_->pressSerial);
    roundtrip();
    return true;
}

const std::string& WaylandDriver::dragEnd() const {
    return s_->dragEnd;
}

void WaylandDriver::setScreen(Size screen) {
    // Nothing is sent: the size only changes how later points are flipped, clamped and scaled.
    s_->screen = screen;
}

void WaylandDriver::roundtrip() {
    // Besides waiting for the compositor, this runs the listeners for the events that came
    // meanwhile, so received() and dragEnd() are up to date afterwards.
    if (s_->wl) wl_display_roundtrip(s_->wl);
}

void WaylandDriver::moveTo(Point p) {
    if (!s_->pointer) return;
    const auto w = uint32_t(s_->screen.width), h = uint32_t(s_->screen.height);
    // The protocol's y runs down from the top: on a screen 1080 high, global 1080 becomes 0 and 1
    // becomes 1079, while 0 would give 1080 and is held at 1079. The request carries the screen's
    // size along, as the extent x and y are measured against.
    const double x = std::clamp(p.x, 0.0, s_->screen.width - 1), y = std::clamp(s_->screen.height - p.y, 0.0, s_->screen.height - 1);
    zwlr_virtual_pointer_v1_motion_absolute(s_->pointer, s_->now(), uint32_t(x), uint32_t(y), w, h);
    zwlr_virtual_pointer_v1_frame(s_->pointer);
    roundtrip();
}

void WaylandDriver::glide(Point from, Point to, int steps) {
    // Both ends are sent, so 4 steps make 5 moves, at t = 0, 0.25, 0.5, 0.75 and 1. steps divides,
    // so it has to be at least 1.
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        moveTo({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
}

void WaylandDriver::press(int button) {
    if (!s_->pointer) return;
    zwlr_virtual_pointer_v1_button(s_->pointer, s_->now(), uint32_t(button), WL_POINTER_BUTTON_STATE_PRESSED);
    // The frame closes the group of events that belong together; the compositor passes them on as
    // one.
    zwlr_virtual_pointer_v1_frame(s_->pointer);
    roundtrip();
}

void WaylandDriver::release(int button) {
    if (!s_->pointer) return;
    zwlr_virtual_pointer_v1_button(s_->pointer, s_->now(), uint32_t(button), WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(s_->pointer);
    roundtrip();
}

void WaylandDriver::click(int button) {
    press(button);
    release(button);
}

void WaylandDriver::swipe(double dx, double dy, int steps) {
    if (!s_->pointer) return;
    auto* p = s_->pointer;
    for (int i = 0; i < steps; ++i) {
        const uint32_t t = s_->now();
        // The way is split evenly: dy = 100 in 10 steps sends ten frames of 10 each. An axis
        // without movement is left out altogether.
        if (dx != 0) zwlr_virtual_pointer_v1_axis(p, t, WL_POINTER_AXIS_HORIZONTAL_SCROLL, wl_fixed_from_double(dx / steps));
        if (dy != 0) zwlr_virtual_pointer_v1_axis(p, t, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(dy / steps));
        // wlroots 0.15 gives the source to the axis named last: it follows the movement.
        zwlr_virtual_pointer_v1_axis_source(p, WL_POINTER_AXIS_SOURCE_FINGER);
        zwlr_virtual_pointer_v1_frame(p);
        roundtrip();
    }
    // The fingers lift: the axes they moved stop (an axis that did not move, stopped, ends
    // sway 1.7).
    const uint32_t t = s_->now();
    if (dx != 0) zwlr_virtual_pointer_v1_axis_stop(p, t, WL_POINTER_AXIS_HORIZONTAL_SCROLL);
    if (dy != 0) zwlr_virtual_pointer_v1_axis_stop(p, t, WL_POINTER_AXIS_VERTICAL_SCROLL);
    zwlr_virtual_pointer_v1_axis_source(p, WL_POINTER_AXIS_SOURCE_FINGER);
    zwlr_virtual_pointer_v1_frame(p);
    roundtrip();
}

void WaylandDriver::wheel(int steps) {
    if (!s_->pointer) return;
    auto* p = s_->pointer;
    // A notch counts as 15 units, and positive values scroll down: steps = -2 sends -30 along with
    // the discrete count -2.
    zwlr_virtual_pointer_v1_axis_discrete(p, s_->now(), WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(15 * steps),
                                          steps);
    zwlr_virtual_pointer_v1_axis_source(p, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_frame(p);
    roundtrip();
}

namespace {

// Runs a helper of the tests with this desktop's socket and waits for its end (at most 20 s).
bool runWith(const std::string& display, const std::string& program, std::vector<std::string> args) {
    const std::string path = platform::findProgram(program);
    if (path.empty()) return false;
    std::vector<std::string> envText;
    // The inherited WAYLAND_DISPLAY is dropped rather than followed by a second one, since a
    // lookup takes the first entry it finds.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("WAYLAND_DISPLAY=", 0) != 0) envText.emplace_back(*e);
    envText.push_back("WAYLAND_DISPLAY=" + display);
    // env and argv only point into envText, path and args, so these must stay unchanged until the
    // child is spawned.
    std::vector<char*> env;
    for (auto& s : envText) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = platform::spawnChild(path, argv.data(), env.data(), {});
    if (pid <= 0) return false;
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        // WNOHANG gives 0 while the helper still runs. Only a normal exit with code 0 counts as
        // success; death by a signal does not.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise stay as a zombie.
    waitpid(pid, &status, 0);
    return false;
}

}  // namespace

bool WaylandDriver::type(const std::string& text) {
    return wtype({text});
}

bool WaylandDriver::shortcut(const std::string& modifier, const std::string& key) {
    // -M holds the modifier down, -k taps the key and -m lets the modifier go: "ctrl" and "c" give
    // -M ctrl -k c -m ctrl.
    return wtype({"-M", modifier, "-k", key, "-m", modifier});
}

bool WaylandDriver::wtype(const std::vector<std::string>& keys) {
    // On the loop, so that the program (in this process or not) sees the keyboard come: the
    // headless seat has one only while wtype's virtual keyboard lives. wtype waits a moment
    // before its first key, so that its keymap has reached the focused client.
    const std::string path = platform::findProgram("wtype");
    if (path.empty()) return false;
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.extraEnvironment = {{"WAYLAND_DISPLAY", s_->display}};
    std::vector<std::string> arguments{"-s", "300"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    auto process = platform::Process::start(s_->loop, path, arguments, options);
    if (!process) return false;
    std::optional<int> status;
    process->onExit = [&](int s) { status = s; };
    s_->loop.runWhileWaiting([&] { return status.has_value(); }, 20);
    // After a timeout status is still empty, and an empty optional is not equal to 0, so that
    // counts as a failure too.
    return status == 0;
}

bool WaylandDriver::showUnder() {
    auto& s = *s_;
    if (!s.compositor || !s.wmBase || !s.shm) return false;
    s.surface = wl_compositor_create_surface(s.compositor);
    s.xdgSurface = xdg_wm_base_get_xdg_surface(s.wmBase, s.surface);
    xdg_surface_add_listener(s.xdgSurface, &State::surfaceListener, s_.get());
    s.toplevel = xdg_surface_get_toplevel(s.xdgSurface);
    xdg_toplevel_add_listener(s.toplevel, &State::toplevelListener, s_.get());
    xdg_toplevel_set_title(s.toplevel, "under");
    xdg_toplevel_set_app_id(s.toplevel, "pelko-test-under");
    // xdg-shell wants a first commit without a buffer. The compositor answers it with a configure,
    // and configureSurface() then attaches the first buffer.
    wl_surface_commit(s.surface);
    for (int i = 0; i < 50 && !s.configured; ++i) roundtrip();
    // The configure may have come in the last roundtrip; one more has the compositor handle the
    // commit that attach() made in answer.
    roundtrip();
    return s.configured;
}

void WaylandDriver::placeUnder(Point topLeft) {
    // Does not move the window: it tells log() where the compositor has put it. Entries recorded
    // before keep their points.
    s_->topLeft = topLeft;
}

const std::vector<WaylandDriver::Received>& WaylandDriver::received() const {
    // This is the live list: later events add to it, and clearReceived() empties it under whoever
    // holds the reference.
    return s_->received;
}

void WaylandDriver::clearReceived() {
    s_->received.clear();
}

cairo_surface_t* WaylandDriver::screenshot(bool withPointer) {
    char folder[] = "/tmp/pelko-shot-XXXXXX";
    // mkdtemp writes the folder's real name over the Xs, so each shot has a folder to itself. The
    // caller owns the surface returned and has to destroy it.
    if (!mkdtemp(folder)) return nullptr;
    const std::string file = std::string(folder) + "/shot.png";
    cairo_surface_t* shot = nullptr;
    std::vector<std::string> arguments{file};
    // With -c grim draws the pointer too; the option goes before the file name.
    if (withPointer) arguments.insert(arguments.begin(), "-c");
    if (runWith(s_->display, "grim", arguments)) shot = cairo_image_surface_create_from_png(file.c_str());
    std::error_code ignored;
    // cairo has read the whole image into memory by now, so the file can go whether or not the
    // shot worked.
    std::filesystem::remove_all(folder, ignored);
    // cairo reports a file it cannot read through an error surface, not a null pointer, hence the
    // look at the status.
    if (shot && cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(shot);
        shot = nullptr;
    }
    return shot;
}

uint32_t WaylandDriver::pixel(Point p) {
    cairo_surface_t* shot = screenshot();
    // No real pixel has this value: colours are masked to 24 bits below, so a failed shot or a
    // point outside the image can be told from white, 0xffffff.
    if (!shot) return 0xffffffff;
    cairo_surface_flush(shot);
    // Image rows run down: on a screen 1080 high, global y = 0 is row 1079 and y = 1079 is row 0.
    const int x = int(p.x), y = int(s_->screen.height - 1 - p.y);
    uint32_t value = 0xffffffff;
    // The stride is in bytes and may be more than four times the width, so the row is found in
    // bytes before the cast to whole pixels.
    if (x >= 0 && y >= 0 && x < cairo_image_surface_get_width(shot) && y < cairo_image_surface_get_height(shot))
        value = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) +
                                            size_t(y) * size_t(cairo_image_surface_get_stride(shot)))[x] &
                0xffffff;
    cairo_surface_destroy(shot);
    return value;
}

}  // namespace pelko::testing
