// Inside the view kit: the node interface that views are made of, and the layout pass.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ui/render_tree.h"
#include "platform/ui/view.h"

namespace pelko::ui {

using Env = std::shared_ptr<const EnvironmentValues>;

class TextEditState;
enum class TextLines;

// A guide key of either axis.
struct GuideKey {
    bool horizontal;
    int id;
    static GuideKey of(HorizontalAlignment a) { return {true, a.id}; }
    static GuideKey of(VerticalAlignment a) { return {false, a.id}; }
};

double defaultGuide(GuideKey key, Size size);

class LayoutPass;

// A pass's answers by a key of a few words, in one array (open addressing): a pass asks for
// sizes and guides many times over, and a tree of map nodes would cost an allocation each.
template <size_t Words, class Value>
class PassMemo {
public:
    using Key = std::array<intptr_t, Words>;
    const Value* find(const Key& key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = hashOf(key) & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    // The key must not be there yet.
    const Value& insert(const Key& key, Value value) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        ++count_;
        return place(key, std::move(value));
    }
    void clear() {
        slots_.clear();
        count_ = 0;
    }
    // Empty again, keeping the room.
    void reset() {
        if (count_ == 0) return;
        for (Slot& s : slots_)
            if (s.used) s = Slot{};
        count_ = 0;
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };
    static size_t hashOf(const Key& key) {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (intptr_t w : key) {
            h = (h ^ uint64_t(w)) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        return size_t(h);
    }
    size_t mask() const { return slots_.size() - 1; }
    const Value& place(const Key& key, Value value) {
        size_t i = hashOf(key) & mask();
        while (slots_[i].used) i = (i + 1) & mask();
        slots_[i] = {key, std::move(value), true};
        return slots_[i].value;
    }
    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(16, 2 * slots_.size())));
        for (Slot& s : old)
            if (s.used) place(s.key, std::move(s.value));
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

class ViewNode {
public:
    virtual ~ViewNode() = default;
    virtual Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const = 0;
    // Adds render nodes for this view, laid out in bounds (which is the size it chose for p).
    virtual void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
                       const std::string& identity) const = 0;
    // A guide that differs from the default for this size (text baselines, stacks, explicit guides).
    virtual std::optional<double> explicitGuide(GuideKey, Size, const ProposedSize&, const Env&, LayoutPass&) const {
        return std::nullopt;
    }
    virtual bool isSpacer() const { return false; }
    virtual bool isDivider() const { return false; }
    virtual std::optional<double> spacerMinLength() const { return std::nullopt; }
    virtual double priority() const { return 0; }
};

// What an observed view whose changes are those of one drawn shape's animatable data tells its
// host: that data as the object has it now, and the animation a change of it takes.
struct FollowedShapeData {
    std::function<std::vector<double>()> data;
    std::optional<Animation> animation;
};

// One layout pass: measured sizes and derived environments are cached for its length.
class LayoutPass {
public:
    // What a host knows of the frame being laid out: its time, the pressed button and the
    // previous frame's nodes (for state kept by identity, such as a timeline's start).
    struct Frame {
        Date date = 0;
        double time = 0;
        std::string pressed;
        std::function<const RenderNode*(const std::string&)> previous;
        // Text fields: the one with the keyboard focus, whether the window has the keyboard, the
        // edit state the host keeps for a field, a field asking for the focus as it appears, and
        // what a field calls when its text or selection changed outside the host's own calls.
        std::string focused;
        bool isKeyWindow = true;
        std::function<std::shared_ptr<TextEditState>(const std::string& identity, TextLines lines)> textState;
        std::function<void(const std::string& identity)> requestFocus;
        std::function<void()> textChanged;
        // The state a host keeps for a stateful view (made on first use), and whether it was new.
        std::function<std::shared_ptr<void>(const std::string& key, const std::function<std::shared_ptr<void>()>& make,
                                            const std::function<Signal<>*(const std::shared_ptr<void>&)>& changes)>
            viewState;
        // Asks the host for a new frame (a view changed state that no model announces).
        std::function<void()> redisplay;
        // The host listens to an object's changes for the view of this identity while it is laid
        // out; `follows`, when the changes are one shape's data.
        std::function<void(const std::string& identity, Signal<>* changes,
                           const std::shared_ptr<const FollowedShapeData>& follows)>
            observe;
    };
    const Frame* frame = nullptr;

    // Views whose content changes by itself (a timeline's date, an observed object) note how
    // their parents measured them and where they were placed, so that a later frame can lay
    // them out alone where they stand while those answers stay the same.
    struct Noted {
        struct Measured {
            ProposedSize proposal;
            Env env;
            Size size;
        };
        struct Guided {
            GuideKey key;
            Size size;
            ProposedSize proposal;
            Env env;
            std::optional<double> value;
        };
        std::vector<Measured> sizes;
        std::vector<Guided> guides;
    };
    struct Placed {
        const ViewNode* node;
        std::string identity, given;  // its render node's, and the one its parent gave it
        Rect bounds;
        ProposedSize proposal;
        Env env;
    };
    std::map<const ViewNode*, Noted> noted;
    std::vector<Placed> placed;
    // The view a host lays out alone where it stands: it checks that view's answers against
    // those it kept, so the view notes nothing of itself.
    const ViewNode* standing = nullptr;

    Size measure(const ViewNode& node, const ProposedSize& p, const Env& env);
    double guide(const ViewNode& node, GuideKey key, Size size, const ProposedSize& p, const Env& env);
    Env derived(const void* owner, const Env& parent, const std::function<void(EnvironmentValues&)>& change);
    // A view built from the environment or a size, kept for the pass so measure and place agree.
    const View& built(const void* owner, const Env& env, const Size* size, const std::function<View()>& make);
    // A container's layout for a proposal (its children's sizes and places), worked out once a pass.
    template <class Layout, class Make>
    const Layout& layout(const void* owner, const Env& env, const ProposedSize& p, const Make& make) {
        const auto key = layoutKey(owner, env, p);
        if (const auto* kept = layouts_.find(key)) return *static_cast<const Layout*>(kept->get());
        // Made before it goes in: making it may work out other layouts first.
        std::shared_ptr<const void> made = std::make_shared<const Layout>(make());
        return *static_cast<const Layout*>(layouts_.insert(key, std::move(made)).get());
    }
    // The layouts go once the pass has placed everything (a pass lives on with its views).
    void dropLayouts() { layouts_.clear(); }
    // Empty, as a new pass, keeping the room it made (for a host that lays out pass after pass).
    void reset();
    int measureCalls = 0;         // sizes actually computed (cache misses)
    bool ordersByZIndex = false;  // a view gave its nodes a z-index: siblings are sorted by it

private:
    using Key = std::tuple<const void*, const void*, long, long>;
    PassMemo<4, Size> sizes_;
    PassMemo<2, Env> envs_;
    std::map<Key, View> built_;
    PassMemo<7, double> guides_;
    PassMemo<4, std::shared_ptr<const void>>::Key layoutKey(const void* owner, const Env& env,
                                                            const ProposedSize& p) const;
    PassMemo<4, std::shared_ptr<const void>> layouts_;
};

// A modifier that lays out one child inside itself: subclasses give the child's proposal, their
// own size and where the child goes; guides follow the child.
class Wrapper : public ViewNode {
public:
    explicit Wrapper(View child) : child_(std::move(child)) {}
    virtual ProposedSize childProposal(const ProposedSize& p) const { return p; }
    virtual Size ownSize(const ProposedSize&, Size child) const { return child; }
    virtual Point childOrigin(Size own, Size child, const ProposedSize&, const Env&, LayoutPass&,
                              const ProposedSize&) const {
        (void)own, (void)child;
        return {};
    }
    virtual Env childEnv(const Env& env, LayoutPass&) const { return env; }

    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        ProposedSize cp = childProposal(p);
        return ownSize(p, pass.measure(*child_.node(), cp, childEnv(env, pass)));
    }
    std::optional<double> explicitGuide(GuideKey key, Size own, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        Env ce = childEnv(env, pass);
        ProposedSize cp = childProposal(p);
        Size cs = pass.measure(*child_.node(), cp, ce);
        // Only guides the child sets itself pass through (moved by the child's place); the
        // defaults are worked out on this view's own size.
        auto g = child_.node()->explicitGuide(key, cs, cp, ce, pass);
        if (!g) return std::nullopt;
        Point o = childOrigin(own, cs, p, ce, pass, cp);
        return *g + (key.horizontal ? o.x : o.y);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        Env ce = childEnv(env, pass);
        ProposedSize cp = childProposal(p);
        Size cs = pass.measure(*child_.node(), cp, ce);
        Point o = childOrigin(bounds.size, cs, p, ce, pass, cp);
        placeChild(Rect{bounds.minX() + o.x, bounds.minY() + o.y, cs.width, cs.height}, cp, ce, pass, parent, identity);
    }
    virtual void placeChild(const Rect& r, const ProposedSize& cp, const Env& env, LayoutPass& pass, RenderNode& parent,
                            const std::string& identity) const {
        child_.node()->place(r, cp, env, pass, parent, identity);
    }
    double priority() const override { return child_.node()->priority(); }
    bool isSpacer() const override { return child_.node()->isSpacer(); }
    std::optional<double> spacerMinLength() const override { return child_.node()->spacerMinLength(); }

protected:
    // Where a child of size cs sits in own when aligned by `alignment`.
    Point aligned(Alignment alignment, Size own, Size cs, const ProposedSize& cp, const Env& env,
                  LayoutPass& pass) const {
        GuideKey hk = GuideKey::of(alignment.horizontal), vk = GuideKey::of(alignment.vertical);
        return {defaultGuide(hk, own) - pass.guide(*child_.node(), hk, cs, cp, env),
                defaultGuide(vk, own) - pass.guide(*child_.node(), vk, cs, cp, env)};
    }
    View child_;
};

// Lays a view out in a rectangle and returns its render tree.
std::unique_ptr<RenderNode> layoutView(const View& view, Size size, const Env& env, LayoutPass& pass);

}  // namespace pelko::ui
