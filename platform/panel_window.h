// Borderless, transparent panels that float above every other window, as the notch uses
// them, and the window system that makes them. Frames are global points (origin at the
// bottom left of the primary screen, y upwards). Content comes from a painter that draws
// into a Cairo context of the window's size in points at its backing scale; the window
// calls it again after setNeedsDisplay().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/global_input.h"
#include "platform/keys.h"

typedef struct _cairo cairo_t;

namespace pelko::platform {

enum class MouseEventKind { down, up, moved, entered, exited };

// A mouse event that went to one of the program's own windows.
struct MouseEvent {
    MouseEventKind kind = MouseEventKind::moved;
    MouseButton button = MouseButton::left;  // for down and up
    Point location;                          // in the window: points from its top left, y down
    Point global;                            // global points
    uint32_t pressedButtons = 0;             // MouseButtons bits held at the event
    uint32_t modifiers = 0;                  // KeyModifiers bits held at the event
    int clickCount = 1;                      // presses in a row (2: a double click), for down and up
    bool operator==(const MouseEvent&) const = default;
};

// A key that went to the panel while it had the keyboard focus.
struct KeyEvent {
    bool down = true;
    uint32_t keycode = 0;    // the display server's key code
    uint32_t keysym = 0;     // the key's symbol in the current layout (an X keysym)
    std::string text;        // what it types; empty for keys that type nothing and for shortcuts
    uint32_t modifiers = 0;  // KeyModifiers bits
    bool operator==(const KeyEvent&) const = default;
};

class PanelWindow {
public:
    using Painter = std::function<void(cairo_t* cr, Size size, double scale)>;

    virtual ~PanelWindow() = default;

    // A number that names the window to the display server (0 in memory).
    virtual uint32_t windowNumber() const = 0;
    virtual Rect frame() const = 0;
    // Moves and resizes; a new size repaints.
    virtual void setFrame(Rect frame) = 0;
    // Shows the window above everything else, without taking the keyboard focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;

    // While set, every click and movement goes through to what lies below.
    virtual bool ignoresMouseEvents() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;

    // The panel takes the keyboard focus only while it accepts typing; turning it off while
    // the panel is key gives the focus back.
    virtual bool acceptsTyping() const = 0;
    virtual void setAcceptsTyping(bool accepts) = 0;
    virtual bool isKeyWindow() const = 0;
    // Takes the keyboard focus when the panel accepts typing; otherwise nothing.
    virtual void makeKey() = 0;

    virtual double backingScale() const = 0;
    virtual void setPainter(Painter painter) = 0;
    // A painter that draws only what changed into the pixels the window keeps between frames:
    // `whole` asks for everything (the first frame, a new size, pixels the window lost); it
    // clears and draws the rectangles it returns (points), and the window sends only those to
    // the display server. A window that keeps no pixels asks for the whole every time.
    using PartialPainter = std::function<std::vector<Rect>(cairo_t* cr, Size size, double scale, bool whole)>;
    virtual void setPartialPainter(PartialPainter painter) {
        if (!painter) return setPainter({});
        setPainter(
            [painter = std::move(painter)](cairo_t* cr, Size size, double scale) { painter(cr, size, scale, true); });
    }
    // Asks for one repaint on a later turn of the run loop; repeated asks coalesce.
    virtual void setNeedsDisplay() = 0;
    // The pointer's look while it is over the window.
    virtual void setCursor(Cursor cursor) = 0;
    virtual Cursor cursor() const = 0;
    // Where the panel takes the pointer, in global points, on a desktop where the program hears
    // of the pointer only over its own windows (WindowSystem::pointerReach()): there the rest
    // of the panel lets every click and movement through, whether or not it ignores the mouse.
    // Elsewhere the whole panel takes the mouse while it does not ignore it, and this is unused.
    virtual void setInputRegion(const std::vector<Rect>&) {}
    // Hands files (their file:// addresses) to whatever the pointer lets go over, while the
    // primary button is held on this window; false when no drag could start.
    virtual bool beginDragOut(const std::vector<std::string>&) { return false; }
    virtual bool isDraggingOut() const { return false; }

    // Events of this window (not of others), on the main thread.
    std::function<void(const MouseEvent&)> onMouseEvent;
    std::function<void(const KeyEvent&)> onKeyEvent;
    // Drags of other programs over this window (the location in the window's points, the
    // drag's MIME types): whether what lies there takes it, and the drop of a text/uri-list's
    // addresses, whether it was taken. Without them every drag is refused.
    std::function<bool(Point location, const std::vector<std::string>& types)> acceptsDrag;
    std::function<bool(Point location, const std::vector<std::string>& uris)> dropURIs;
    // Wheel steps over this window, for scrolling its own content. They carry no gesture
    // phases; swipes over the notch come from GlobalInput::scrolled, which hears these too.
    std::function<void(const ScrollEvent&)> onScrollEvent;
    // An ordinary window's: the user asked to close it (the window manager's close button);
    // the window stays until its owner lets it go.
    std::function<void()> onCloseRequest;
    // The window gained (true) or lost the keyboard focus.
    std::function<void(bool)> onKeyChange;
};

// What an ordinary window (one the window manager frames, moves and closes) is called and how
// it may be sized. Its icon is ARGB pixels, unpremultiplied, row by row.
struct WindowStyle {
    std::string title;
    bool resizable = false;
    int iconSize = 0;
    std::vector<uint32_t> icon;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // A hidden panel with the given frame that ignores the mouse and does not accept typing.
    virtual std::unique_ptr<PanelWindow> makePanel(Rect frame) = 0;
    // A hidden ordinary window at the frame, which takes the mouse and accepts typing; a
    // window that is not resizable keeps the frame's size.
    virtual std::unique_ptr<PanelWindow> makeWindow(Rect frame, const WindowStyle& style) = 0;

    // Where the program hears of the pointer: anywhere on the desktop (X); only over its own
    // surfaces (Wayland), so a panel's input region is where it can notice the pointer at all;
    // over X windows only (X under Xwayland, where the desktop's own bar and the native windows
    // are Wayland surfaces that X knows nothing of).
    enum class PointerReach { everywhere, ownSurfaces, xwayland };
    virtual PointerReach pointerReach() const { return PointerReach::everywhere; }

    static WindowSystem& shared();
    // The program installs the display server's; tests a memory one. nullptr restores the fallback.
    static void setShared(WindowSystem* system);
};

// A panel that only remembers what was asked of it; tests drive it and read it back.
class MemoryPanelWindow final : public PanelWindow {
public:
    explicit MemoryPanelWindow(Rect frame) : frame_(frame) {}
    ~MemoryPanelWindow() override;

    uint32_t windowNumber() const override { return 0; }
    Rect frame() const override { return frame_; }
    void setFrame(Rect frame) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return visible_; }
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse_ = ignores; }
    bool acceptsTyping() const override { return acceptsTyping_; }
    void setAcceptsTyping(bool accepts) override;
    bool isKeyWindow() const override { return key_; }
    void makeKey() override;
    double backingScale() const override { return scale_; }
    void setPainter(Painter painter) override { painter_ = std::move(painter); }
    void setNeedsDisplay() override { needsDisplay_ = true; }
    void setCursor(Cursor cursor) override { cursor_ = cursor; }
    Cursor cursor() const override { return cursor_; }
    void setInputRegion(const std::vector<Rect>& region) override { inputRegion_ = region; }
    // The last input region given (global points).
    const std::vector<Rect>& inputRegion() const { return inputRegion_; }

    void setBackingScale(double scale) { scale_ = scale; }
    // What a display server would do on its next turn: paint once when asked to.
    bool needsDisplay() const { return needsDisplay_; }
    void paintInto(cairo_t* cr);
    int paintCount() const { return paints_; }
    // How often the panel was ordered to the front and out (the typing rule counts on both).
    int frontCount() const { return fronts_; }
    int outCount() const { return outs_; }
    // Delivers an event as the display server would, unless the panel ignores the mouse.
    void sendMouse(const MouseEvent& event);
    // Delivers a key, which only the key window hears.
    void sendKey(const KeyEvent& event);
    void sendScroll(const ScrollEvent& event);
    // The window manager's close button, for an ordinary window.
    void sendCloseRequest();
    // The style it was made with, for an ordinary window.
    const std::optional<WindowStyle>& style() const { return style_; }

private:
    friend class MemoryWindowSystem;
    std::weak_ptr<std::vector<MemoryPanelWindow*>> registry_;
    Rect frame_;
    bool visible_ = false;
    bool ignoresMouse_ = true;
    bool acceptsTyping_ = false;
    bool key_ = false;
    double scale_ = 1;
    Painter painter_;
    bool needsDisplay_ = false;
    int paints_ = 0, fronts_ = 0, outs_ = 0;
    Cursor cursor_ = Cursor::arrow;
    std::optional<WindowStyle> style_;
    std::vector<Rect> inputRegion_;
};

class MemoryWindowSystem final : public WindowSystem {
public:
    std::unique_ptr<PanelWindow> makePanel(Rect frame) override;
    std::unique_ptr<PanelWindow> makeWindow(Rect frame, const WindowStyle& style) override;
    // Every panel made so far that still exists, oldest first.
    std::vector<MemoryPanelWindow*> panels() const;
    PointerReach pointerReach() const override { return reach; }
    // What the tests' desktop is taken for.
    PointerReach reach = PointerReach::everywhere;

private:
    std::shared_ptr<std::vector<MemoryPanelWindow*>> live_ = std::make_shared<std::vector<MemoryPanelWindow*>>();
};

}  // namespace pelko::platform
