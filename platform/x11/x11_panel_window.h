// Notch panels on X: override-redirect windows with an ARGB visual (so the compositor blends
// their transparent parts), painted with Cairo into an image and put onto the window. Mouse
// transparency is an empty XFixes input region; the keyboard focus is taken only while the
// panel accepts typing. A panel keeps itself above the desktop's ordinary windows. Panels take
// file drops of other programs (XDND) and drag files out to them.
//
// An ordinary window (Role::window) is the other kind: the window manager frames, places,
// focuses and closes it (WM_DELETE_WINDOW comes as onCloseRequest); it is opaque, takes the
// mouse and the keyboard, and keeps its size when it is not resizable.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <vector>

#include "platform/panel_window.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_drag_source.h"
#include "platform/x11/x11_global_input.h"
#include "platform/x11/x11_keyboard.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pelko::platform {

class X11PanelWindow final : public PanelWindow {
public:
    // A pop-up menu's window is typed as one for the compositor and takes no drags.
    enum class Role { panel, popUpMenu, window };
    // Keys are translated with the keyboard when one is given. An ordinary window takes its
    // title and icon from the style.
    X11PanelWindow(X11Connection& connection, Rect frame, X11Keyboard* keyboard = nullptr, Role role = Role::panel,
                   const WindowStyle& style = {});
    ~X11PanelWindow() override;

    uint32_t windowNumber() const override { return window_; }
    // An ordinary window's frame is wherever the window manager put it.
    Rect frame() const override;
    void setFrame(Rect frame) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return visible_; }
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores) override;
    bool acceptsTyping() const override { return acceptsTyping_; }
    void setAcceptsTyping(bool accepts) override;
    bool isKeyWindow() const override { return key_; }
    void makeKey() override;
    double backingScale() const override { return connection_.geometry().scale; }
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
    // Under Xwayland, the input shape while the panel ignores the mouse (X sees the pointer
    // only over X windows, so without it the panel would never notice the pointer arrive).
    void setInputRegion(const std::vector<Rect>& region) override;
    bool beginDragOut(const std::vector<std::string>& uris) override;
    bool isDraggingOut() const override;
    // Where drags out of this window go from (the window system gives its panels one).
    void setDragSource(X11DragSource* source) { dragSource_ = source; }

    // Paints now instead of on the next turn (tests and the first frame).
    void display();
    // Frames painted so far (an idle notch paints none).
    int paintCount() const { return paints_; }
    // The pixels sent to the server for the last frame (a partial painter sends what changed).
    long lastUploadPixels() const { return lastUpload_; }

    // Frames go to the server through shared memory when it can map ours (a local server),
    // else through the socket. Tests turn shared memory off to try the other way.
    enum class Upload { sharedMemory, socket };
    Upload upload() const { return shm_ ? Upload::sharedMemory : Upload::socket; }
    // How the last frame went (a small one goes through the socket either way).
    Upload lastUploadBy() const { return lastUploadBy_; }
    static void allowSharedMemory(bool allowed);
    // Whether the window has a visual with an alpha channel.
    bool isTransparent() const { return depth_ == 32; }

private:
    void handle(xcb_generic_event_t* event);
    void makeImage(int width, int height);
    void dropImage();
    void applyInputShape();
    void pointerLeft(Point global);
    void raise();
    void giveUpFocus();
    void setKey(bool key);
    void describe(const WindowStyle& style);
    void describeSize();
    // The desktop's scale changed: the same frame in points takes new pixels, and the pointer
    // its new size.
    void rescale();
    void rescaleCursor();
    void focusWhenMapped();
    // XDND as the target: a drag entering, moving over, leaving or dropped on this window.
    void dragMessage(const xcb_client_message_event_t& message);
    void dropArrived(const xcb_selection_notify_event_t& notify);
    void dragReply(xcb_window_t source, const char* message, uint32_t flags, uint32_t action);

    X11Connection& connection_;
    X11Keyboard* keyboard_;
    X11DragSource* dragSource_ = nullptr;
    Role role_;
    bool resizable_ = false;
    bool mapped_ = false, focusOnMap_ = false;
    struct IncomingDrag {
        xcb_window_t source = XCB_NONE;
        std::vector<std::string> types;
        Point location;
        bool accepted = false;
        bool dropping = false;
    };
    std::optional<IncomingDrag> drag_;
    xcb_window_t window_ = 0;
    xcb_colormap_t colormap_ = 0;
    xcb_gcontext_t gc_ = 0;
    uint8_t depth_ = 0;
    Rect frame_;
    xcb_rectangle_t pixels_{};
    bool visible_ = false;
    bool ignoresMouse_ = true;
    std::vector<Rect> inputRegion_;
    // Under Xwayland: where the pointer came onto the window and was last seen (window pixels).
    int16_t enteredY_ = 0, lastY_ = 0;
    bool pointerInside_ = false;  // as X saw it last
    bool acceptsTyping_ = false;
    bool key_ = false;
    xcb_window_t focusBefore_ = XCB_NONE;
    Painter painter_;
    PartialPainter partialPainter_;
    bool whole_ = true;  // the next partial frame is drawn and sent whole
    long lastUpload_ = 0;
    Upload lastUploadBy_ = Upload::socket;
    void upload(const std::vector<xcb_rectangle_t>& rects);
    // A frame's rectangles and a narrow rectangle's packed rows, kept from frame to frame.
    std::vector<xcb_rectangle_t> rects_;
    std::vector<uint8_t> rows_;
    Cursor cursor_ = Cursor::arrow;
    bool paintPosted_ = false;
    // Under Xwayland: the next fresh map, and whether the frame to come follows one.
    void remapSoon(double seconds);
    void pointerOverXwayland();
    bool checkPosted_ = false;
    Cancellable remap_;
    bool remapped_ = false;
    bool exposed_ = false;  // the next Expose is for a map the panel has already painted
    uint64_t serial_ = 0;  // among the live windows, once it has asked for a paint
    int paints_ = 0;
    cairo_surface_t* image_ = nullptr;
    double imageScale_ = 0;  // the image's device scale
    struct SharedImage;
    std::unique_ptr<SharedImage> shm_;
    bool shmBusy_ = false;  // the server still reads the last frame
    bool paintAgain_ = false;
    // Clicks in a row: the server's time and place of the last press.
    xcb_timestamp_t lastPress_ = 0;
    int16_t lastPressX_ = 0, lastPressY_ = 0;
    uint8_t lastButton_ = 0;
    int clicks_ = 0;
    Subscription events_, rescaled_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(X11Connection& connection);
    std::unique_ptr<PanelWindow> makePanel(Rect frame) override;
    std::unique_ptr<PanelWindow> makeWindow(Rect frame, const WindowStyle& style) override;
    PointerReach pointerReach() const override {
        return connection_.underXwayland() ? PointerReach::xwayland : PointerReach::everywhere;
    }
    X11Keyboard& keyboard() const { return *keyboard_; }

private:
    X11Connection& connection_;
    std::unique_ptr<X11Keyboard> keyboard_;
    std::unique_ptr<X11DragSource> dragSource_;
};

}  // namespace pelko::platform
