#include "platform/ui/render_tree.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelko::ui {

namespace {
constexpr size_t kRecycledNodes = 64;
thread_local std::vector<std::unique_ptr<RenderNode>> recycled;

std::unique_ptr<RenderNode> newNode() {
    if (recycled.empty()) return std::make_unique<RenderNode>();
    std::unique_ptr<RenderNode> node = std::move(recycled.back());
    recycled.pop_back();
    return node;
}

// A node as a new one (every attribute as made, a serial of its own), but for the room of its
// identity and lists.
void emptyNode(RenderNode& n) {
    std::string identity = std::move(n.identity);
    std::vector<double> targetShape = std::move(n.target.shapeData), targetPaint = std::move(n.target.paint);
    std::vector<double> shownShape = std::move(n.presented.shapeData), shownPaint = std::move(n.presented.paint);
    std::vector<std::unique_ptr<RenderNode>> children = std::move(n.children);
    std::vector<AttributeTrack> tracks = std::move(n.tracks);
    n = RenderNode();
    auto keep = [](auto& room, auto& into) {
        room.clear();
        into = std::move(room);
    };
    keep(identity, n.identity);
    keep(targetShape, n.target.shapeData);
    keep(targetPaint, n.target.paint);
    keep(shownShape, n.presented.shapeData);
    keep(shownPaint, n.presented.paint);
    keep(children, n.children);
    keep(tracks, n.tracks);
}
}  // namespace

RenderNode& RenderNode::addChild(std::string id, const Rect& frame) {
    auto node = newNode();
    node->identity = std::move(id);
    node->target.frame = frame;
    children.push_back(std::move(node));
    return *children.back();
}

RenderNode& RenderNode::addChild(const std::string& base, std::string_view tag, const Rect& frame) {
    auto node = newNode();
    node->identity.assign(base).append(tag);
    node->target.frame = frame;
    children.push_back(std::move(node));
    return *children.back();
}

void recycleRenderNodes(std::unique_ptr<RenderNode> tree) {
    if (!tree) return;
    for (auto& c : tree->children) recycleRenderNodes(std::move(c));
    tree->children.clear();
    recycleRenderNodes(std::move(tree->mask));
    if (recycled.size() >= kRecycledNodes) return;
    emptyNode(*tree);
    recycled.push_back(std::move(tree));
}

size_t recycledRenderNodes() {
    return recycled.size();
}

void releaseRecycledRenderNodes() {
    std::vector<std::unique_ptr<RenderNode>>().swap(recycled);
}

const RenderNode* RenderNode::find(const std::string& id) const {
    if (identity == id) return this;
    for (const auto& c : children)
        if (const RenderNode* f = c->find(id)) return f;
    return nullptr;
}

uint64_t RenderNode::identityHash() const {
    // Made once: a node's identity is set as it is made and stays.
    if (!identityHash_) identityHash_ = uint64_t(std::hash<std::string>{}(identity)) | 1;
    return identityHash_;
}

size_t RenderNode::count() const {
    size_t n = 1;
    for (const auto& c : children) n += c->count();
    return n;
}

namespace {

using Channel = AttributeTrack::Channel;
constexpr Channel kChannels[] = {Channel::frame,    Channel::opacity, Channel::offset, Channel::scale,
                                 Channel::rotation, Channel::shape,   Channel::paint};

std::vector<double> valuesOf(const AnimatableValues& v, Channel c) {
    switch (c) {
    case Channel::frame: return {v.frame.minX(), v.frame.minY(), v.frame.width(), v.frame.height()};
    case Channel::opacity: return {v.opacity};
    case Channel::offset: return {v.offset.x, v.offset.y};
    case Channel::scale: return {v.scale.width, v.scale.height};
    case Channel::rotation: return {v.rotation};
    case Channel::shape: return v.shapeData;
    case Channel::paint: return v.paint;
    }
    return {};
}

// A channel's values without copying them (every node's channels are compared each frame).
struct ChannelValues {
    double own[4];
    const double* shared;  // the node's own vector, or none for the values held here
    size_t size;
    const double* data() const { return shared ? shared : own; }
};
ChannelValues channelOf(const AnimatableValues& v, Channel c) {
    switch (c) {
        case Channel::frame:
            return {{v.frame.minX(), v.frame.minY(), v.frame.width(), v.frame.height()}, nullptr, 4};
        case Channel::opacity:
            return {{v.opacity}, nullptr, 1};
        case Channel::offset:
            return {{v.offset.x, v.offset.y}, nullptr, 2};
        case Channel::scale:
            return {{v.scale.width, v.scale.height}, nullptr, 2};
        case Channel::rotation:
            return {{v.rotation}, nullptr, 1};
        case Channel::shape:
            return {{}, v.shapeData.data(), v.shapeData.size()};
        case Channel::paint:
            return {{}, v.paint.data(), v.paint.size()};
    }
    return {{}, nullptr, 0};
}
bool sameChannel(const AnimatableValues& a, const AnimatableValues& b, Channel c) {
    const ChannelValues x = channelOf(a, c), y = channelOf(b, c);
    return x.size == y.size && std::equal(x.data(), x.data() + x.size, y.data());
}

void setValues(AnimatableValues& v, Channel c, const std::vector<double>& d) {
    switch (c) {
    case Channel::frame: v.frame = {d[0], d[1], std::max(0.0, d[2]), std::max(0.0, d[3])}; break;
    case Channel::opacity: v.opacity = std::clamp(d[0], 0.0, 1.0); break;
    case Channel::offset: v.offset = {d[0], d[1]}; break;
    case Channel::scale: v.scale = {d[0], d[1]}; break;
    case Channel::rotation: v.rotation = d[0]; break;
    case Channel::shape: v.shapeData = d; break;
    case Channel::paint:
        v.paint = d;
        for (double& x : v.paint) x = std::clamp(x, 0.0, 1.0);
        break;
    }
}

// The value and velocity of a track at the time; false once it has run its course.
bool sample(const AttributeTrack& t, double time, std::vector<double>& value, std::vector<double>& velocity) {
    const double elapsed = time - t.start;
    const size_t n = t.to.size();
    value.assign(n, 0);
    velocity.assign(n, 0);
    if (t.animation.kind() == Animation::Kind::timing) {
        if (t.animation.isFinished(elapsed, {}, {})) {
            value = t.to;
            return false;
        }
        double f = t.animation.fraction(elapsed), h = 1e-3;
        double df = (t.animation.fraction(elapsed + h) - f) / h;
        for (size_t i = 0; i < n; ++i) {
            value[i] = t.from[i] + (t.to[i] - t.from[i]) * f;
            velocity[i] = (t.to[i] - t.from[i]) * df;
        }
        return true;
    }
    if (t.animation.isFinished(elapsed, t.from, t.velocity)) {
        value = t.to;
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        double x, v;
        t.animation.springState(elapsed, t.from[i], t.velocity[i], x, v);
        value[i] = t.to[i] + x;
        velocity[i] = v;
    }
    return true;
}

const AttributeTrack* trackOf(const RenderNode& n, Channel c) {
    for (const auto& t : n.tracks)
        if (t.channel == c) return &t;
    return nullptr;
}
AttributeTrack* trackOf(RenderNode& n, Channel c) {
    return const_cast<AttributeTrack*>(trackOf(std::as_const(n), c));
}

thread_local uint64_t started = 0;

// `room`: a track that goes, whose lists the new one takes over.
void startTrack(RenderNode& node, Channel c, const Animation& a, double time, const std::vector<double>& from,
                const std::vector<double>& velocity, AttributeTrack&& room = {}) {
    AttributeTrack t = std::move(room);
    t.channel = c;
    t.animation = a;
    t.start = time;
    const ChannelValues to = channelOf(node.target, c);
    t.to.assign(to.data(), to.data() + to.size);
    if (a.kind() == Animation::Kind::spring) {
        t.from.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i) t.from[i] = from[i] - t.to[i];
        t.velocity.assign(velocity.begin(), velocity.end());
        t.velocity.resize(from.size(), 0);
    } else {
        t.from.assign(from.begin(), from.end());
        t.velocity.clear();
    }
    std::erase_if(node.tracks, [c](const AttributeTrack& x) { return x.channel == c; });
    node.tracks.push_back(std::move(t));
    ++started;
}

// A channel whose target changed from `was`: with an animation it moves from what `running` (the
// track it had, if any) shows at the time, a spring keeping its velocity; without one, or to
// values of another length, it jumps. `takeRoom`: the running track goes, and the new one takes
// over its lists.
void retargetChannel(RenderNode& node, Channel c, const ChannelValues& was, AttributeTrack* running, bool takeRoom,
                     const std::optional<Animation>& anim, double time) {
    // A sample's room, kept from frame to frame.
    static thread_local std::vector<double> value, velocity;
    if (!anim || was.size != channelOf(node.target, c).size) {
        std::erase_if(node.tracks, [c](const AttributeTrack& x) { return x.channel == c; });
        return;
    }
    if (running)
        sample(*running, time, value, velocity);
    else
        value.assign(was.data(), was.data() + was.size), velocity.assign(was.size, 0);
    AttributeTrack room;
    if (running && takeRoom) room = std::move(*running);
    startTrack(node, c, *anim, time, value, velocity, std::move(room));
}

// The look of a transition applied to a node's own values.
AnimatableValues applyLook(const Transition::Look& look, AnimatableValues v, RenderNode& node) {
    v.opacity *= look.opacity;
    if (look.scale != 1) {
        if (v.scale.width == 1 && v.scale.height == 1 && v.rotation == 0) node.anchor = look.anchor;
        v.scale = {v.scale.width * look.scale, v.scale.height * look.scale};
    }
    v.offset.x += look.offsetX, v.offset.y += look.offsetY;
    if (look.moveEdge) {
        switch (*look.moveEdge) {
        case TransitionEdge::top: v.offset.y -= v.frame.height(); break;
        case TransitionEdge::bottom: v.offset.y += v.frame.height(); break;
        case TransitionEdge::leading: v.offset.x -= v.frame.width(); break;
        case TransitionEdge::trailing: v.offset.x += v.frame.width(); break;
        }
    }
    return v;
}

// The transition that applies to a node coming or going: its own, its parent's (a
// `.transition` above an `.id`), or one on a chain of single children below it.
std::optional<Transition> transitionFor(const RenderNode& node, const RenderNode* parent) {
    if (node.transition) return node.transition;
    if (parent && parent->transition) return parent->transition;
    const RenderNode* n = &node;
    while (n->children.size() == 1 && !n->content) {
        n = n->children.front().get();
        if (n->transition) return n->transition;
    }
    return std::nullopt;
}

// The animation a transition's side runs with: its own when it has one, else the change's.
std::optional<Animation> transitionAnimation(const std::optional<Transition>& t, bool inserting,
                                             const std::optional<Animation>& change) {
    if (t && t->ownAnimation(inserting)) return *t->ownAnimation(inserting);
    return change;
}

void collectLifecycle(const RenderNode& node, bool appear, std::vector<std::function<void()>>* out) {
    if (!out) return;
    const auto& f = appear ? node.onAppear : node.onDisappear;
    if (f) out->push_back(f);
    for (const auto& c : node.children) collectLifecycle(*c, appear, out);
}

const Transition::Look kFade{0, 1, UnitPoint::center(), 0, 0, std::nullopt};

struct Reconciler {
    const ReconcileContext& ctx;
    RenderNode* oldRoot;          // the previous frame's tree (or subtree), if any
    const RenderNode* freshRoot;  // the new one
    // By identity, viewed in the nodes themselves: the previous frame's that go are kept in
    // `dropped` until the end, so that no key outlives its node. Most nodes keep their place
    // among their siblings, and are matched there: the tables are made only when one does not.
    std::unordered_map<std::string_view, RenderNode*> old;
    std::unordered_map<std::string_view, const RenderNode*> fresh;
    bool oldIndexed = false, freshIndexed = false;
    std::vector<std::unique_ptr<RenderNode>> dropped;

    Reconciler(const ReconcileContext& c, RenderNode* previous, const RenderNode* next)
        : ctx(c), oldRoot(previous), freshRoot(next) {}

    static void index(RenderNode& node, std::unordered_map<std::string_view, RenderNode*>& out) {
        out.emplace(node.identity, &node);
        for (auto& c : node.children)
            if (c) index(*c, out);
    }
    template <typename Map>
    static void indexFresh(const RenderNode& node, Map& out) {
        out.emplace(node.identity, &node);
        for (const auto& c : node.children) indexFresh(*c, out);
    }
    // The new layout's nodes only: those leaving, already taken into it, are not of it.
    static void indexLaidOut(const RenderNode& node, std::unordered_map<std::string_view, const RenderNode*>& out) {
        out.emplace(node.identity, &node);
        for (const auto& c : node.children)
            if (!c->removing) indexLaidOut(*c, out);
    }

    // The previous frame's node of the node's identity: the one in its place, else any.
    RenderNode* previousOf(const RenderNode& node, RenderNode* inPlace) {
        if (inPlace && inPlace->identity == node.identity) return inPlace;
        if (!oldIndexed) {
            if (oldRoot) index(*oldRoot, old);
            oldIndexed = true;
        }
        auto it = old.find(node.identity);
        return it == old.end() ? nullptr : it->second;
    }
    bool laidOut(const std::string& identity) {
        if (!freshIndexed) {
            indexLaidOut(*freshRoot, fresh);
            freshIndexed = true;
        }
        return fresh.count(identity) > 0;
    }

    // `takeTracks`: the previous node goes with its tree, and no other node is matched with it
    // (its place was the node's): a track that runs on goes over as it is, uncopied.
    void retarget(RenderNode& node, RenderNode& prev, const std::optional<Animation>& anim, bool takeTracks) {
        for (Channel c : kChannels) {
            AttributeTrack* running = trackOf(prev, c);
            if (sameChannel(prev.target, node.target, c)) {
                if (running && takeTracks)
                    node.tracks.push_back(std::move(*running));
                else if (running)
                    node.tracks.push_back(*running);
                continue;
            }
            retargetChannel(node, c, channelOf(prev.target, c), running, takeTracks, anim, ctx.time);
        }
    }

    void insert(RenderNode& node, const RenderNode* parent, const std::optional<Animation>& anim) {
        auto t = transitionFor(node, parent);
        auto a = transitionAnimation(t, true, anim);
        if (!a) return;
        const Transition::Look& look = t ? t->insertion() : kFade;
        if (look.identity()) return;
        AnimatableValues start = applyLook(look, node.target, node);
        for (Channel c : {Channel::opacity, Channel::offset, Channel::scale})
            if (!sameChannel(start, node.target, c)) startTrack(node, c, *a, ctx.time, valuesOf(start, c), {});
    }

    // Takes over a child of the previous frame that the new layout no longer has.
    std::unique_ptr<RenderNode> remove(std::unique_ptr<RenderNode> gone, const RenderNode& oldParent,
                                       const std::optional<Animation>& anim) {
        if (gone->removing) return gone;  // already leaving: it keeps its course
        collectLifecycle(*gone, false, ctx.lifecycle);
        auto t = transitionFor(*gone, &oldParent);
        auto a = transitionAnimation(t, false, anim);
        const Transition::Look& look = t ? t->removal() : kFade;
        if (!a || look.identity()) {
            dropped.push_back(std::move(gone));
            return nullptr;
        }
        // It leaves from what is on screen now.
        std::vector<double> value, velocity;
        AnimatableValues current = gone->target;
        for (const auto& tr : gone->tracks) {
            sample(tr, ctx.time, value, velocity);
            setValues(current, tr.channel, value);
        }
        auto previousTracks = gone->tracks;
        AnimatableValues end = applyLook(look, gone->target, *gone);
        gone->removing = true;
        gone->target = end;
        for (Channel c : {Channel::opacity, Channel::offset, Channel::scale}) {
            std::vector<double> from = valuesOf(current, c);
            velocity.assign(from.size(), 0);
            for (const auto& tr : previousTracks)
                if (tr.channel == c) sample(tr, ctx.time, value, velocity);
            if (valuesOf(end, c) != from) startTrack(*gone, c, *a, ctx.time, from, velocity);
        }
        return gone;
    }

    void carry(RenderNode& node, const RenderNode* parent, std::optional<Animation> anim, bool parentNew,
               RenderNode* inPlace) {
        RenderNode* prev = previousOf(node, inPlace);
        node.isNew = !prev;
        if (prev && node.animationBinding && prev->animationBinding &&
            !(prev->animationBinding->value == node.animationBinding->value))
            anim = node.animationBinding->animation;
        if (prev) {
            // A transition's anchor stays with a node that has no scale or rotation of its own.
            if (node.target.scale == Size{1, 1} && node.target.rotation == 0) node.anchor = prev->anchor;
            retarget(node, *prev, anim, prev == inPlace);
            if (prev->timelineStart && !node.timelineStart) node.timelineStart = prev->timelineStart;
            if (node.pulse && prev->pulse) node.effectStart = prev->effectStart;
        } else {
            if (!parentNew) {
                insert(node, parent, anim);
                collectLifecycle(node, true, ctx.lifecycle);
            }
        }
        if (node.pulse && !(prev && prev->pulse)) node.effectStart = ctx.time;
        const size_t laidOutChildren = node.children.size();
        for (size_t i = 0; i < laidOutChildren; ++i)
            carry(*node.children[i], &node, anim, node.isNew,
                  prev && i < prev->children.size() ? prev->children[i].get() : nullptr);
        if (node.mask) carry(*node.mask, &node, anim, node.isNew, nullptr);
        if (!prev) return;
        // The same children in the same places: none is gone.
        bool same = prev->children.size() == laidOutChildren;
        for (size_t i = 0; same && i < laidOutChildren; ++i)
            same = prev->children[i] && prev->children[i]->identity == node.children[i]->identity;
        if (same) return;
        // Children of the previous frame that are gone: kept while they leave.
        for (size_t i = 0; i < prev->children.size(); ++i) {
            auto& child = prev->children[i];
            if (!child || laidOut(child->identity)) continue;
            const RenderNode& oldParent = *prev;
            auto kept = remove(std::move(child), oldParent, anim);
            if (!kept) continue;
            size_t at = std::min(i, node.children.size());
            node.children.insert(node.children.begin() + long(at), std::move(kept));
        }
    }
};

// `value` and `velocity` are room for a track's sample, kept through the walk.
void sampleTree(RenderNode& node, double time, std::vector<double>& value, std::vector<double>& velocity) {
    node.presented = node.target;
    std::erase_if(node.tracks, [&](const AttributeTrack& t) {
        bool running = sample(t, time, value, velocity);
        if (channelOf(node.presented, t.channel).size == value.size()) setValues(node.presented, t.channel, value);
        return !running;
    });
    if (node.pulse) {
        double phase = std::fmod(std::max(0.0, time - node.effectStart), node.pulse->period) / node.pulse->period;
        node.presented.opacity *= 1 - 0.65 * (0.5 - 0.5 * std::cos(2 * M_PI * phase));
    }
    for (auto& c : node.children) sampleTree(*c, time, value, velocity);
    std::erase_if(node.children, [](const std::unique_ptr<RenderNode>& c) { return c->removing && c->tracks.empty(); });
    if (node.mask) sampleTree(*node.mask, time, value, velocity);
}

bool moving(const RenderNode& node) {
    if (!node.tracks.empty() || node.pulse || node.removing) return true;
    if (node.deadline && *node.deadline == 0) return true;
    for (const auto& c : node.children)
        if (moving(*c)) return true;
    return node.mask && moving(*node.mask);
}

void earliest(const RenderNode& node, std::optional<double>& out) {
    if (node.deadline && *node.deadline > 0 && (!out || *node.deadline < *out)) out = node.deadline;
    for (const auto& c : node.children) earliest(*c, out);
}

// ---- Pixel effects ------------------------------------------------------------------------------

// One box-blur pass of radius r along rows (horizontal) or columns, on premultiplied ARGB32.
// Channels from `first` to 3 (3 alone: only the alpha, for shadows).
void boxPass(unsigned char* data, int w, int h, int stride, int r, bool horizontal, int first) {
    if (r <= 0) return;
    const int len = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<unsigned> line(size_t(len) * 4);
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> unsigned char* {
            return horizontal ? data + size_t(l) * stride + size_t(i) * 4 : data + size_t(i) * stride + size_t(l) * 4;
        };
        for (int i = 0; i < len; ++i)
            for (int c = first; c < 4; ++c) line[size_t(i) * 4 + c] = px(i)[c];
        unsigned sum[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < len)
                for (int c = first; c < 4; ++c) sum[c] += line[size_t(i) * 4 + c];
        for (int i = 0; i < len; ++i) {
            for (int c = first; c < 4; ++c) px(i)[c] = (unsigned char)((sum[c] + window / 2) / window);
            int out = i - r, in = i + r + 1;
            for (int c = first; c < 4; ++c) {
                if (out >= 0) sum[c] -= line[size_t(out) * 4 + c];
                if (in < len) sum[c] += line[size_t(in) * 4 + c];
            }
        }
    }
}

// Three box passes each way approximate a Gaussian of deviation sigma (pixels).
void gaussianBlur(cairo_surface_t* s, double sigma, bool alphaOnly = false) {
    if (sigma <= 0.3) return;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s),
        stride = cairo_image_surface_get_stride(s);
    int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int i = 0; i < 3; ++i) {
        boxPass(data, w, h, stride, r, true, alphaOnly ? 3 : 0);
        boxPass(data, w, h, stride, r, false, alphaOnly ? 3 : 0);
    }
    cairo_surface_mark_dirty(s);
}

// Three box passes each way on an A8 surface, rows then columns; the column passes walk the
// rows in order with one running sum per column, so they stay in the cache.
void gaussianBlurA8(cairo_surface_t* s, double sigma) {
    if (sigma <= 0.3) return;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s),
              stride = cairo_image_surface_get_stride(s);
    const int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (r <= 0) return;
    const unsigned window = unsigned(2 * r + 1);
    // Division by the window as a multiplication: exact for every sum a window can hold.
    const uint64_t reciprocal = ((uint64_t(1) << 32) + window - 1) / window;
    auto average = [&](unsigned sum) { return (unsigned char)((uint64_t(sum + window / 2) * reciprocal) >> 32); };
    std::vector<unsigned char> line(static_cast<size_t>(std::max(w, h)));
    std::vector<unsigned> sums(static_cast<size_t>(w));
    std::vector<unsigned char> copy(static_cast<size_t>(stride) * static_cast<size_t>(h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = data + size_t(y) * stride;
            std::copy(row, row + w, line.begin());
            unsigned sum = 0;
            for (int i = 0; i <= r && i < w; ++i) sum += line[size_t(i)];
            for (int x = 0; x < w; ++x) {
                row[x] = average(sum);
                if (x - r >= 0) sum -= line[size_t(x - r)];
                if (x + r + 1 < w) sum += line[size_t(x + r + 1)];
            }
        }
        std::copy(data, data + copy.size(), copy.begin());
        std::fill(sums.begin(), sums.end(), 0u);
        for (int i = 0; i <= r && i < h; ++i)
            for (int x = 0; x < w; ++x) sums[size_t(x)] += copy[size_t(i) * stride + size_t(x)];
        for (int y = 0; y < h; ++y) {
            unsigned char* row = data + size_t(y) * stride;
            for (int x = 0; x < w; ++x) row[x] = average(sums[size_t(x)]);
            if (y - r >= 0)
                for (int x = 0; x < w; ++x) sums[size_t(x)] -= copy[size_t(y - r) * stride + size_t(x)];
            if (y + r + 1 < h)
                for (int x = 0; x < w; ++x) sums[size_t(x)] += copy[size_t(y + r + 1) * stride + size_t(x)];
        }
    }
    cairo_surface_mark_dirty(s);
}

void saturate(cairo_surface_t* s, double amount) {
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s),
        stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = data + size_t(y) * stride + size_t(x) * 4;
            double b = p[0], g = p[1], r = p[2], a = p[3];
            double lum = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            auto mix = [&](double c) { return (unsigned char)std::clamp(std::lround(lum + (c - lum) * amount), 0L, long(a)); };
            p[0] = mix(b), p[1] = mix(g), p[2] = mix(r);
        }
    }
    cairo_surface_mark_dirty(s);
}

cairo_operator_t operatorOf(BlendMode m) {
    switch (m) {
    case BlendMode::normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::plusLighter: return CAIRO_OPERATOR_ADD;
    case BlendMode::plusDarker: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    }
    return CAIRO_OPERATOR_OVER;
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

Rect contentBounds(const RenderNode& node);

// Where a child draws, in its parent's space, from where its content and children draw: its
// content moved by its own transforms, widened by its blur and shadow, cut by its clip.
Rect visualBoundsOf(const RenderNode& node, Rect r) {
    const AnimatableValues& v = node.presented;
    if (node.clip) {
        double x0 = std::max(r.minX(), v.frame.minX()), y0 = std::max(r.minY(), v.frame.minY());
        r = {x0, y0, std::max(0.0, std::min(r.maxX(), v.frame.maxX()) - x0), std::max(0.0, std::min(r.maxY(), v.frame.maxY()) - y0)};
    }
    double spread = 3 * std::max(node.blur, node.shadow ? node.shadow->radius : 0.0);
    if (node.shadow) {
        Rect moved{r.minX() + node.shadow->offset.x, r.minY() + node.shadow->offset.y, r.width(), r.height()};
        r = unite(r, moved);
    }
    r = {r.minX() - spread, r.minY() - spread, r.width() + 2 * spread, r.height() + 2 * spread};
    if (v.scale.width != 1 || v.scale.height != 1 || v.rotation != 0) {
        Point a = node.anchor.in(v.frame);
        double t = v.rotation * M_PI / 180, c = std::cos(t), s = std::sin(t);
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (Point p : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()}, Point{r.maxX(), r.maxY()}}) {
            double dx = (p.x - a.x) * v.scale.width, dy = (p.y - a.y) * v.scale.height;
            double x = a.x + c * dx - s * dy, y = a.y + s * dx + c * dy;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        r = {x0, y0, x1 - x0, y1 - y0};
    }
    return {r.minX() + v.offset.x, r.minY() + v.offset.y, r.width(), r.height()};
}

Rect visualBounds(const RenderNode& node) {
    return visualBoundsOf(node, contentBounds(node));
}

Rect contentBounds(const RenderNode& node) {
    Rect r = node.content ? node.presented.frame : Rect{};
    for (const auto& c : node.children) r = unite(r, visualBounds(*c));
    return r;
}

// Notes every node's bounds for the drawing that follows, in one walk from the leaves up (the
// drawing asks each node for them, and working them out there would walk each subtree again).
Rect noteDrawnBounds(const RenderNode& node) {
    Rect r = node.content ? node.presented.frame : Rect{};
    for (const auto& c : node.children) r = unite(r, noteDrawnBounds(*c));
    if (node.mask) noteDrawnBounds(*node.mask);
    node.drawn.content = r;
    node.drawn.visual = visualBoundsOf(node, r);
    return node.drawn.visual;
}

void drawNode(const DrawContext& dc, const RenderNode& node);

void drawSubtree(const DrawContext& dc, const RenderNode& node) {
    if (node.content) {
        cairo_save(dc.cr);
        node.content(dc, node);
        cairo_restore(dc.cr);
    }
    for (const auto& c : node.children) drawNode(dc, *c);
}

}  // namespace

void reconcile(RenderNode& next, std::unique_ptr<RenderNode> previous, const ReconcileContext& ctx) {
    {
        Reconciler r{ctx, previous.get(), &next};
        r.carry(next, nullptr, ctx.transaction, false, previous.get());
    }
    next.isNew = !previous;
    recycleRenderNodes(std::move(previous));
    advance(next, ctx.time);
}

void reconcileInPlace(RenderNode& parent, size_t index, std::unique_ptr<RenderNode> next, const ReconcileContext& ctx) {
    std::unique_ptr<RenderNode> previous = std::move(parent.children[index]);
    {
        Reconciler r{ctx, previous.get(), next.get()};
        r.carry(*next, &parent, ctx.transaction, parent.isNew, previous.get());
    }
    parent.children[index] = std::move(next);
    recycleRenderNodes(std::move(previous));
}

void retargetShapeData(RenderNode& node, const std::vector<double>& data, const std::optional<Animation>& animation,
                       double time) {
    if (node.target.shapeData == data) return;
    // What it moves from is the old target's, kept aside while the target takes the new data.
    static thread_local std::vector<double> was;
    was.swap(node.target.shapeData);
    node.target.shapeData.assign(data.begin(), data.end());
    retargetChannel(node, Channel::shape, {{}, was.data(), was.size()}, trackOf(node, Channel::shape), true, animation,
                    time);
}

void reconcile(RenderNode& next, const RenderNode* previous) {
    // Only read: without animation nothing is taken over from it.
    std::map<std::string, const RenderNode*> old;
    if (previous) Reconciler::indexFresh(*previous, old);
    std::function<void(RenderNode&)> walk = [&](RenderNode& n) {
        n.isNew = !old.count(n.identity);
        n.presented = n.target;
        for (auto& c : n.children) walk(*c);
        if (n.mask) walk(*n.mask);
    };
    walk(next);
}

uint64_t startedAnimations() {
    return started;
}

void advance(RenderNode& root, double time) {
    // A sample's room, kept from frame to frame (a frame while something moves would make it anew).
    static thread_local std::vector<double> value, velocity;
    sampleTree(root, time, value, velocity);
}

std::optional<double> nextDeadline(const RenderNode& root, double time) {
    if (moving(root)) return time;
    std::optional<double> out;
    earliest(root, out);
    return out;
}

namespace {

// ---- Hashes ---------------------------------------------------------------------------------

using Hasher = DrawHash;

// ---- Device geometry ------------------------------------------------------------------------

cairo_matrix_t matrixOf(const std::array<double, 6>& m) {
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

Rect boundsUnder(const cairo_matrix_t& m, const Rect& r) {
    if (r.isEmpty()) return {};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point p :
         {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()}, Point{r.maxX(), r.maxY()}}) {
        double x = p.x, y = p.y;
        cairo_matrix_transform_point(&m, &x, &y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect intersect(const Rect& a, const Rect& b) {
    double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

Rect grown(const Rect& r, double by) {
    return {r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by};
}

// Drawing may reach a little past a frame (a centred stroke, a glyph's overhang).
constexpr double kInkMargin = 4;

// The node's own transform (offset, then scale and rotation about its anchor), as drawn.
void applyTransform(cairo_matrix_t& m, const RenderNode& node) {
    const AnimatableValues& v = node.presented;
    cairo_matrix_t t;
    cairo_matrix_init_translate(&t, v.offset.x, v.offset.y);
    if (v.scale.width != 1 || v.scale.height != 1 || v.rotation != 0) {
        Point a = node.anchor.in(v.frame);
        cairo_matrix_translate(&t, a.x, a.y);
        if (v.rotation != 0) cairo_matrix_rotate(&t, v.rotation * M_PI / 180);
        cairo_matrix_scale(&t, v.scale.width, v.scale.height);
        cairo_matrix_translate(&t, -a.x, -a.y);
    }
    cairo_matrix_multiply(&m, &t, &m);
}

// Whether what a node draws (bounds in its parent's space) can touch the damaged rectangles.
bool touchesDamage(const DrawContext& dc, const Rect& bounds) {
    if (!dc.damage) return true;
    cairo_matrix_t ctm, root = matrixOf(dc.rootMatrix);
    cairo_get_matrix(dc.cr, &ctm);
    if (cairo_matrix_invert(&root) != CAIRO_STATUS_SUCCESS) return true;
    cairo_matrix_t toRoot;
    cairo_matrix_multiply(&toRoot, &ctm, &root);
    Rect r = boundsUnder(toRoot, grown(bounds, kInkMargin));
    for (const Rect& d : *dc.damage)
        if (overlaps(r, d)) return true;
    return false;
}

// Limits what follows to the damaged rectangles (the caller saves and restores the state).
void clipToDamage(const DrawContext& dc) {
    if (!dc.damage) return;
    cairo_t* cr = dc.cr;
    cairo_matrix_t ctm, root = matrixOf(dc.rootMatrix);
    cairo_get_matrix(cr, &ctm);
    cairo_set_matrix(cr, &root);
    cairo_new_path(cr);
    for (const Rect& d : *dc.damage) cairo_rectangle(cr, d.minX(), d.minY(), d.width(), d.height());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    cairo_set_matrix(cr, &ctm);
}

// ---- Shadows ---------------------------------------------------------------------------------

// A shadow is soft: blurred at a quarter of the size and scaled back up it looks the same and
// costs a fraction (a large panel's shadow otherwise dominates its frame).
constexpr int kShadowShrink = 4;

// A shrunk alpha mask blurred and tinted with the shadow's colour (the mask is used up).
cairo_surface_t* tintedBlur(cairo_surface_t* small, const RenderNode::Shadow& shadow, double deviceScale) {
    // Shadow radii are in points; the platform's radius is about two deviations.
    gaussianBlurA8(small, shadow.radius / 2 * deviceScale / kShadowShrink);
    // The blurred alpha tinted at the small size, later painted scaled up with a bilinear
    // filter: one pass over the large area instead of an upscale and a mask.
    const RGBA& c = shadow.color;
    cairo_surface_t* tinted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(small),
                                                         cairo_image_surface_get_height(small));
    cairo_t* tint = cairo_create(tinted);
    cairo_set_source_rgba(tint, c.r, c.g, c.b, c.a);
    cairo_mask_surface(tint, small, 0, 0);
    cairo_destroy(tint);
    return tinted;
}

// The blurred alpha of `alpha` (ARGB32 or A8 pixels) tinted at a quarter of its size.
cairo_surface_t* softShadow(cairo_surface_t* alpha, const RenderNode::Shadow& shadow, double deviceScale) {
    const int f = kShadowShrink;
    const int w = cairo_image_surface_get_width(alpha), h = cairo_image_surface_get_height(alpha);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_A8, (w + f - 1) / f, (h + f - 1) / f);
    cairo_t* small = cairo_create(copy);
    cairo_scale(small, 1.0 / f, 1.0 / f);
    cairo_set_source_surface(small, alpha, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(small), CAIRO_FILTER_BILINEAR);
    cairo_paint(small);
    cairo_destroy(small);
    cairo_surface_t* tinted = tintedBlur(copy, shadow, deviceScale);
    cairo_surface_destroy(copy);
    return tinted;
}

// A rectangle (user space, whole target pixels) that the path surely covers: its bounds inset
// until the corners and the middles of the sides lie inside, and a pixel more for the edge's
// smoothing. Empty when there is none.
Rect coveredInterior(cairo_t* cr, const Path& path, const Rect& b, double k, double tx, double ty) {
    cairo_t* probe = cairo_create(cairo_get_target(cr));
    path.appendTo(probe);
    cairo_set_fill_rule(probe, CAIRO_FILL_RULE_WINDING);
    Rect out;
    for (double d = 2; 2 * d < std::min(b.width(), b.height()); d *= 1.5) {
        Rect r = grown(b, -d);
        bool inside = true;
        for (Point p : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()},
                        Point{r.maxX(), r.maxY()}, Point{r.midX(), r.minY()}, Point{r.midX(), r.maxY()},
                        Point{r.minX(), r.midY()}, Point{r.maxX(), r.midY()}})
            inside = inside && cairo_in_fill(probe, p.x, p.y);
        if (!inside) continue;
        // Inward to whole pixels, and one more.
        const double x0 = (std::ceil(r.minX() * k + tx) + 1 - tx) / k, y0 = (std::ceil(r.minY() * k + ty) + 1 - ty) / k;
        const double x1 = (std::floor(r.maxX() * k + tx) - 1 - tx) / k,
                     y1 = (std::floor(r.maxY() * k + ty) - 1 - ty) / k;
        if (x1 > x0 && y1 > y0) out = {x0, y0, x1 - x0, y1 - y0};
        break;
    }
    cairo_destroy(probe);
    return out;
}

// The shadow of a group's content (an image pattern), painted under it.
void paintGroupShadow(cairo_t* cr, cairo_pattern_t* content, const RenderNode::Shadow& shadow, double opacity,
                      double deviceScale) {
    cairo_surface_t* surface = nullptr;
    cairo_pattern_get_surface(content, &surface);
    if (!surface) return;
    double dx, dy, sx, sy;
    cairo_surface_get_device_offset(surface, &dx, &dy);
    cairo_surface_get_device_scale(surface, &sx, &sy);
    cairo_surface_flush(surface);
    const int f = kShadowShrink;
    cairo_surface_t* pixels = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(surface), CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
    cairo_surface_t* tinted = softShadow(pixels, shadow, deviceScale);
    cairo_surface_destroy(pixels);
    cairo_surface_set_device_offset(tinted, dx / f, dy / f);
    cairo_surface_set_device_scale(tinted, sx / f, sy / f);
    cairo_pattern_t* paint = cairo_pattern_create_for_surface(tinted);
    cairo_matrix_t m;
    cairo_pattern_get_matrix(content, &m);
    cairo_matrix_t shift;
    cairo_matrix_init_translate(&shift, -shadow.offset.x, -shadow.offset.y);
    cairo_matrix_multiply(&m, &shift, &m);
    cairo_pattern_set_matrix(paint, &m);
    cairo_pattern_set_filter(paint, CAIRO_FILTER_BILINEAR);
    cairo_set_source(cr, paint);
    cairo_paint_with_alpha(cr, opacity);
    cairo_pattern_destroy(paint);
    cairo_surface_destroy(tinted);
}

// Layers kept by what they look like in pixels, most recently used first, within bounds.
// Shadows cast by a shape (keyed by the shape's path relative to the layer's corner, the
// layer's size, the colour and radius), so that a shadow that does not change is drawn once:
// the panel's shadow while its content moves or ticks. And large outlines' strokes beside a
// small change (the body's outline around the spectrum's bars), each in a list of its own so
// that neither pushes the other's out.
struct KeptLayer {
    uint64_t key;
    cairo_surface_t* surface;
    size_t bytes;
};

class KeptLayers {
public:
    KeptLayers(size_t maxLayers, size_t maxBytes) : maxLayers_(maxLayers), maxBytes_(maxBytes) {}
    static KeptLayers& shadows() {
        static KeptLayers layers(8, 8u << 20);
        return layers;
    }
    static KeptLayers& drawings() {
        static KeptLayers layers(4, 4u << 20);
        return layers;
    }
    ~KeptLayers() { release(); }  // the list holds a reference to each surface
    cairo_surface_t* find(uint64_t key) {
        for (auto it = layers_.begin(); it != layers_.end(); ++it)
            if (it->key == key) {
                layers_.splice(layers_.begin(), layers_, it);
                return layers_.front().surface;
            }
        return nullptr;
    }
    void keep(uint64_t key, cairo_surface_t* surface) {
        size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface));
        layers_.push_front({key, cairo_surface_reference(surface), bytes});
        bytes_ += bytes;
        while (layers_.size() > maxLayers_ || (bytes_ > maxBytes_ && layers_.size() > 1)) drop();
    }
    // Whether the key was asked for lately (and notes that it was now).
    bool askedBefore(uint64_t key) {
        auto it = std::find(asked_.begin(), asked_.end(), key);
        const bool before = it != asked_.end();
        if (before) asked_.erase(it);
        asked_.insert(asked_.begin(), key);
        if (asked_.size() > 2 * maxLayers_) asked_.pop_back();
        return before;
    }
    void release() {
        while (!layers_.empty()) drop();
        asked_.clear();
    }
    size_t bytes() const { return bytes_; }

private:
    void drop() {
        bytes_ -= layers_.back().bytes;
        cairo_surface_destroy(layers_.back().surface);
        layers_.pop_back();
    }
    size_t maxLayers_, maxBytes_;
    std::list<KeptLayer> layers_;
    std::vector<uint64_t> asked_;
    size_t bytes_ = 0;
};

// How user space falls on the pixels drawn into, where it is only moved and scaled the same
// both ways (no rotation): `k` pixels a unit, its origin at (tx, ty); none otherwise.
struct PixelGrid {
    cairo_matrix_t ctm;
    double sx = 1, sy = 1, ox = 0, oy = 0;  // the target's device scale and offset
    double k, tx, ty;
};
std::optional<PixelGrid> pixelGridOf(cairo_t* cr) {
    PixelGrid g;
    cairo_get_matrix(cr, &g.ctm);
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_surface_get_device_scale(target, &g.sx, &g.sy);
    cairo_surface_get_device_offset(target, &g.ox, &g.oy);
    const cairo_matrix_t& m = g.ctm;
    g.k = m.xx * g.sx;
    if (m.xy != 0 || m.yx != 0 || g.k <= 0 || std::abs(m.yy * g.sy - g.k) > 1e-9) return std::nullopt;
    g.tx = m.x0 * g.sx + g.ox, g.ty = m.y0 * g.sy + g.oy;
    return g;
}

KeptOutline& keptCasterOf(const RenderNode& node) {
    if (!node.keptCaster) node.keptCaster = std::make_shared<KeptOutline>();
    const AnimatableValues& v = node.presented;
    return node.keptCaster->update(v.frame, v.shapeData,
                                   [&] { return node.shadow->caster->withAnimatableData(v.shapeData).path(v.frame); });
}

// The shadow a shape casts, from a kept layer, where the drawing is only moved and scaled
// (no rotation, the same scale both ways); false otherwise, and nothing drawn.
bool paintCastShadow(const DrawContext& dc, const RenderNode& node) {
    cairo_t* cr = dc.cr;
    const double deviceScale = dc.deviceScale;
    const RenderNode::Shadow& shadow = *node.shadow;
    const AnimatableValues& v = node.presented;
    const std::optional<PixelGrid> grid = pixelGridOf(cr);
    if (!grid) return false;
    const double k = grid->k, tx = grid->tx, ty = grid->ty;

    KeptOutline& kept = keptCasterOf(node);
    const Path& path = kept.path();
    const Rect b = kept.bounds();
    if (b.isEmpty()) return true;
    const int f = kShadowShrink;
    // The layer covers what a group of the view would (its content, the shadow's room, cut to
    // the clips in force), corner and all, so its shrunk pixels sample the same places.
    const Rect group = node.drawn.content;
    const double margin = 3 * shadow.radius + 2, mx = margin + std::abs(shadow.offset.x),
                 my = margin + std::abs(shadow.offset.y);
    // Only clips of whole pixels can be taken into the layer; under others (a rounded window
    // the panel is shown in) it is drawn as a group.
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    const bool boxed = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1;
    cairo_rectangle_list_destroy(clips);
    if (!boxed) return false;
    double x1, y1, x2, y2;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, group.minX() - mx, group.minY() - my, group.width() + 2 * mx, group.height() + 2 * my);
    cairo_clip(cr);
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_restore(cr);
    const double left = std::round(x1 * k + tx), top = std::round(y1 * k + ty);
    const int w = int(std::round(x2 * k + tx - left)), h = int(std::round(y2 * k + ty - top));
    if (w <= 0 || h <= 0 || double(w) * h > 64e6) return true;
    const int ws = (w + f - 1) / f, hs = (h + f - 1) / f;
    // Under an opaque view the shadow never shows: left out, it costs only its rim.
    const bool covered = v.opacity >= 1 && node.blend == BlendMode::normal;
    Rect inside;
    if (covered) {
        KeptOutline::Derived& interior = kept.derived;
        if (!interior.valid || interior.key != std::array<double, 4>{k, tx, ty, 0})
            interior = {{k, tx, ty, 0}, coveredInterior(cr, path, b, k, tx, ty), true};
        // Kept off the edges of the clips in force, where the view shows only in part.
        const Rect clipped{x1, y1, x2 - x1, y2 - y1};
        inside = intersect(interior.value, grown(clipped, -3 / k));
        // What changed lies under the view, where nothing of the shadow shows.
        if (const std::optional<LocalDamage> here = damageHere(dc); here && !inside.isEmpty()) {
            const bool under = std::all_of(here->rects.begin(), here->rects.end(), [&](const Rect& d) {
                return inside.minX() <= d.minX() && inside.minY() <= d.minY() && d.maxX() <= inside.maxX() &&
                       d.maxY() <= inside.maxY();
            });
            if (under) return true;
        }
    }

    Hasher key;
    key.add(uint64_t(w)).add(uint64_t(h)).add(shadow.color).add(shadow.radius * deviceScale);
    auto local = [&](Point p) { return Point{p.x * k + tx - left, p.y * k + ty - top}; };
    for (const auto& e : path.elements()) key.add(uint64_t(e.op)).add(local(e.p)).add(local(e.c1)).add(local(e.c2));
    auto& layers = KeptLayers::shadows();
    cairo_surface_t* tinted = layers.find(key.h);
    if (!tinted) {
        // What the shrinking of a group's content takes from each 4 × 4 block of its pixels is the
        // mean of the 2 × 2 pixels in the block's middle (a bilinear sample at its centre): the
        // shape is filled at half the size, moved by a pixel and cut to the group, and every
        // other pixel kept. A quarter of the pixels, and the same shadow as a group's.
        cairo_surface_t* half = cairo_image_surface_create(CAIRO_FORMAT_A8, 2 * ws, 2 * hs);
        cairo_t* fill = cairo_create(half);
        cairo_rectangle(fill, -0.5, -0.5, w / 2.0, h / 2.0);
        cairo_clip(fill);
        cairo_translate(fill, (tx - left - 1) / 2, (ty - top - 1) / 2);
        cairo_scale(fill, k / 2, k / 2);
        path.appendTo(fill);
        cairo_set_fill_rule(fill, CAIRO_FILL_RULE_WINDING);
        cairo_fill(fill);
        cairo_destroy(fill);
        cairo_surface_flush(half);
        cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, ws, hs);
        {
            const unsigned char* from = cairo_image_surface_get_data(half);
            unsigned char* to = cairo_image_surface_get_data(alpha);
            const int fromStride = cairo_image_surface_get_stride(half),
                      toStride = cairo_image_surface_get_stride(alpha);
            for (int y = 0; y < hs; ++y)
                for (int x = 0; x < ws; ++x) to[y * toStride + x] = from[2 * y * fromStride + 2 * x];
            cairo_surface_mark_dirty(alpha);
        }
        cairo_surface_destroy(half);
        tinted = tintedBlur(alpha, shadow, deviceScale);
        cairo_surface_destroy(alpha);
        layers.keep(key.h, tinted);
        cairo_surface_destroy(tinted);  // the cache holds it
    }
    // User space to the shrunk layer's pixels, moved by the shadow's offset.
    cairo_pattern_t* paint = cairo_pattern_create_for_surface(tinted);
    cairo_matrix_t m;
    cairo_matrix_init(&m, k / f, 0, 0, k / f, (tx - k * shadow.offset.x - left) / f,
                      (ty - k * shadow.offset.y - top) / f);
    cairo_pattern_set_matrix(paint, &m);
    cairo_pattern_set_filter(paint, CAIRO_FILTER_BILINEAR);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, (left - tx) / k, (top - ty) / k, w / k, h / k);
    if (covered && !inside.isEmpty())
        cairo_rectangle(cr, inside.minX(), inside.minY(), inside.width(), inside.height());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    clipToDamage(dc);
    cairo_set_source(cr, paint);
    cairo_paint_with_alpha(cr, v.opacity);
    cairo_restore(cr);
    cairo_pattern_destroy(paint);
    return true;
}

bool castsShadow(const RenderNode& node) {
    return node.shadow && node.shadow->color.a > 0;
}
bool castsShapeShadow(const RenderNode& node) {
    return castsShadow(node) && node.shadow->caster;
}
bool castsShapeShadowWithin(const RenderNode& node) {
    if (castsShapeShadow(node)) return true;
    for (const auto& c : node.children)
        if (castsShapeShadowWithin(*c)) return true;
    return false;
}

// Clips to the node's clip shape; false when nothing of it can show. While only what changed is
// drawn and the shape's edge stays away from every damaged rectangle, each of them lies wholly
// inside or outside it, and the clip is the damaged rectangles inside: the same pixels, but a
// clip of whole pixels, far cheaper to fill under than a curved outline (the spectrum's bars
// on the notch's body). A shadow cast by a shape inside is drawn from a layer only under such
// a clip, so there the outline clips as in a whole frame.
bool clipToDamageInside(const DrawContext& dc, const RenderNode& node) {
    cairo_t* cr = dc.cr;
    const AnimatableValues& v = node.presented;
    if (!node.keptClip) node.keptClip = std::make_shared<KeptOutline>();
    KeptOutline& kept = node.keptClip->update(v.frame, v.shapeData,
                                              [&] { return node.clip->withAnimatableData(v.shapeData).path(v.frame); });
    const Path& outline = kept.path();
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    const std::optional<LocalDamage> here = damageHere(dc);
    // A pixel is partly covered only where the edge (flattened within a tenth of a pixel) passes.
    if (!here || outline.passesNear(here->rects, here->pixel) || castsShapeShadowWithin(node)) {
        outline.appendTo(cr);
        cairo_clip(cr);
        return true;
    }
    LocalDamage::Rects inside;
    bool appended = false;
    for (size_t i = 0; i < here->rects.size(); ++i) {
        const Point mid{here->rects[i].midX(), here->rects[i].midY()};
        std::optional<bool> in = kept.contains(mid, here->pixel);
        if (!in) {
            if (!std::exchange(appended, true)) outline.appendTo(cr);
            in = cairo_in_fill(cr, mid.x, mid.y);
        }
        if (*in) inside.push_back((*dc.damage)[i]);
    }
    cairo_new_path(cr);
    if (inside.empty()) return false;
    // In the root's space, where the rectangles lie on whole pixels.
    cairo_matrix_t ctm, root = matrixOf(dc.rootMatrix);
    cairo_get_matrix(cr, &ctm);
    cairo_set_matrix(cr, &root);
    for (const Rect& d : inside) cairo_rectangle(cr, d.minX(), d.minY(), d.width(), d.height());
    cairo_clip(cr);
    cairo_set_matrix(cr, &ctm);
    return true;
}

}  // namespace

void KeptOutline::reset(const Rect& frame, const std::vector<double>& data, Path path) {
    frame_ = frame;
    data_ = data;
    made_ = true;
    path_ = std::move(path);
    bounds_ = path_.bounds();
    exactHash_ = 0;
    miterLimit_ = -1;
    rings_.clear();
    derived = {};
}

uint64_t KeptOutline::exactHash() {
    if (exactHash_) return exactHash_;
    Hasher h;
    for (const auto& e : path_.elements())
        h.add(uint64_t(e.op))
            .addExactly(e.p.x)
            .addExactly(e.p.y)
            .addExactly(e.c1.x)
            .addExactly(e.c1.y)
            .addExactly(e.c2.x)
            .addExactly(e.c2.y);
    exactHash_ = h.h | 1;
    return exactHash_;
}

double KeptOutline::miterReach(double miterLimit) {
    if (miterLimit != miterLimit_) miterLimit_ = miterLimit, miterReach_ = path_.miterReach(miterLimit);
    return miterReach_;
}

namespace {
// Lines this close to an outline's curves are far closer than any point asked about.
constexpr double kFlatness = 0.01;
}  // namespace

std::optional<bool> KeptOutline::contains(Point p, double clearance) {
    if (clearance < 10 * kFlatness) return std::nullopt;
    if (rings_.empty()) rings_ = path_.flattened(kFlatness);
    // Each ring is closed as a fill closes it.
    int winding = 0;
    for (const auto& r : rings_)
        for (size_t i = 0; i < r.size(); ++i) {
            const Point a = r[i], b = r[(i + 1) % r.size()];
            const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y) {
                if (b.y > p.y && cross > 0) ++winding;
            } else if (b.y <= p.y && cross < 0) {
                --winding;
            }
        }
    return winding != 0;
}

uint64_t RenderNode::nextSerial() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

size_t cachedLayerBytes() {
    return KeptLayers::shadows().bytes() + KeptLayers::drawings().bytes();
}
void releaseCachedLayers() {
    KeptLayers::shadows().release();
    KeptLayers::drawings().release();
}

void drawRenderTree(const DrawContext& dc, const RenderNode& node) {
    noteDrawnBounds(node);
    drawNode(dc, node);
}

namespace {

// The content (limited to what changed) and then the children, in the drawing's state as it is.
void drawLimited(const DrawContext& dc, const RenderNode& node) {
    if (node.content) {
        cairo_save(dc.cr);
        clipToDamage(dc);
        node.content(dc, node);
        cairo_restore(dc.cr);
    }
    for (const auto& c : node.children) drawNode(dc, *c);
}

void drawNode(const DrawContext& dc, const RenderNode& node) {
    const AnimatableValues& v = node.presented;
    if (v.opacity <= 0) return;
    // Outside what changed the target keeps its pixels: nothing to draw there.
    if (dc.damage && !touchesDamage(dc, node.drawn.visual)) return;
    cairo_t* cr = dc.cr;
    const bool moved =
        v.offset.x != 0 || v.offset.y != 0 || v.scale.width != 1 || v.scale.height != 1 || v.rotation != 0;
    const bool plain = !moved && !node.clip && !node.shadow && node.blur <= 0 && !node.saturation && v.opacity >= 1 &&
                       node.blend == BlendMode::normal && !node.compositing && !node.mask;
    if (plain) {
        // Nothing of the drawing's state to set and undo around the subtree.
        drawLimited(dc, node);
        return;
    }
    cairo_save(cr);
    if (v.offset.x != 0 || v.offset.y != 0) cairo_translate(cr, v.offset.x, v.offset.y);
    if (v.scale.width != 1 || v.scale.height != 1 || v.rotation != 0) {
        Point a = node.anchor.in(v.frame);
        cairo_translate(cr, a.x, a.y);
        if (v.rotation != 0) cairo_rotate(cr, v.rotation * M_PI / 180);
        // A zero scale would make the matrix singular; nothing shows then anyway.
        if (v.scale.width == 0 || v.scale.height == 0) {
            cairo_restore(cr);
            return;
        }
        cairo_scale(cr, v.scale.width, v.scale.height);
        cairo_translate(cr, -a.x, -a.y);
    }
    if (node.clip && !clipToDamageInside(dc, node)) {
        cairo_restore(cr);
        return;
    }
    bool shadow = castsShadow(node);
    if (shadow && node.shadow->caster) shadow = !paintCastShadow(dc, node);
    const bool pixels = shadow || node.blur > 0 || node.saturation;
    const bool group = pixels || v.opacity < 1 || node.blend != BlendMode::normal || node.compositing || node.mask;
    if (!group) {
        drawLimited(dc, node);
        cairo_restore(cr);
        return;
    }
    {
        // A group is only as large as what it holds (plus room for blurs and shadows), so
        // small translucent views stay cheap on a large picture.
        Rect b = node.drawn.content;
        if (b.isEmpty()) {
            cairo_restore(cr);
            return;
        }
        double margin = 3 * std::max(node.blur, shadow ? node.shadow->radius : 0.0) + 2;
        double ox = shadow ? std::abs(node.shadow->offset.x) : 0, oy = shadow ? std::abs(node.shadow->offset.y) : 0;
        cairo_rectangle(cr, b.minX() - margin - ox, b.minY() - margin - oy, b.width() + 2 * (margin + ox),
                        b.height() + 2 * (margin + oy));
        cairo_clip(cr);
    }
    // A group is drawn whole (a blur reads its neighbours); only its result is limited to
    // what changed.
    DrawContext inner = dc;
    inner.damage = nullptr;
    cairo_push_group(cr);
    drawSubtree(inner, node);
    cairo_pattern_t* content = cairo_pop_group(cr);
    cairo_surface_t* surface = nullptr;
    cairo_pattern_get_surface(content, &surface);
    if (surface && node.saturation) saturate(surface, *node.saturation);
    // Blur radii are in points; the platform's radius is about two deviations.
    if (surface && node.blur > 0) gaussianBlur(surface, node.blur / 2 * dc.deviceScale);
    cairo_pattern_t* outline = nullptr;
    if (shadow && node.shadow->caster) {
        // Drawn as a group after all (a rotated or stretched panel): the shape casts it.
        cairo_push_group(cr);
        cairo_new_path(cr);
        node.shadow->caster->withAnimatableData(v.shapeData).path(v.frame).appendTo(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        outline = cairo_pop_group(cr);
    }
    clipToDamage(dc);
    if (shadow) paintGroupShadow(cr, outline ? outline : content, *node.shadow, v.opacity, dc.deviceScale);
    if (outline) cairo_pattern_destroy(outline);
    cairo_set_operator(cr, operatorOf(node.blend));
    cairo_set_source(cr, content);
    if (node.mask) {
        cairo_push_group(cr);
        drawNode(inner, *node.mask);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        if (v.opacity < 1) {
            cairo_push_group(cr);
            cairo_mask(cr, mask);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, v.opacity);
        } else {
            cairo_mask(cr, mask);
        }
        cairo_pattern_destroy(mask);
    } else {
        cairo_paint_with_alpha(cr, v.opacity);
    }
    cairo_pattern_destroy(content);
    cairo_restore(cr);
}

}  // namespace

// ---- Damage ----------------------------------------------------------------------------------

namespace {

using DamageEntries = std::vector<std::pair<uint64_t, DamageTracker::Entry>>;

// Everything a node's drawing of its subtree depends on, for effects drawn as one piece.
void hashSubtree(const RenderNode& n, Hasher& h) {
    const AnimatableValues& v = n.presented;
    h.add(v.frame).add(v.opacity).add(v.offset).add(v.scale.width).add(v.scale.height).add(v.rotation);
    h.add(v.shapeData).add(v.paint).add(n.anchor.x).add(n.anchor.y);
    h.add(uint64_t(n.clip.has_value())).add(n.blur).add(uint64_t(n.blend)).add(uint64_t(n.compositing));
    h.add(n.saturation.value_or(-1));
    if (n.shadow)
        h.add(n.shadow->color).add(n.shadow->radius).add(n.shadow->offset).add(uint64_t(n.shadow->caster.has_value()));
    h.add(n.content ? (n.contentKey ? n.contentKey : n.serial) : 0);
    h.add(uint64_t(n.children.size()));
    for (const auto& c : n.children) hashSubtree(*c, h);
    if (n.mask) hashSubtree(*n.mask, h);
}

struct DamageWalk {
    DamageEntries& out;
    void add(const RenderNode& node, uint64_t salt, const Rect& bounds, uint64_t hash) {
        if (bounds.isEmpty()) return;
        uint64_t key = Hasher{}.add(node.identityHash()).add(salt).h;
        out.push_back({key, {bounds, hash}});
    }
    // `m`: the parent's space to the root's; `clip`: the ancestors' clips' bounds (root).
    void walk(const RenderNode& node, cairo_matrix_t m, Rect clip, uint64_t inherited) {
        const AnimatableValues& v = node.presented;
        if (v.opacity <= 0) return;
        if (v.scale.width == 0 || v.scale.height == 0) return;
        Hasher look{inherited};
        look.add(v.opacity).add(uint64_t(node.blend)).add(uint64_t(node.compositing)).add(node.saturation.value_or(-1));
        if (node.blur > 0 || (castsShadow(node) && !node.shadow->caster) || node.mask) {
            // Drawn as one piece: any change inside changes all of it.
            Hasher all{look.h};
            hashSubtree(node, all);
            add(node, 0, intersect(boundsUnder(m, grown(visualBounds(node), kInkMargin)), clip), all.h);
            return;
        }
        applyTransform(m, node);
        // The transform as a whole: a child moved by an ancestor is a changed child.
        look.add(m.xx).add(m.yx).add(m.xy).add(m.yy).add(m.x0).add(m.y0);
        if (node.clip) {
            clip = intersect(clip, boundsUnder(m, v.frame));
            look.add(v.frame).add(v.shapeData);
        }
        if (castsShapeShadow(node)) {
            const auto& s = *node.shadow;
            Rect b = keptCasterOf(node).bounds();
            b = {b.minX() + s.offset.x, b.minY() + s.offset.y, b.width(), b.height()};
            Hasher h{look.h};
            h.add(v.frame).add(v.shapeData).add(s.color).add(s.radius).add(s.offset);
            add(node, 1, intersect(boundsUnder(m, grown(b, 3 * s.radius + 2 + kInkMargin)), clip), h.h);
        }
        if (node.content) {
            Hasher h{look.h};
            h.add(v.frame).add(v.paint).add(v.shapeData).add(node.contentKey ? node.contentKey : node.serial);
            std::optional<Rect> ink;
            if (node.inkOutline) ink = node.inkOutline->impl()->outlineBounds(v.frame, v.shapeData);
            add(node, 2, intersect(boundsUnder(m, grown(ink.value_or(v.frame), node.inkReach)), clip), h.h);
        }
        uint64_t index = 0;
        for (const auto& c : node.children) walk(*c, m, clip, Hasher{look.h}.add(++index).h);
    }
};

// Rectangles snapped out to whole pixels and cut to the size; overlapping or close ones merged.
void tidy(const std::vector<Rect>& rects, Size size, double scale, std::vector<Rect>& out) {
    const Rect all{0, 0, size.width, size.height};
    out.clear();
    for (Rect r : rects) {
        r = intersect(r, all);
        if (r.isEmpty()) continue;
        double x0 = std::floor(r.minX() * scale) / scale, y0 = std::floor(r.minY() * scale) / scale;
        double x1 = std::ceil(r.maxX() * scale) / scale, y1 = std::ceil(r.maxY() * scale) / scale;
        out.push_back(intersect({x0, y0, x1 - x0, y1 - y0}, all));
    }
    auto area = [](const Rect& r) { return r.width() * r.height(); };
    // Two rectangles become one where that adds little: drawing a few more pixels is cheaper
    // than another pass over the tree.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < out.size() && !merged; ++i)
            for (size_t j = i + 1; j < out.size() && !merged; ++j) {
                Rect u = unite(out[i], out[j]);
                if (overlaps(grown(out[i], 8), out[j]) || area(u) <= 1.3 * (area(out[i]) + area(out[j]))) {
                    out[i] = u;
                    out.erase(out.begin() + long(j));
                    merged = true;
                }
            }
    }
    if (out.size() > 8) {
        Rect u;
        for (const Rect& r : out) u = unite(u, r);
        out.assign(1, u);
    }
}

}  // namespace

const std::vector<Rect>& DamageTracker::damage(const RenderNode& root, Size size, double scale) {
    // The lists of the frame before last are filled anew: a frame allocates none.
    DamageEntries& now = scratch_;
    now.clear();
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    DamageWalk{now}.walk(root, identity, {-1e9, -1e9, 2e9, 2e9}, 0);
    std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One key for two nodes (the same identity twice): one entry covering both.
    DamageEntries& merged = next_;
    merged.clear();
    for (auto& e : now) {
        if (!merged.empty() && merged.back().first == e.first) {
            merged.back().second.bounds = unite(merged.back().second.bounds, e.second.bounds);
            merged.back().second.hash = Hasher{merged.back().second.hash}.add(e.second.hash).h;
        } else {
            merged.push_back(e);
        }
    }
    std::vector<Rect>& changed = changed_;
    changed.clear();
    if (!valid_ || size != size_) {
        changed.push_back({0, 0, size.width, size.height});
    } else {
        size_t i = 0, j = 0;
        while (i < last_.size() || j < merged.size()) {
            if (j == merged.size() || (i < last_.size() && last_[i].first < merged[j].first)) {
                changed.push_back(last_[i++].second.bounds);
            } else if (i == last_.size() || merged[j].first < last_[i].first) {
                changed.push_back(merged[j++].second.bounds);
            } else {
                const Entry &a = last_[i++].second, &b = merged[j++].second;
                if (a.hash != b.hash || !(a.bounds == b.bounds)) {
                    changed.push_back(a.bounds);
                    changed.push_back(b.bounds);
                }
            }
        }
    }
    std::swap(last_, merged);
    size_ = size;
    valid_ = true;
    tidy(changed, size, scale, rects_);
    return rects_;
}

namespace {

// How user space falls on the pixels of a context's image, where it is only moved and scaled
// (and the context draws straight into the image).
struct ImagePixels {
    cairo_surface_t* surface;
    double xx, yy, x0, y0, ox, oy;
    int width, height;

    // The rectangle's pixels, where its edges fall on whole pixels; cut to the image.
    struct Box {
        int x0, y0, x1, y1;
    };
    std::optional<Box> box(const Rect& r) const {
        auto whole = [](double v, int& out) {
            const double n = std::round(v);
            if (std::abs(v - n) > 1e-6 || std::abs(n) > 1e8) return false;
            out = int(n);
            return true;
        };
        Box b;
        if (!whole(r.minX() * xx + x0, b.x0) || !whole(r.minY() * yy + y0, b.y0) || !whole(r.maxX() * xx + x0, b.x1) ||
            !whole(r.maxY() * yy + y0, b.y1))
            return std::nullopt;
        return Box{std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, width), std::min(b.y1, height)};
    }
    // Writes the pixel into the boxes, and tells Cairo it did.
    template <class Boxes>
    void fill(const Boxes& boxes, uint32_t pixel) const {
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const size_t stride = size_t(cairo_image_surface_get_stride(surface));
        for (const Box& b : boxes) {
            if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
            for (int y = b.y0; y < b.y1; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride) + b.x0;
                if (pixel == 0)
                    std::memset(row, 0, size_t(b.x1 - b.x0) * 4);
                else
                    std::fill(row, row + (b.x1 - b.x0), pixel);
            }
            cairo_surface_mark_dirty_rectangle(surface, b.x0 - int(ox), b.y0 - int(oy), b.x1 - b.x0, b.y1 - b.y0);
        }
    }
};

std::optional<ImagePixels> imagePixelsOf(cairo_t* cr) {
    cairo_surface_t* s = cairo_get_target(cr);
    if (cairo_get_group_target(cr) != s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || !cairo_image_surface_get_data(s))
        return std::nullopt;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return std::nullopt;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    cairo_surface_get_device_scale(s, &sx, &sy);
    cairo_surface_get_device_offset(s, &ox, &oy);
    return ImagePixels{s,
                       m.xx * sx,
                       m.yy * sy,
                       m.x0 * sx + ox,
                       m.y0 * sy + oy,
                       ox,
                       oy,
                       cairo_image_surface_get_width(s),
                       cairo_image_surface_get_height(s)};
}

// The pixel Cairo makes of an opaque colour, asked of Cairo once for each colour.
uint32_t opaquePixel(double r, double g, double b) {
    struct Known {
        double r, g, b;
        uint32_t pixel;
    };
    static std::array<Known, 4> known{};
    static size_t count = 0, next = 0;
    for (size_t i = 0; i < count; ++i)
        if (known[i].r == r && known[i].g == g && known[i].b == b) return known[i].pixel;
    cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(one);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(one);
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(one));
    cairo_surface_destroy(one);
    known[next] = {r, g, b, pixel};
    next = (next + 1) % known.size();
    count = std::min(count + 1, known.size());
    return pixel;
}

}  // namespace

bool fillOpaqueRects(cairo_t* cr, std::span<const Rect> rects) {
    const cairo_operator_t op = cairo_get_operator(cr);
    if (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE) return false;
    double r, g, b, a;
    if (cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS || a < 1) return false;
    const std::optional<ImagePixels> image = imagePixelsOf(cr);
    if (!image || rects.size() > 8) return false;
    // The clip, as rectangles of whole pixels; without one (or with a curved one) Cairo fills.
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    std::array<ImagePixels::Box, 16> clipBoxes;
    int clipCount = 0;
    bool boxed = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles <= int(clipBoxes.size());
    for (int i = 0; boxed && i < clips->num_rectangles; ++i) {
        const cairo_rectangle_t& c = clips->rectangles[i];
        const std::optional<ImagePixels::Box> box = image->box({c.x, c.y, c.width, c.height});
        if (box)
            clipBoxes[size_t(clipCount++)] = *box;
        else
            boxed = false;
    }
    cairo_rectangle_list_destroy(clips);
    if (!boxed) return false;
    std::array<ImagePixels::Box, 8 * 16> cut;
    size_t cutCount = 0;
    for (const Rect& rect : rects) {
        const std::optional<ImagePixels::Box> box = image->box(rect);
        if (!box) return false;
        for (int i = 0; i < clipCount; ++i) {
            const ImagePixels::Box& c = clipBoxes[size_t(i)];
            cut[cutCount++] = {std::max(box->x0, c.x0), std::max(box->y0, c.y0), std::min(box->x1, c.x1),
                               std::min(box->y1, c.y1)};
        }
    }
    image->fill(std::span<const ImagePixels::Box>(cut.data(), cutCount), opaquePixel(r, g, b));
    return true;
}

void clearRects(cairo_t* cr, std::span<const Rect> rects) {
    if (rects.empty()) return;
    // The pixels of each rectangle, when the context maps it onto whole pixels of an image
    // it may write everywhere.
    auto direct = [&]() -> bool {
        const std::optional<ImagePixels> image = imagePixelsOf(cr);
        if (!image) return false;
        const double xx = image->xx, yy = image->yy, x0 = image->x0, y0 = image->y0;
        const int w = image->width, h = image->height;
        // No clip: its extents are the whole image.
        double c0x, c0y, c1x, c1y;
        cairo_clip_extents(cr, &c0x, &c0y, &c1x, &c1y);
        if (c0x * xx + x0 > 0.5 || c0y * yy + y0 > 0.5 || c1x * xx + x0 < w - 0.5 || c1y * yy + y0 < h - 0.5)
            return false;
        std::array<ImagePixels::Box, 16> boxes;
        if (rects.size() > boxes.size()) return false;
        for (size_t i = 0; i < rects.size(); ++i) {
            const std::optional<ImagePixels::Box> b = image->box(rects[i]);
            if (!b) return false;
            // Cairo treats a fill of the whole image as a clear of it, after which it draws
            // differently: that one goes through Cairo.
            if (b->x0 <= 0 && b->y0 <= 0 && b->x1 >= w && b->y1 >= h) return false;
            boxes[i] = *b;
        }
        image->fill(std::span<const ImagePixels::Box>(boxes.data(), rects.size()), 0);
        return true;
    };
    if (direct()) return;
    cairo_save(cr);
    cairo_new_path(cr);
    for (const Rect& r : rects) cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

std::optional<LocalDamage> damageHere(const DrawContext& dc) {
    if (!dc.damage) return std::nullopt;
    cairo_matrix_t ctm, root = matrixOf(dc.rootMatrix);
    cairo_get_matrix(dc.cr, &ctm);
    if (cairo_matrix_invert(&root) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_matrix_t toRoot;
    cairo_matrix_multiply(&toRoot, &ctm, &root);
    if (toRoot.xy != 0 || toRoot.yx != 0 || toRoot.xx <= 0 || toRoot.yy <= 0 || ctm.xx <= 0 || ctm.yy <= 0)
        return std::nullopt;
    cairo_matrix_t fromRoot = toRoot;
    if (cairo_matrix_invert(&fromRoot) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    LocalDamage out;
    for (const Rect& d : *dc.damage) out.rects.push_back(boundsUnder(fromRoot, d));
    // The matrix leaves the surface's device scale out, which is 1 or more.
    out.pixel = 1 / std::min(ctm.xx, ctm.yy);
    return out;
}

bool paintFromKeptLayer(const DrawContext& dc, const Rect& bounds, uint64_t key,
                        const std::function<void(cairo_t*)>& draw) {
    cairo_t* cr = dc.cr;
    if (!dc.damage || bounds.isEmpty() || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
    const std::optional<PixelGrid> grid = pixelGridOf(cr);
    if (!grid) return false;
    const cairo_matrix_t& ctm = grid->ctm;
    const double k = grid->k, sx = grid->sx, sy = grid->sy, ox = grid->ox, oy = grid->oy;
    // A clip of whole pixels (a list of rectangles) lets the layer's pixels through as they are.
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
    const bool boxed = clips->status == CAIRO_STATUS_SUCCESS;
    cairo_rectangle_list_destroy(clips);
    if (!boxed) return false;
    const double tx = grid->tx, ty = grid->ty;
    // The layer's corner on a whole pixel, a pixel out for the smoothing of the edges.
    const double left = std::floor(bounds.minX() * k + tx) - 1, top = std::floor(bounds.minY() * k + ty) - 1;
    const double w = std::ceil(bounds.maxX() * k + tx) + 1 - left, h = std::ceil(bounds.maxY() * k + ty) + 1 - top;
    if (w * h > 16e6) return false;
    // The drawing falls on the layer's pixels as on the target's: the same matrices, the
    // layer's corner moved by whole pixels.
    Hasher exact{key};
    exact.addExactly(ctm.xx).addExactly(ctm.yy).addExactly(ctm.x0).addExactly(ctm.y0).addExactly(sx).addExactly(sy);
    exact.addExactly(ox - left).addExactly(oy - top).add(uint64_t(w)).add(uint64_t(h));
    auto& layers = KeptLayers::drawings();
    cairo_surface_t* layer = cairo_surface_reference(layers.find(exact.h));
    if (!layer) {
        layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
        {
            // Cairo draws onto a surface it knows to be clear with other operators, whose
            // rounding differs a little: a pixel painted and cleared again under a clip makes
            // it draw as onto the target.
            cairo_t* clear = cairo_create(layer);
            cairo_rectangle(clear, 0, 0, 1, 1);
            cairo_clip(clear);
            cairo_paint(clear);
            cairo_set_operator(clear, CAIRO_OPERATOR_CLEAR);
            cairo_paint(clear);
            cairo_destroy(clear);
        }
        cairo_surface_set_device_scale(layer, sx, sy);
        cairo_surface_set_device_offset(layer, ox - left, oy - top);
        cairo_t* lc = cairo_create(layer);
        cairo_set_matrix(lc, &ctm);
        cairo_set_tolerance(lc, cairo_get_tolerance(cr));
        cairo_set_antialias(lc, cairo_get_antialias(cr));
        draw(lc);
        cairo_destroy(lc);
        if (layers.askedBefore(exact.h)) layers.keep(exact.h, layer);
    }
    cairo_pattern_t* paint = cairo_pattern_create_for_surface(layer);
    cairo_surface_destroy(layer);  // the pattern (and the list, when kept) holds it
    cairo_pattern_set_matrix(paint, &ctm);
    cairo_pattern_set_filter(paint, CAIRO_FILTER_NEAREST);
    cairo_save(cr);
    cairo_set_source(cr, paint);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(paint);
    return true;
}

}  // namespace pelko::ui
