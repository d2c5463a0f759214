// What every host of a view tree does, whatever it draws into: lays the view out at the time
// of its clock, matches the result with the previous frame (animations, transitions), draws
// presented values, says when it next wants a frame, and turns pointer events into the
// views' taps, hovers, drags, scrolls, button presses, context menus and drops.
//
// A window host schedules one run-loop timer at `nextDeadline()` and calls `relayout()` (or
// `tick()` when only animations run); nothing is due when nothing moves. Time comes only from
// the clock given (the run loop's); without one it stands still until `advanceTime`.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/render_tree.h"
#include "platform/ui/view.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

struct FollowedShapeData;
class LayoutPass;
class TextEditState;
class TextInput;

class ViewHost {
public:
    explicit ViewHost(double scale = 2, EnvironmentValues environment = {}, const Clock* clock = nullptr);
    virtual ~ViewHost();

    // Lays the view out for the current time and matches it with the last frame.
    void update(const View& view, Size size);
    // The last view again: after a press, or when a timeline is due.
    void relayout();
    // Samples the presented values at the current time, without a new layout.
    void tick();
    // A frame of the last view at the current time, for a host whose models did not change:
    // only the views that change by themselves and are due (timelines at their entries,
    // observed objects that changed) are built and laid out again, each where it stands while
    // it answers its parent as before; otherwise the whole view is (relayout), and when none is
    // due the presented values are sampled (tick). A changed environment needs update().
    void refresh();
    // Draws the presented values (the context is in points).
    void draw(cairo_t* cr) const;
    // Draws only what changed since the frame this last drew, into a target that kept that
    // frame's pixels: it clears and redraws the changed rectangles (host points) and returns
    // them (kept until the next frame). `whole` (a new or lost target) draws everything. The
    // pixels are those draw() gives.
    const std::vector<Rect>& drawChanges(cairo_t* cr, bool whole);
    // The uptime at which the host wants its next frame: now while something moves, a
    // timeline's next entry, or none.
    std::optional<double> nextDeadline() const;

    // Lets go what every host's drawing keeps for the next frames (laid-out texts, glyph
    // pictures and Cairo's glyphs, shadow layers, the pictures' bitmaps, the applications'
    // icons) and hands freed memory back to the system; what is drawn next makes them again. The program calls it when
    // its windows have been idle a while.
    static void releaseSharedCaches();

    double time() const;
    Date date() const;
    void advanceTime(double seconds);  // only for a host without a clock

    const RenderNode* renderTree() const { return tree_.get(); }
    EnvironmentValues& environment() { return *env_; }
    double scale() const { return scale_; }
    // The pixels per point to draw at from the next frame on (the window's, which the desktop
    // may change while the program runs); a new scale draws everything anew.
    void setScale(double scale);
    int lastMeasureCalls() const { return lastMeasureCalls_; }
    Size size() const { return size_; }

    // Pointer events, in the host's points (origin top left). Modifiers are platform::KeyModifiers.
    void pointerMoved(Point location);
    void pointerExited();
    void pointerDown(Point location, MouseButton button = MouseButton::primary, int clickCount = 1,
                     uint32_t modifiers = 0);
    void pointerUp(Point location);
    bool scrollWheel(const ScrollEvent& event);  // whether a view took it
    // Whether a view takes the pointer there (else a window can let it through).
    bool takesPointer(Point location) const;
    std::optional<ContextMenu> contextMenuAt(Point location) const;
    std::optional<std::string> helpAt(Point location) const;
    std::vector<AccessibilityElement> accessibilityElements() const;
    bool acceptsDrop(Point location, const std::vector<std::string>& types) const;
    bool drop(Point location, const std::vector<DropItem>& items);
    const std::string& pressedButton() const { return pressed_; }
    // The pointer's look for the last pointer event.
    Cursor cursor() const { return cursor_; }

    // The keyboard: a text field takes the focus when clicked (or as it appears, when it asks);
    // keys go to it, and keys held with the command key to the main menu, whose items' actions
    // the focused field performs. The focus goes when its field leaves the view tree.
    bool keyDown(const KeyPress& press);
    bool perform(const std::string& action);
    bool respondsTo(const std::string& action) const;
    const std::string& focusedField() const { return focused_; }
    void focusField(const std::string& identity);  // "" takes the focus away
    // The window host says whether its window has the keyboard; carets show only then.
    void setKeyWindow(bool key);
    bool isKeyWindow() const { return keyWindow_; }

    // Set by the window host.
    std::function<void(const ContextMenu&)> showContextMenu;
    std::function<void(const DragItem&)> beginDragOut;
    std::function<void()> needsDisplay;  // a press or hover changed what is drawn
    // An observed view's object changed: refresh() lays it out alone. Unset, needsDisplay is called.
    std::function<void()> needsFrame;
    std::function<void(Cursor)> cursorChanged;
    std::function<void(bool)> focusChanged;  // a field took the keyboard focus (true), or none has it
    // A pop-up button was clicked: its menu opens just below its frame (host points).
    std::function<void(std::vector<MenuItem> items, Rect under)> showPopUpMenu;

    struct Hit {
        const RenderNode* node;
        Point point;  // in the node's own space (that of its frame)
    };
    // The nodes under the location, outermost first, down to what is hit.
    std::vector<Hit> hitChain(Point location) const;
    // Where a node of the last layout lies in host space; none when no node has the identity.
    std::optional<Rect> frameInHost(const std::string& identity) const;

private:
    void runLifecycle(std::vector<std::function<void()>>& actions);
    void setPressed(const std::string& identity);
    void updateCursor(std::optional<Point> location);
    std::shared_ptr<TextInput> focusedInput() const;
    void redisplay();
    struct FrameStates;
    friend struct ViewHostFrame;  // makes a layout pass's frame (in the source)

    double scale_;
    std::shared_ptr<EnvironmentValues> env_;
    const Clock* clock_;
    double manualTime_ = 0;
    std::unique_ptr<RenderNode> tree_;
    int lastMeasureCalls_ = 0;
    uint64_t seenTransaction_ = 0;
    std::optional<View> view_;
    Size size_;
    DamageTracker damage_;
    std::vector<Rect> wholeRect_;  // what a whole frame without a tree draws

    std::string pressed_;
    Cursor cursor_ = Cursor::arrow;
    std::vector<std::string> hovered_;
    std::string focused_;
    bool keyWindow_ = true;
    std::map<std::string, std::shared_ptr<TextEditState>> textStates_;
    // The stateful views' states by key, with the subscription that redraws on their changes.
    struct KeptState {
        std::shared_ptr<void> state;
        Subscription changes;
    };
    std::map<std::string, KeptState> viewStates_;
    // The observed views' objects by identity, with the subscription that notes their changes
    // and the last pass that laid the view out (an update lets go of those it did not).
    struct ObservedMark {
        std::string identity;
        bool changed = false;  // listed in changed_
    };
    struct Observed {
        Signal<>* signal;
        Subscription subscription;
        std::shared_ptr<ObservedMark> mark;
        uint64_t seen = 0;
        // A view whose changes are one shape's data: once a change laid out anew showed nothing
        // else moving, that shape's node and its content's binding in the tree as it stands
        // (until the view is laid out again), which its changes then retarget.
        std::shared_ptr<const FollowedShapeData> follows;
        RenderNode* shape = nullptr;
        RenderNode* binding = nullptr;
    };
    std::map<std::string, Observed> observed_;
    uint64_t passes_ = 0;
    // Observed views whose objects changed since their last layout, each once.
    std::vector<std::shared_ptr<ObservedMark>> changed_;
    void clearChanged();
    bool followShapeData(ObservedMark& mark, double now);
    bool stale_ = false;  // a view changed state of its own: the next frame lays out all
    // Whether the last layout left any node a deadline (timelines, carets): only layouts set them.
    bool deadlines_ = true;
    // The views that change by themselves (timelines, observed views), by their render node's
    // identity: where they were placed and what their parents asked of them, with the pass
    // that built the views they are part of.
    struct Volatile;
    std::map<std::string, Volatile> volatiles_;
    void keepVolatiles(const std::shared_ptr<LayoutPass>& pass, const std::string& except);
    // What the views of a pass keep with the host (text edits, view states).
    struct FrameStates {
        std::map<std::string, std::shared_ptr<TextEditState>> texts;
        std::map<std::string, KeptState> kept;
        std::string wantsFocus;
    };
    // A pass's frame with its closures and the states it gathers, made once and kept between
    // passes (a pass laid out while another runs makes its own), with a spare pass that no
    // volatile view holds.
    struct PassScratch;
    std::unique_ptr<PassScratch> scratch_;
    PassScratch& keptScratch();
    std::unique_ptr<PassScratch> takeScratch();
    void putBack(std::unique_ptr<PassScratch> scratch, std::shared_ptr<LayoutPass> pass);
    bool runShortcut(const KeyPress& press);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct Press {
        Point start;
        std::vector<std::string> chain;  // identities under the press
        std::string button, drag, dragOut, field;
        Point dragStartLocal;
        bool dragging = false, draggedOut = false;
        int clickCount = 1;
    };
    std::optional<Press> press_;
};

}  // namespace pelko::ui
