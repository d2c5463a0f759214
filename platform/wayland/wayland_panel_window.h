// The program's windows on Wayland. A notch panel is a layer surface on the overlay layer of
// the screen under its frame, anchored to the screen's top, ignoring the bars' room (exclusive
// zone -1); only its input region takes the pointer, the rest lets it through. It takes the
// keyboard (on demand) only while it accepts typing. A pop-up menu's level is an xdg_popup
// hung from the surface it opened over, with the seat's grab; an ordinary window is an
// xdg_toplevel with the compositor's decorations where it offers them.
//
// Frames are drawn with Cairo into an image the window keeps, and what changed is copied into
// one of two shared-memory buffers that take turns; a frame goes to the compositor when the
// one before it has been shown (frame callbacks), at the screen's scale.
#pragma once

#include <cmath>

#include <memory>
#include <optional>
#include <vector>

#include "platform/panel_window.h"
#include "platform/wayland/wayland_connection.h"

typedef struct _cairo_surface cairo_surface_t;
struct wl_buffer;
struct wl_region;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_popup;
struct zwlr_layer_surface_v1;
struct zxdg_toplevel_decoration_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace pelko::platform {

class WaylandPanelWindow;

// A pop-up menu's level hangs from its parent and holds the seat's grab from the input (the
// serial of the press or key) that opened it.
struct WaylandPopupParent {
    WaylandPanelWindow* parent = nullptr;
    uint32_t grabSerial = 0;
};

class WaylandPanelWindow final : public PanelWindow {
public:
    enum class Role { panel, popUpMenu, window };
    WaylandPanelWindow(WaylandConnection& connection, Rect frame, Role role, const WindowStyle& style = {},
                       WaylandPopupParent popup = {});
    ~WaylandPanelWindow() override;

    uint32_t windowNumber() const override;
    Rect frame() const override { return frame_; }
    void setFrame(Rect frame) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return visible_; }
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores) override;
    bool acceptsTyping() const override { return acceptsTyping_; }
    void setAcceptsTyping(bool accepts) override;
    bool isKeyWindow() const override { return key_; }
    // The compositor gives the keyboard on a click (to a panel that accepts typing); a client
    // cannot take it.
    void makeKey() override;
    double backingScale() const override { return scale_; }
    void setPainter(Painter painter) override {
        painter_ = std::move(painter);
        partialPainter_ = nullptr;
    }
    void setPartialPainter(PartialPainter painter) override {
        partialPainter_ = std::move(painter);
        painter_ = nullptr;
        whole_ = true;
    }
    void setNeedsDisplay() override;
    void setCursor(Cursor cursor) override;
    Cursor cursor() const override { return cursor_; }
    void setInputRegion(const std::vector<Rect>& region) override;

    wl_surface* surface() const { return surface_; }
    Role role() const { return role_; }
    // Whether the compositor has placed the surface (a configure was acknowledged).
    bool isConfigured() const { return configured_; }
    // The window that owns a surface, if one of the program's does.
    static WaylandPanelWindow* owning(wl_surface* surface);
    // The first notch panel the compositor has placed, if any.
    static WaylandPanelWindow* firstShownPanel();
    // A pop-up level the compositor ended (a press outside it, or its parent went).
    std::function<void()> onPopupDone;

    // Paints now instead of on the next turn, when the compositor is ready for a frame.
    void display();
    int paintCount() const { return paints_; }
    // The pixels sent for the last frame, and how many frames were sent in all.
    long lastUploadPixels() const { return lastUpload_; }
    int commitCount() const { return commits_; }
    // Frames that waited for the compositor to show the one before (it asks for the next).
    int waitedFrames() const { return waited_; }
    // Frames skipped for want of memory.
    int skippedFrames() const { return skipped_; }
    // Whether the last frame sent waits for the compositor to show it.
    bool awaitsFrameCallback() const { return frameCallback_ != nullptr; }
    // Tests: buffers cannot be made, as when memory runs out.
    static void failBuffers(bool fail);

private:
    struct Listeners;
    friend struct Listeners;
    struct Buffer;
    void show();
    void hide();
    void applyShown();
    void makeLayerSurface();
    void makeToplevel();
    void makePopup();
    void configured(uint32_t serial, int width, int height);
    void applyInputRegion();
    void applyKeyboard();
    void place();
    void handlePointer(const WaylandPointerEvent& e);
    void handleKey(const WaylandKeyEvent& e);
    const WaylandOutput* outputUnder() const;
    void updateScale();
    // The pointer's images are drawn at the next whole scale above the surface's.
    int cursorScale() const { return int(std::ceil(scale_ - 0.01)); }
    Buffer* freeBuffer(int width, int height);
    // One log line for frames skipped for want of memory, until one goes again.
    void tellBufferFailure();
    void frameDone();

    WaylandConnection& connection_;
    Role role_;
    WindowStyle style_;
    WaylandPopupParent popup_;
    Rect frame_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    const WaylandOutput* layerOutput_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    xdg_popup* xdgPopup_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    bool visible_ = false, shown_ = false, shownPosted_ = false;
    bool configured_ = false;
    bool ignoresMouse_ = true;
    bool acceptsTyping_ = false;
    bool key_ = false;
    bool hadKeyboard_ = false;  // the keyboard came since the panel began to accept typing
    std::optional<std::vector<Rect>> inputRegion_;
    double scale_ = 1;
    uint32_t preferredScale120_ = 0;  // from wp_fractional_scale_v1, in 120ths; 0 while none came
    int bufferScale_ = 1;             // the whole scale told to the compositor (1 when fitted)
    bool viewportFitted_ = false;     // the viewport fits the buffer to the frame
    std::vector<wl_output*> entered_;
    Painter painter_;
    PartialPainter partialPainter_;
    bool whole_ = true;
    bool paintPosted_ = false, paintAgain_ = false;
    int paints_ = 0, commits_ = 0, waited_ = 0, skipped_ = 0;
    long lastUpload_ = 0;
    cairo_surface_t* image_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    bool bufferFailureTold_ = false;
    Cursor cursor_ = Cursor::arrow;
    // Clicks in a row: the time and place of the last press.
    uint32_t lastPress_ = 0;
    Point lastPressAt_;
    MouseButton lastButton_ = MouseButton::other;
    int clicks_ = 0;
    uint32_t buttons_ = 0;  // MouseButtons held over this surface
    Subscription pointer_, keys_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class WaylandWindowSystem final : public WindowSystem {
public:
    explicit WaylandWindowSystem(WaylandConnection& connection) : connection_(connection) {}
    std::unique_ptr<PanelWindow> makePanel(Rect frame) override;
    std::unique_ptr<PanelWindow> makeWindow(Rect frame, const WindowStyle& style) override;
    PointerReach pointerReach() const override { return PointerReach::ownSurfaces; }

private:
    WaylandConnection& connection_;
};

}  // namespace pelko::platform
