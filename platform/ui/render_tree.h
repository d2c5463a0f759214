// The render tree: what one layout pass produced, node by node, with each node's identity
// (its place in the view tree plus explicit ids). The host keeps the tree of the previous
// frame and matches nodes by identity, so every animatable attribute has a target (from the
// new layout) and a presented value (what is drawn). A frame is drawn from presented values.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/animation.h"
#include "platform/ui/color.h"
#include "platform/ui/interaction.h"
#include "platform/ui/shape.h"
#include "platform/ui/view.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

// The attributes an animation can move.
struct AnimatableValues {
    Rect frame;
    double opacity = 1;
    Point offset;
    Size scale{1, 1};
    double rotation = 0;             // degrees
    std::vector<double> shapeData;   // the shape's parameters (clip or drawn shape)
    std::vector<double> paint;       // the fill's colours (or gradient stops), straight sRGB
    bool operator==(const AnimatableValues&) const = default;
};

struct DrawContext {
    cairo_t* cr;
    double deviceScale;
};

class TextInput;

// What a view says about input (see interaction.h); one per modifier node.
struct Interaction {
    std::vector<std::pair<int, std::function<void()>>> taps;  // click count, action
    std::function<void(bool)> hover;
    std::optional<DragGesture> drag;
    std::function<void(const ScrollEvent&)> scroll;
    bool isButton = false;
    std::function<void()> buttonAction;
    std::optional<Shape> contentShape;
    bool hitTesting = true;
    bool enabled = true;
    std::optional<std::vector<MenuItem>> contextMenu;
    std::optional<std::string> help;
    std::optional<Cursor> cursor, pressedCursor;
    std::vector<std::string> dropTypes;
    std::function<bool(const std::vector<DropItem>&)> drop;
    std::function<DragItem()> dragOut;
    std::optional<std::string> accessibilityLabel;
    bool accessibilityHidden = false, accessibilityIgnoresChildren = false;
    AccessibilityTraits traits;
    std::function<void()> accessibilityAction;
    std::optional<std::string> accessibilityValue;
    std::function<void()> increment, decrement;  // the adjust actions
    std::optional<KeyboardShortcut> shortcut;    // a button's key
    // A pop-up button: a click opens these items under the button instead of acting.
    std::function<std::vector<MenuItem>()> popUpMenu;
    std::shared_ptr<TextInput> textInput;  // a text field or editor: it takes clicks, keys and the focus
};

// One attribute moving along an animation: a timing curve from `from` to `to`, or a spring
// whose displacement from `to` starts at `from - to` with velocity `velocity`.
struct AttributeTrack {
    enum class Channel { frame, opacity, offset, scale, rotation, shape, paint } channel;
    Animation animation;
    double start = 0;
    std::vector<double> from, to, velocity;
};

struct RenderNode {
    std::string identity;
    AnimatableValues target, presented;
    bool isNew = true;  // no node of this identity in the previous frame
    bool removing = false;  // gone from the layout; kept while its removal transition runs
    double zIndex = 0;      // among its siblings: higher ones are drawn over lower ones and hit first

    // Motion: what this node's modifier asked for, and what is running on it.
    struct AnimationBinding {
        std::optional<Animation> animation;
        AnimationValue value;
    };
    std::optional<AnimationBinding> animationBinding;
    std::optional<Transition> transition;
    std::vector<AttributeTrack> tracks;
    std::optional<SymbolEffect> pulse;
    double effectStart = 0;  // uptime when the pulse started
    std::function<void()> onAppear, onDisappear;
    std::optional<Date> timelineStart;   // when a timeline first showed
    std::optional<double> deadline;      // uptime of the next redraw a timeline wants (0: every frame)
    std::shared_ptr<const Interaction> interaction;

    // Effects on this node's subtree, applied in this order.
    UnitPoint anchor;                      // of scale and rotation
    std::optional<Shape> clip;             // its animatable data is `shapeData`
    struct Shadow {
        RGBA color;
        double radius;
        Point offset;
    };
    std::optional<Shadow> shadow;
    double blur = 0;
    BlendMode blend = BlendMode::normal;
    std::optional<double> saturation;
    bool compositing = false;
    std::unique_ptr<RenderNode> mask;

    // Leaf content, drawn from the presented values before the children.
    std::function<void(const DrawContext&, const RenderNode&)> content;
    std::vector<std::unique_ptr<RenderNode>> children;

    RenderNode& addChild(std::string identity, const Rect& frame);
    const RenderNode* find(const std::string& identity) const;
    size_t count() const;
};

struct ReconcileContext {
    double time = 0;                       // the animation clock (uptime), seconds
    std::optional<Animation> transaction;  // the animation of a withAnimation since the last frame
    std::vector<std::function<void()>>* lifecycle = nullptr;  // onAppear/onDisappear actions to run
};

// Matches the new tree with the previous frame's by identity: a changed target takes the
// animation in effect for it (the nearest `.animation` whose value changed, else the
// transaction) and starts from what was on screen, a spring keeping its velocity; without
// one it jumps. New nodes run their insertion transition; removed ones are taken over from
// the previous tree and stay while their removal transition runs. Presented values are then
// sampled at ctx.time.
void reconcile(RenderNode& next, std::unique_ptr<RenderNode> previous, const ReconcileContext& ctx);
// The same, without animation, at time 0 (the previous tree is only read).
void reconcile(RenderNode& next, const RenderNode* previous);
// Samples every presented value at the time; drops removed nodes whose transition is over.
void advance(RenderNode& root, double time);
// The earliest uptime at which the tree wants a new frame: the time itself while something
// moves, a timeline's next entry, or none.
std::optional<double> nextDeadline(const RenderNode& root, double time);

void drawRenderTree(const DrawContext& dc, const RenderNode& node);

}  // namespace pelko::ui
