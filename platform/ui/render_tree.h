// The render tree: what one layout pass produced, node by node, with each node's identity
// (its place in the view tree plus explicit ids). The host keeps the tree of the previous
// frame and matches nodes by identity, so every animatable attribute has a target (from the
// new layout) and a presented value (what is drawn). A frame is drawn from presented values.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// A hash of what a drawing depends on, for content keys and for telling frames apart. Values
// that differ by less than 1/4096 (a spring's last wobble) hash alike.
struct DrawHash {
    uint64_t h = 0xcbf29ce484222325ull;
    DrawHash& add(uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return *this;
    }
    // Rounded half away from zero, as llround does, without a call into the maths library.
    DrawHash& add(double v) {
        const double s = v * 4096;
        return add(uint64_t(std::fabs(s) < 9e18 ? int64_t(s < 0 ? s - 0.5 : s + 0.5) : INT64_MIN));
    }
    DrawHash& add(std::string_view s) { return add(uint64_t(std::hash<std::string_view>{}(s))); }
    DrawHash& add(const Rect& r) { return add(r.minX()).add(r.minY()).add(r.width()).add(r.height()); }
    DrawHash& add(Point p) { return add(p.x).add(p.y); }
    DrawHash& add(const std::vector<double>& v) {
        add(uint64_t(v.size()));
        for (double d : v) add(d);
        return *this;
    }
    DrawHash& add(const RGBA& c) { return add(c.r).add(c.g).add(c.b).add(c.a); }
    // The value as it is, for keys of pixels that must be exactly the same.
    DrawHash& addExactly(double v) { return add(std::bit_cast<uint64_t>(v)); }
};

struct DrawContext {
    cairo_t* cr;
    double deviceScale;
    // While only what changed is drawn: the rectangles (in the root's space, whose matrix is
    // `rootMatrix`) outside which the target keeps its pixels. Inside an offscreen group it is
    // null again, as a group is drawn whole.
    const std::vector<Rect>* damage = nullptr;
    std::array<double, 6> rootMatrix{};  // cairo's xx, yx, xy, yy, x0, y0
};

// While only what changed is drawn: the damaged rectangles in the current drawing space, and
// the size there of a device pixel (at least). None when all is drawn, or when the drawing
// space is turned or skewed against the root's.
struct LocalDamage {
    // As many as a frame's damage holds (a few), without an allocation each time it is asked for.
    class Rects {
    public:
        void push_back(const Rect& r) {
            if (size_ < inline_.size() && more_.empty())
                inline_[size_++] = r;
            else
                spill().push_back(r);
        }
        const Rect* begin() const { return more_.empty() ? inline_.data() : more_.data(); }
        const Rect* end() const { return begin() + size(); }
        size_t size() const { return more_.empty() ? size_ : more_.size(); }
        bool empty() const { return size() == 0; }
        const Rect& operator[](size_t i) const { return begin()[i]; }
        operator std::span<const Rect>() const { return {begin(), size()}; }

    private:
        std::vector<Rect>& spill() {
            if (more_.empty()) more_.assign(inline_.begin(), inline_.begin() + long(size_));
            return more_;
        }
        std::array<Rect, 8> inline_{};
        size_t size_ = 0;
        std::vector<Rect> more_;
    };
    Rects rects;
    double pixel = 1;
};
std::optional<LocalDamage> damageHere(const DrawContext& dc);

// While only what changed is drawn, with the drawing space only moved and evenly scaled against
// the target's pixels, under a clip of whole pixels: paints what `draw` draws within `bounds`
// (user space) from a layer of its own, drawn unclipped, and returns true. Cairo draws a curve
// cut by a clip a little differently (a level here and there along the cut), so this gives the
// pixels of a whole frame where drawing under the damage would not. The layer is kept by `key`
// and by where the drawing falls on the pixels from the second time the key is asked for (what
// changes every frame is not kept). False otherwise, and nothing drawn.
bool paintFromKeptLayer(const DrawContext& dc, const Rect& bounds, uint64_t key,
                        const std::function<void(cairo_t*)>& draw);

// An outline drawn frame after frame with what the drawing asks of it, made again only when its
// frame or animatable data change (the notch's body, its outline and its shadow's caster while
// bars move on it).
class KeptOutline {
public:
    // The outline for the frame and data: kept, or made by `make` when either changed.
    template <class Make>
    KeptOutline& update(const Rect& frame, const std::vector<double>& data, Make&& make) {
        if (!made_ || !(frame == frame_) || data != data_) reset(frame, data, make());
        return *this;
    }
    const Path& path() const { return path_; }
    const Rect& bounds() const { return bounds_; }
    // Of every element's points as they are, for keys of pixels that must be exactly the same.
    uint64_t exactHash();
    double miterReach(double miterLimit);
    // Whether a point at least `clearance` from the edge lies inside (nonzero winding); none
    // when the clearance is too small to say without the rasteriser's own flattening.
    std::optional<bool> contains(Point p, double clearance);
    // Something worked out from the outline and the drawing's geometry, kept beside it.
    struct Derived {
        std::array<double, 4> key{};
        Rect value;
        bool valid = false;
    };
    Derived derived;

private:
    void reset(const Rect& frame, const std::vector<double>& data, Path path);
    Rect frame_;
    std::vector<double> data_;
    bool made_ = false;
    Path path_;
    Rect bounds_;
    uint64_t exactHash_ = 0;
    double miterLimit_ = -1, miterReach_ = 1;
    std::vector<std::vector<Point>> rings_;  // flattened, once asked for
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
        // The shape (in the node's frame, its animatable data in `shapeData`) that casts the
        // shadow, for a view that is opaque inside it: the shadow is then drawn from the
        // shape alone, kept as a layer, and the content is drawn without a group.
        std::optional<Shape> caster;
    };
    std::optional<Shadow> shadow;
    double blur = 0;
    BlendMode blend = BlendMode::normal;
    std::optional<double> saturation;
    bool compositing = false;
    std::unique_ptr<RenderNode> mask;

    // Leaf content, drawn from the presented values before the children.
    std::function<void(const DrawContext&, const RenderNode&)> content;
    // What the content draws besides the presented values (its text, symbol, paint kind, …),
    // as a hash, for telling what changed between frames; 0 when the view cannot say, and then
    // the content counts as changed whenever the view tree is rebuilt.
    uint64_t contentKey = 0;
    // How far the content's ink may reach past its frame, in points (a centred stroke, a
    // glyph's overhang; a filled shape that stays inside it only smooths its edge's pixels).
    double inkReach = 4;
    // A drawn shape that knows its outline's bounds: the content reaches only those (with the
    // presented data), not its whole frame.
    std::optional<Shape> inkOutline;
    uint64_t serial = nextSerial();  // unique to this node, for content without a key
    static uint64_t nextSerial();
    std::vector<std::unique_ptr<RenderNode>> children;
    // Where the content and the subtree draw (in the node's own space and in its parent's),
    // noted by each drawing as it starts.
    struct DrawnBounds {
        Rect content, visual;
    };
    mutable DrawnBounds drawn;
    // The clip's and the shadow caster's outlines, kept while they stay the same.
    mutable std::shared_ptr<KeptOutline> keptClip, keptCaster;
    mutable uint64_t identityHash_ = 0;

    RenderNode& addChild(std::string identity, const Rect& frame);
    // The same with the identity `base` + `tag`, written into a kept node's own room.
    RenderNode& addChild(const std::string& base, std::string_view tag, const Rect& frame);
    const RenderNode* find(const std::string& identity) const;
    uint64_t identityHash() const;  // of `identity`, which must not change once asked for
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
// The same for one subtree laid out anew where it stands: matched with the child of `parent`
// at `index`, which it replaces. Presented values are not sampled (advance the tree).
void reconcileInPlace(RenderNode& parent, size_t index, std::unique_ptr<RenderNode> next, const ReconcileContext& ctx);
// A laid-out node's shape data moved to `data` as laying the node out again with it would move
// it, under `animation` (none: it jumps). Presented values are not sampled (advance the tree).
void retargetShapeData(RenderNode& node, const std::vector<double>& data, const std::optional<Animation>& animation,
                       double time);
// The same, without animation, at time 0 (the previous tree is only read).
void reconcile(RenderNode& next, const RenderNode* previous);
// Samples every presented value at the time; drops removed nodes whose transition is over.
void advance(RenderNode& root, double time);
// How many animations this thread's reconciles and retargets have started so far: a layout
// that started none set nothing moving.
uint64_t startedAnimations();
// The earliest uptime at which the tree wants a new frame: the time itself while something
// moves, a timeline's next entry, or none.
std::optional<double> nextDeadline(const RenderNode& root, double time);

void drawRenderTree(const DrawContext& dc, const RenderNode& node);

// The nodes of a tree a frame replaced, emptied as new and kept (a few dozen, on this thread)
// for the nodes the next layouts add: a view laid out again frame after frame makes its nodes
// in the room of those it had. The rest are let go.
void recycleRenderNodes(std::unique_ptr<RenderNode> tree);
size_t recycledRenderNodes();
void releaseRecycledRenderNodes();

// What one frame drew, node by node (where, and a hash of how), so that the next frame can
// say which rectangles changed: the old and new bounds of every node whose drawing changed,
// appeared or went. A change inside a blur, a content-cast shadow or a mask counts for the
// whole effect.
class DamageTracker {
public:
    // The rectangles (root points, snapped out to whole pixels of the scale and cut to the
    // size) that differ from the last frame given here; everything for the first frame or a
    // new size. Nearby rectangles are merged; many become their bounding box.
    // The list is kept until the next call.
    const std::vector<Rect>& damage(const RenderNode& root, Size size, double scale);
    // The next frame is drawn whole.
    void invalidate() { valid_ = false; }

    struct Entry {
        Rect bounds;
        uint64_t hash;
    };

private:
    std::vector<std::pair<uint64_t, Entry>> last_;            // sorted by key
    std::vector<std::pair<uint64_t, Entry>> scratch_, next_;  // kept for their room
    std::vector<Rect> changed_, rects_;                       // the same
    Size size_;
    bool valid_ = false;
};

// Clears the rectangles (user space) of the context's target to transparent, as a fill with the
// clear operator does: on an image without a clip, where they lie on whole pixels and leave some
// of it, by writing the pixels straight (far less of Cairo for a frame's small band).
void clearRects(cairo_t* cr, std::span<const Rect> rects);

// Fills the rectangles (user space) with the context's source as cairo_fill does, when the source
// is an opaque colour drawn over or as the source, and the rectangles and the clip in force (of
// rectangles) lie on whole pixels of an image: by writing the pixels straight. False otherwise,
// and nothing drawn.
bool fillOpaqueRects(cairo_t* cr, std::span<const Rect> rects);

// The cached layers (content-cast shadows, shapes cut by a change), shared by every host: how
// many bytes they hold, and letting them go (the program does when its windows have been idle a
// while).
size_t cachedLayerBytes();
void releaseCachedLayers();

}  // namespace pelko::ui
