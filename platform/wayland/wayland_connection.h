// One connection to the Wayland compositor, shared by the program's surfaces, its pointer and
// keyboard and its screens. The run loop watches the connection's socket; every event is
// handled on the main thread. Points are the program's global coordinates (origin at the
// bottom left of the main screen, y upwards); the compositor's logical coordinates (origin at
// the top left of its layout, y down) are points too, so the connection only flips them.
//
// The pointer and the keyboard are the seat's, and the compositor tells the program about
// them only over its own surfaces: each window registers its surface with its place, and
// the events come with global points.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/panel_window.h"
#include "platform/published.h"
#include "platform/run_loop.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_output;
struct wl_surface;
struct wl_callback;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zxdg_decoration_manager_v1;
struct zwlr_layer_shell_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct org_kde_kwin_idle;
struct ext_idle_notifier_v1;
struct zwlr_data_control_manager_v1;
struct zwlr_gamma_control_manager_v1;
struct wl_data_device_manager;
struct xdg_activation_v1;
struct wl_interface;

namespace pelko::platform {

class WaylandKeyboard;
class WaylandCursors;
class WaylandConnection;

// A screen as the compositor describes it.
struct WaylandOutput {
    uint32_t globalName = 0;  // the registry's name for it
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string name;         // the connector: "eDP-1", "HDMI-A-1", "HEADLESS-1"
    Rect logical;             // in the compositor's layout, y down
    int scale = 1;
    bool described = false;   // its first description is complete
    WaylandConnection* connection = nullptr;
};

// A cursor theme by name (empty: the desktop's) and its size in points (0: the desktop's).
struct WaylandCursorStyle {
    std::string theme;
    int size = 0;
    bool operator==(const WaylandCursorStyle&) const = default;
};

// The pointer over one of the program's surfaces.
struct WaylandPointerEvent {
    enum class Kind { enter, leave, motion, button, scroll };
    Kind kind = Kind::motion;
    wl_surface* surface = nullptr;  // the one it is over (for leave, the one it left)
    Point local;                    // in the surface's points from its top left, y down
    Point global;
    uint32_t serial = 0;
    uint32_t time = 0;               // the compositor's milliseconds
    MouseButton button = MouseButton::left;  // for button
    bool pressed = false;
    // For scroll: the movement in points as the compositor gives it (positive: right, down),
    // whether fingers move it (a touchpad) and whether they lifted, and wheel steps.
    double dx = 0, dy = 0;
    bool fingers = false, fingersLifted = false;
    int steps = 0;
    // Enter, motion and leave of another program's drag (its button held), which the
    // compositor tells through the data device instead of the pointer.
    bool dragging = false;
};

// The keyboard's focus and keys on one of the program's surfaces.
struct WaylandKeyEvent {
    enum class Kind { focusIn, focusOut, key };
    Kind kind = Kind::key;
    wl_surface* surface = nullptr;
    KeyEvent key;
    uint32_t serial = 0;
};

class WaylandConnection {
public:
    // Connects to the compositor (nullptr: $WAYLAND_DISPLAY); nullptr when none answers.
    static std::unique_ptr<WaylandConnection> open(RunLoop& loop, const char* name = nullptr);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    RunLoop& loop() const { return loop_; }

    // What the compositor offers; absent ones are nullptr.
    struct Globals {
        wl_compositor* compositor = nullptr;
        wl_shm* shm = nullptr;
        wl_seat* seat = nullptr;
        xdg_wm_base* wmBase = nullptr;
        zxdg_output_manager_v1* outputManager = nullptr;
        zxdg_decoration_manager_v1* decorations = nullptr;
        zwlr_layer_shell_v1* layerShell = nullptr;
        wp_viewporter* viewporter = nullptr;
        wp_fractional_scale_manager_v1* fractionalScale = nullptr;
        org_kde_kwin_idle* kdeIdle = nullptr;
        ext_idle_notifier_v1* idleNotifier = nullptr;
        zwlr_data_control_manager_v1* dataControl = nullptr;
        zwlr_gamma_control_manager_v1* gammaControl = nullptr;
        wl_data_device_manager* dataDevices = nullptr;
        xdg_activation_v1* activation = nullptr;
        uint32_t layerShellVersion = 0;
        uint32_t dataDevicesVersion = 0;
    };
    const Globals& globals() const { return globals_; }
    // Binds a global the compositor offers, at most at `version`, for a service that listens to
    // it from the first event; nullptr when none is offered.
    void* bindGlobal(const wl_interface* interface, uint32_t version);
    // Whether the compositor offers a global of that interface (one the program's own tools use).
    bool offers(std::string_view interface) const;

    // The screens in the compositor's order, each once it is described.
    std::vector<const WaylandOutput*> outputs() const;
    const WaylandOutput* output(wl_output* output) const;
    // Fires after a screen came, went or changed.
    Signal<> outputsChanged;

    // Global points from the compositor's layout and back; the first screen's bottom edge is y 0.
    Point toGlobal(Point logical) const;
    Rect toGlobal(Rect logical) const;
    Rect toLogical(Rect global) const;

    // Where a surface of the program lies (its top left, global), so that its pointer events
    // come with global points. A surface no longer shown is forgotten.
    void placeSurface(wl_surface* surface, Point topLeft);
    void forgetSurface(wl_surface* surface);
    // A drag over one of the program's surfaces, told to the pointer's listeners as the pointer
    // with its button held (`local` in the surface's points), or let go (`held` false).
    void dragAt(WaylandPointerEvent::Kind kind, wl_surface* surface, Point local, bool held = true);

    Signal<const WaylandPointerEvent&> pointerEvents;
    Signal<const WaylandKeyEvent&> keyEvents;
    // The surface under the pointer (nullptr: none of ours) and the serial of its entry.
    wl_surface* pointerSurface() const { return pointerSurface_; }
    // The serial of the last press or key, for what the compositor lets only input start.
    uint32_t inputSerial() const { return inputSerial_; }
    void noteInput(uint32_t serial) { inputSerial_ = serial; }
    wl_seat* seat() const { return globals_.seat; }
    // The pointer's shape over the surface under it, drawn for a surface at `scale`.
    void showCursor(Cursor cursor, int scale = 1);
    // The desktop's cursor theme and size, where it tells them otherwise than through
    // XCURSOR_THEME and XCURSOR_SIZE.
    void setCursorStyle(WaylandCursorStyle style);
    WaylandKeyboard& keyboard() const { return *keyboard_; }
    // Asks the compositor to bring the surface (an ordinary window) to the front with the
    // keyboard (xdg_activation_v1): the launcher's token for the first, else one for the
    // program's last input. Nothing without the protocol.
    void activate(wl_surface* surface);
    // A token another program handed over for the window that its click brings forward (the
    // tray host's); used by the next activation within a few seconds.
    void offerActivationToken(std::string token);

    // Sends what is buffered; waits until the compositor has handled it (and dispatches what
    // came back on the way).
    void flush();
    void sync();
    // Whether the compositor is gone (or ended the connection over an error); `lost` fires
    // once, on the main loop, when it happens.
    bool hasError() const;
    Signal<> lost;

private:
    WaylandConnection(RunLoop& loop, wl_display* display);
    struct Listeners;
    friend struct Listeners;
    struct Surface {
        wl_surface* surface;
        Point topLeft;
    };
    void dispatch();
    void checkLost();
    std::optional<Point> topLeftOf(wl_surface* surface) const;
    void pointerAt(WaylandPointerEvent event);
    void seatCapabilities(uint32_t capabilities);
    void describeOutput(WaylandOutput& output);

    RunLoop& loop_;
    wl_display* display_;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    struct Offered {
        std::string interface;
        uint32_t name, version;
    };
    std::vector<Offered> offered_;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::vector<Surface> surfaces_;
    wl_pointer* pointer_ = nullptr;
    wl_surface* pointerSurface_ = nullptr;
    uint32_t enterSerial_ = 0;
    uint32_t inputSerial_ = 0;
    Point pointerLocal_;
    // What one pointer frame brought for scrolling.
    WaylandPointerEvent scroll_;
    bool scrolled_ = false;
    std::unique_ptr<WaylandKeyboard> keyboard_;
    struct Activation;
    void activateWith(const std::string& token, wl_surface* surface);
    std::vector<std::unique_ptr<Activation>> activations_;
    std::string launchToken_;
    std::string offeredToken_;
    Date offeredAt_ = 0;
    std::unique_ptr<WaylandCursors> cursors_;
    WaylandCursorStyle cursorStyle_;
    Cursor shownCursor_ = Cursor::arrow;
    int shownScale_ = 1;
    Cancellable watch_;
    bool lostSent_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
