#include "platform/ui/view_host.h"

#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/ui/desktop_app_icons.h"
#include "platform/ui/picture_bitmaps.h"
#include "platform/ui/symbols.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/text_engine.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_node.h"

namespace pelko::ui {

struct ViewHost::Volatile {
    LayoutPass::Placed placed;
    LayoutPass::Noted noted;
    std::shared_ptr<LayoutPass> pass;
};

namespace {

// A point in a parent's space taken into the node's own space (undoing its offset, scale and rotation).
Point intoNode(const RenderNode& n, Point p) {
    const AnimatableValues& v = n.presented;
    p = {p.x - v.offset.x, p.y - v.offset.y};
    if (v.scale.width != 1 || v.scale.height != 1 || v.rotation != 0) {
        Point a = n.anchor.in(v.frame);
        double t = -v.rotation * M_PI / 180, c = std::cos(t), s = std::sin(t);
        double dx = p.x - a.x, dy = p.y - a.y;
        double rx = c * dx - s * dy, ry = s * dx + c * dy;
        p = {a.x + (v.scale.width ? rx / v.scale.width : 1e9), a.y + (v.scale.height ? ry / v.scale.height : 1e9)};
    }
    return p;
}

bool inShape(const Shape& shape, const std::vector<double>& data, const Rect& frame, Point p) {
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    shape.withAnimatableData(data).path(frame).appendTo(cr);
    bool in = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    return in;
}

bool hitNode(const RenderNode& n, Point p, std::vector<ViewHost::Hit>& chain) {
    // Hit testing follows what the layout says, not the frame drawn now: a view fading in takes
    // the click at once (a user aims at what is appearing), one fading out no longer does.
    if (n.removing || n.target.opacity <= 0) return false;
    if (n.interaction && !n.interaction->hitTesting) return false;
    Point q = intoNode(n, p);
    if (n.clip && !inShape(*n.clip, n.presented.shapeData, n.presented.frame, q)) return false;
    // A content shape alone decides for its subtree; what lies inside still joins the chain.
    if (n.interaction && n.interaction->contentShape) {
        if (!inShape(*n.interaction->contentShape, {}, n.presented.frame, q)) return false;
        chain.push_back({&n, q});
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            if (hitNode(**it, q, chain)) break;
        return true;
    }
    chain.push_back({&n, q});
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
        if (hitNode(**it, q, chain)) return true;
    if (n.content && n.presented.frame.contains(q)) {
        // A fully transparent colour draws nothing and takes nothing.
        bool clear = n.presented.paint.size() == 4 && n.presented.paint[3] <= 0;
        if (!clear) return true;
    }
    chain.pop_back();
    return false;
}

template <class Pred>
const ViewHost::Hit* innermost(const std::vector<ViewHost::Hit>& chain, Pred pred) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (it->node->interaction && pred(*it->node->interaction)) return &*it;
    return nullptr;
}

std::shared_ptr<const Interaction> interactionOf(const RenderNode* root, const std::string& identity) {
    if (!root || identity.empty()) return nullptr;
    const RenderNode* n = root->find(identity);
    return n ? n->interaction : nullptr;
}

// A node's frame in host space: its presented frame moved by its ancestors' offsets.
std::optional<Rect> nodeFrameInHost(const RenderNode& root, const std::string& identity) {
    std::function<std::optional<Rect>(const RenderNode&, Point)> find = [&](const RenderNode& n,
                                                                            Point shift) -> std::optional<Rect> {
        Point s{shift.x + n.presented.offset.x, shift.y + n.presented.offset.y};
        if (n.identity == identity) {
            Rect f = n.presented.frame;
            return Rect{f.minX() + s.x, f.minY() + s.y, f.width(), f.height()};
        }
        for (const auto& c : n.children)
            if (auto r = find(*c, s)) return r;
        return std::nullopt;
    };
    return find(root, {0, 0});
}

bool anyDeadline(const RenderNode& n) {
    if (n.deadline) return true;
    for (const auto& c : n.children)
        if (anyDeadline(*c)) return true;
    return n.mask && anyDeadline(*n.mask);
}

}  // namespace

ViewHost::ViewHost(double scale, EnvironmentValues environment, const Clock* clock)
    : scale_(scale), env_(std::make_shared<EnvironmentValues>(std::move(environment))), clock_(clock),
      seenTransaction_(transaction::latest()) {}

ViewHost::~ViewHost() {
    *alive_ = false;
}

double ViewHost::time() const {
    return clock_ ? clock_->uptime() : manualTime_;
}
Date ViewHost::date() const {
    return clock_ ? clock_->now() : manualTime_;
}
void ViewHost::advanceTime(double seconds) {
    manualTime_ += seconds;
}

// The frame a layout pass sees: the host's time, press and focus, and the states it keeps,
// gathered in `states` for the views laid out. Its closures hold only the host and the
// scratch they belong to, so one frame serves pass after pass.
struct ViewHostFrame {
    static void make(ViewHost& host, ViewHost::PassScratch& scratch);
};

struct ViewHost::PassScratch {
    FrameStates states;
    LayoutPass::Frame frame;
    std::shared_ptr<LayoutPass> spare;
    // refresh()'s views due, kept for their room.
    struct Due {
        std::pair<const std::string, Volatile>* entry;
        const RenderNode* node;
        std::unique_ptr<RenderNode> laidOut;
    };
    std::vector<Due> due;

    std::shared_ptr<LayoutPass> pass() { return spare ? std::move(spare) : std::make_shared<LayoutPass>(); }
};

void ViewHostFrame::make(ViewHost& host, ViewHost::PassScratch& scratch) {
    using KeptState = ViewHost::KeptState;
    using Observed = ViewHost::Observed;
    ViewHost* self = &host;
    ViewHost::FrameStates& states = scratch.states;
    std::weak_ptr<bool> alive = host.alive_;
    LayoutPass::Frame& frame = scratch.frame;
    frame.previous = [self](const std::string& id) -> const RenderNode* {
        return self->tree_ ? self->tree_->find(id) : nullptr;
    };
    auto redraw = [self, alive] {
        if (auto a = alive.lock(); a && *a) self->redisplay();
    };
    // Text fields keep their edit state here by identity, for as long as they are laid out.
    frame.textState = [self, &states](const std::string& id, TextLines lines) {
        auto it = self->textStates_.find(id);
        std::shared_ptr<TextEditState> state;
        if (it != self->textStates_.end() && it->second->lines() == lines)
            state = it->second;
        else
            state = std::make_shared<TextEditState>(lines, TextStyle{});
        states.texts[id] = state;
        return state;
    };
    frame.requestFocus = [&states](const std::string& id) {
        if (states.wantsFocus.empty()) states.wantsFocus = id;
    };
    frame.textChanged = redraw;
    // Stateful views keep their state here by key while a view of that key is laid out.
    frame.viewState = [self, &states, redraw](const std::string& key,
                                              const std::function<std::shared_ptr<void>()>& make,
                                              const std::function<Signal<>*(const std::shared_ptr<void>&)>& changes) {
        if (auto it = states.kept.find(key); it != states.kept.end()) return it->second.state;
        KeptState kept;
        if (auto it = self->viewStates_.find(key); it != self->viewStates_.end()) {
            kept = std::move(it->second);
            self->viewStates_.erase(it);
        } else {
            kept.state = make();
            if (Signal<>* signal = changes ? changes(kept.state) : nullptr) kept.changes = signal->subscribe(redraw);
        }
        auto state = kept.state;
        states.kept.emplace(key, std::move(kept));
        return state;
    };
    frame.redisplay = redraw;
    // Observed views: a change of their object lays them out again alone (refresh), while they
    // are laid out. Each stays in the host's table, marked with the last pass that saw it.
    frame.observe = [self, alive](const std::string& id, Signal<>* changes,
                                  const std::shared_ptr<const FollowedShapeData>& follows) {
        auto subscribe = [self, alive, changes](const std::shared_ptr<ViewHost::ObservedMark>& mark) {
            return changes->subscribe([self, alive, mark] {
                if (auto a = alive.lock(); !a || !*a) return;
                if (!mark->changed) {
                    mark->changed = true;
                    self->changed_.push_back(mark);
                }
                if (self->needsFrame)
                    self->needsFrame();
                else if (self->needsDisplay)
                    self->needsDisplay();
            });
        };
        if (auto it = self->observed_.find(id); it != self->observed_.end()) {
            Observed& o = it->second;
            // Laid out anew: the tree on screen, which the new layout is matched with, takes the
            // data its shape follows into the binding of its animation, and the new nodes'
            // changes are shown by a rebuild again.
            if (o.shape) o.binding->animationBinding->value = o.shape->target.shapeData;
            o.follows = follows;
            o.shape = o.binding = nullptr;
            if (o.seen == self->passes_) return;
            o.seen = self->passes_;
            if (o.signal != changes) {
                o.signal = changes;
                o.subscription = subscribe(o.mark);
            }
            return;
        }
        auto mark = std::make_shared<ViewHost::ObservedMark>();
        mark->identity = id;
        Subscription subscription = subscribe(mark);
        self->observed_.emplace(id,
                                Observed{changes, std::move(subscription), std::move(mark), self->passes_, follows});
    };
}

ViewHost::PassScratch& ViewHost::keptScratch() {
    if (!scratch_) {
        scratch_ = std::make_unique<PassScratch>();
        ViewHostFrame::make(*this, *scratch_);
    }
    return *scratch_;
}

std::unique_ptr<ViewHost::PassScratch> ViewHost::takeScratch() {
    keptScratch();
    std::unique_ptr<PassScratch> scratch = std::move(scratch_);
    LayoutPass::Frame& frame = scratch->frame;
    frame.date = date();
    frame.time = time();
    frame.pressed = pressed_;
    frame.focused = focused_;
    frame.isKeyWindow = keyWindow_;
    ++passes_;
    return scratch;
}

// A pass that no volatile view keeps is emptied and kept for the next one.
void ViewHost::putBack(std::unique_ptr<PassScratch> scratch, std::shared_ptr<LayoutPass> pass) {
    scratch->states.texts.clear();
    scratch->states.kept.clear();
    scratch->states.wantsFocus.clear();
    scratch->due.clear();
    if (pass && pass.use_count() == 1) {
        pass->reset();
        scratch->spare = std::move(pass);
    }
    if (!scratch_) scratch_ = std::move(scratch);
}

void ViewHost::clearChanged() {
    for (const auto& mark : changed_) mark->changed = false;
    changed_.clear();
}

void ViewHost::update(const View& view, Size size) {
    view_ = view;
    size_ = size;
    stale_ = false;
    clearChanged();
    auto scratch = takeScratch();
    FrameStates& states = scratch->states;
    auto pass = scratch->pass();
    pass->frame = &scratch->frame;
    // The environment is copied per frame so a change to it between frames is seen.
    Env env = std::make_shared<const EnvironmentValues>(*env_);
    auto tree = layoutView(view, size, env, *pass);
    lastMeasureCalls_ = pass->measureCalls;
    pass->frame = nullptr;
    pass->dropLayouts();
    volatiles_.clear();
    keepVolatiles(pass, "");
    ReconcileContext ctx;
    ctx.time = time();
    if (auto t = transaction::since(seenTransaction_)) ctx.transaction = *t;
    seenTransaction_ = transaction::latest();
    std::vector<std::function<void()>> lifecycle;
    ctx.lifecycle = &lifecycle;
    reconcile(*tree, std::move(tree_), ctx);
    tree_ = std::move(tree);
    deadlines_ = anyDeadline(*tree_);
    textStates_ = std::move(states.texts);
    // States whose views left go now (after the new tree is in, as their views may still run).
    auto gone = std::exchange(viewStates_, std::move(states.kept));
    std::vector<Subscription> unobserved;
    for (auto it = observed_.begin(); it != observed_.end();) {
        if (it->second.seen == passes_) {
            ++it;
            continue;
        }
        unobserved.push_back(std::move(it->second.subscription));
        it = observed_.erase(it);
    }
    const std::string wantsFocus = std::move(states.wantsFocus);
    putBack(std::move(scratch), std::move(pass));
    if (!focused_.empty() && !textStates_.count(focused_)) focusField({});
    if (!wantsFocus.empty() && focused_.empty()) focusField(wantsFocus);
    runLifecycle(lifecycle);
}

namespace {
// Where a node lies in the tree: its parent and its place among the parent's children.
std::pair<RenderNode*, size_t> parentOf(RenderNode& root, const std::string& identity) {
    for (size_t i = 0; i < root.children.size(); ++i) {
        if (root.children[i]->identity == identity) return {&root, i};
        if (auto found = parentOf(*root.children[i], identity); found.first) return found;
    }
    return {nullptr, 0};
}
}  // namespace

// Kept for refresh(): where the views that change by themselves were placed and what their
// parents asked of them, with the pass whose views they may be part of.
void ViewHost::keepVolatiles(const std::shared_ptr<LayoutPass>& pass, const std::string& except) {
    for (const auto& p : pass->placed) {
        if (p.identity == except) continue;
        auto noted = pass->noted.find(p.node);
        volatiles_.insert_or_assign(
            p.identity, Volatile{p, noted == pass->noted.end() ? LayoutPass::Noted{} : noted->second, pass});
    }
}

namespace {
// Whether a new layout of an observed view differs from the one on screen only in one drawn
// shape's data (of the same length) and in its content's binding, which moves with that data;
// then the child indices that lead to that shape. Whatever else could hold or read the data
// (handlers, timelines, effects, transitions) keeps the view on the rebuilding path.
struct ShapeDataMove {
    std::vector<size_t> path, at;
    bool found = false;
};
bool onlyShapeDataMoved(const RenderNode& a, const RenderNode& b, ShapeDataMove& move, int depth = 0) {
    const bool isBinding = depth == 1;
    if (a.identity != b.identity || a.removing || b.removing || a.children.size() != b.children.size()) return false;
    if (b.mask || a.mask || b.clip || b.shadow || b.interaction || b.deadline || b.pulse || b.transition ||
        b.onAppear || b.onDisappear || bool(a.content) != bool(b.content))
        return false;
    const AnimatableValues &x = a.target, &y = b.target;
    if (!(x.frame == y.frame) || x.opacity != y.opacity || !(x.offset == y.offset) || !(x.scale == y.scale) ||
        x.rotation != y.rotation || x.paint != y.paint)
        return false;
    if (a.zIndex != b.zIndex || a.blur != b.blur || a.blend != b.blend || a.saturation != b.saturation ||
        a.compositing != b.compositing || a.inkReach != b.inkReach || bool(a.inkOutline) != bool(b.inkOutline) ||
        !(a.anchor == b.anchor))
        return false;
    if (bool(a.animationBinding) != bool(b.animationBinding)) return false;
    if (b.animationBinding && (a.animationBinding->animation != b.animationBinding->animation ||
                               (!isBinding && !(a.animationBinding->value == b.animationBinding->value))))
        return false;
    if (x.shapeData != y.shapeData) {
        // The shape: its content's key holds its outline, which moves with the data.
        if (move.found || !b.content || y.shapeData.empty() || x.shapeData.size() != y.shapeData.size()) return false;
        move.found = true;
        move.path = move.at;
    } else if (b.content && (a.contentKey != b.contentKey || !a.contentKey)) {
        return false;  // a content without a key counts as changed whenever it is laid out
    }
    for (size_t i = 0; i < b.children.size(); ++i) {
        move.at.push_back(i);
        if (!onlyShapeDataMoved(*a.children[i], *b.children[i], move, depth + 1)) return false;
        move.at.pop_back();
    }
    return true;
}
}  // namespace

// An observed shape whose data alone changes follows it where it stands: its node is retargeted
// as a new layout would retarget it. The binding of its animation takes the data only when the
// view is laid out again, as only that layout reads it.
bool ViewHost::followShapeData(ObservedMark& mark, double now) {
    auto it = observed_.find(mark.identity);
    if (it == observed_.end() || !it->second.shape) return false;
    Observed& o = it->second;
    std::vector<double> data = o.follows->data();
    if (data.size() != o.shape->target.shapeData.size()) {
        o.binding->animationBinding->value = o.shape->target.shapeData;
        o.shape = o.binding = nullptr;
        return false;
    }
    retargetShapeData(*o.shape, data, o.follows->animation, now);
    mark.changed = false;
    return true;
}

void ViewHost::refresh() {
    if (!tree_ || !view_) return relayout();
    // Anything else that the views read may have changed: the whole tree again.
    if (stale_ || transaction::since(seenTransaction_)) return relayout();
    const double now = time();
    std::erase_if(changed_, [&](const std::shared_ptr<ObservedMark>& mark) { return followShapeData(*mark, now); });
    // What is due: the observed views that heard a change and the timelines whose entry came
    // (a millisecond early counts, as timers may fire so). Another deadline lays out everything.
    auto& due = keptScratch().due;
    due.clear();
    auto addDue = [&due](std::pair<const std::string, Volatile>& entry) {
        for (const auto& d : due)
            if (d.entry == &entry) return;
        due.push_back({&entry, nullptr, nullptr});
    };
    for (const auto& mark : changed_)
        if (auto it = volatiles_.find(mark->identity); it != volatiles_.end()) addDue(*it);
    bool other = false;
    // A frame walks the whole tree when a layout left deadlines in it: a plain recursion, not a
    // std::function's.
    struct Walk {
        ViewHost& host;
        double now;
        decltype(addDue)& add;
        bool& other;
        void operator()(const RenderNode& n) const {
            if (n.deadline && *n.deadline <= now + 1e-3) {
                if (auto it = host.volatiles_.find(n.identity); it != host.volatiles_.end())
                    add(*it);
                else
                    other = true;
            }
            for (const auto& c : n.children) (*this)(*c);
            if (n.mask) (*this)(*n.mask);
        }
    };
    if (deadlines_) Walk{*this, now, addDue, other}(*tree_);
    if (other) return relayout();
    clearChanged();
    if (due.empty()) return tick();
    // The outermost of those due: one inside another is built anew with it.
    for (auto& d : due) {
        d.node = tree_->find(d.entry->first);
        if (!d.node || d.node->removing) return relayout();
    }
    std::erase_if(due, [&](const PassScratch::Due& inner) {
        return std::any_of(due.begin(), due.end(), [&](const PassScratch::Due& outer) {
            return outer.entry != inner.entry && outer.node->find(inner.entry->first);
        });
    });

    std::unique_ptr<PassScratch> scratch = takeScratch();
    FrameStates& states = scratch->states;
    auto pass = scratch->pass();
    pass->frame = &scratch->frame;
    // A pass given up: what it found of the host's states goes back, then the whole tree again.
    auto giveUp = [&] {
        pass->frame = nullptr;
        for (auto& [key, kept] : states.kept) viewStates_.insert_or_assign(key, std::move(kept));
        for (auto& [id, state] : states.texts) textStates_[id] = state;
        putBack(std::move(scratch), std::move(pass));
        relayout();
    };
    ReconcileContext ctx;
    ctx.time = now;
    std::vector<std::function<void()>> lifecycle;
    ctx.lifecycle = &lifecycle;
    for (auto& d : scratch->due) {
        const std::string& id = d.entry->first;
        const Volatile& v = d.entry->second;
        pass->standing = v.placed.node;
        // Its parent's layout stands while every size and guide it asked of the view stays the same.
        for (const auto& m : v.noted.sizes)
            if (!(pass->measure(*v.placed.node, m.proposal, m.env) == m.size)) return giveUp();
        for (const auto& g : v.noted.guides)
            if (v.placed.node->explicitGuide(g.key, g.size, g.proposal, g.env, *pass) != g.value) return giveUp();
        RenderNode holder;
        v.placed.node->place(v.placed.bounds, v.placed.proposal, v.placed.env, *pass, holder, v.placed.given);
        if (holder.children.size() != 1 || holder.children.front()->identity != id) return giveUp();
        d.laidOut = std::move(holder.children.front());
    }
    if (pass->ordersByZIndex) return giveUp();
    pass->frame = nullptr;
    pass->dropLayouts();
    lastMeasureCalls_ = pass->measureCalls;
    for (auto& d : scratch->due) {
        const std::string& id = d.entry->first;
        auto [parent, index] = parentOf(*tree_, id);
        if (!parent) return giveUp();
        // The views that change by themselves inside it are now those of this pass.
        const RenderNode& old = *parent->children[index];
        std::erase_if(volatiles_, [&](const auto& entry) { return entry.first != id && old.find(entry.first); });
        // Shapes inside it that followed their data stop: their nodes go with it (those laid out
        // again by this pass were let go as they were laid out).
        for (auto& [other, o] : observed_)
            if (o.shape && other != id && old.find(other)) o.shape = o.binding = nullptr;
        // An observed shape whose data alone moved follows its next changes where it stands.
        auto observed = observed_.find(id);
        Observed* follows = observed != observed_.end() && observed->second.follows ? &observed->second : nullptr;
        ShapeDataMove move;
        if (follows && !(d.laidOut->children.size() == 1 && d.laidOut->children.front()->animationBinding &&
                         onlyShapeDataMoved(old, *d.laidOut, move) && move.found))
            follows = nullptr;
        reconcileInPlace(*parent, index, std::move(d.laidOut), ctx);
        if (follows) {
            RenderNode* shape = parent->children[index].get();
            RenderNode* binding = shape->children.front().get();
            for (size_t i : move.path) shape = shape->children[i].get();
            if (shape->target.shapeData == follows->follows->data()) follows->shape = shape, follows->binding = binding;
        }
    }
    for (const auto& d : scratch->due) keepVolatiles(pass, d.entry->first);
    deadlines_ = anyDeadline(*tree_);
    advance(*tree_, now);
    // What the views laid out now made joins what the host keeps; nothing goes until the next update.
    for (auto& [id, state] : states.texts) textStates_[id] = state;
    for (auto& [key, kept] : states.kept) viewStates_.insert_or_assign(key, std::move(kept));
    putBack(std::move(scratch), std::move(pass));
    runLifecycle(lifecycle);
}

std::shared_ptr<TextInput> ViewHost::focusedInput() const {
    if (focused_.empty() || !tree_) return nullptr;
    const RenderNode* n = tree_->find(focused_);
    return n && n->interaction ? n->interaction->textInput : nullptr;
}

void ViewHost::redisplay() {
    stale_ = true;
    if (needsDisplay) needsDisplay();
}

void ViewHost::focusField(const std::string& identity) {
    if (identity == focused_) return;
    const bool had = !focused_.empty();
    if (auto old = focusedInput()) old->focusChanged(false, time());
    focused_ = identity;
    if (auto now = focusedInput())
        now->focusChanged(true, time());
    else
        focused_.clear();
    redisplay();
    if (had != !focused_.empty() && focusChanged) focusChanged(!focused_.empty());
}

void ViewHost::setKeyWindow(bool key) {
    if (key == keyWindow_) return;
    keyWindow_ = key;
    for (auto& [id, state] : textStates_) state->keyWindow = key;
    redisplay();
}

namespace {
// The key equivalent a key press names: its letter in lower case.
std::string keyEquivalentOf(uint32_t keysym) {
    if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
    if (keysym >= 0x20 && keysym < 0x7F) return std::string(1, char(keysym));
    return {};
}
}  // namespace

bool ViewHost::keyDown(const KeyPress& press) {
    if (press.keysym == platform::Keysym::none && press.text.empty()) return false;
    if (press.modifiers & platform::KeyModifiers::command) {
        std::string key = keyEquivalentOf(press.keysym);
        auto menu = platform::Menu::mainMenu();
        if (const platform::MenuItem* item = key.empty() ? nullptr : menu->itemForKey(key, press.modifiers)) {
            if (item->perform) {
                auto run = item->perform;
                run();
                return true;
            }
            return perform(item->action);
        }
    }
    if (runShortcut(press)) return true;
    auto input = focusedInput();
    if (!input) return false;
    bool handled = input->key(press, time());
    if (handled) redisplay();
    return handled;
}

// A button's keyboard shortcut, wherever the focus is: the first in the tree whose key and
// modifiers match, if it is enabled.
bool ViewHost::runShortcut(const KeyPress& press) {
    if (!tree_) return false;
    constexpr uint32_t kinds = platform::KeyModifiers::command | platform::KeyModifiers::shift |
                               platform::KeyModifiers::option | platform::KeyModifiers::control;
    std::string key = keyEquivalentOf(press.keysym);
    if (key.empty() && press.text.size() == 1) key = press.text;
    std::function<void()> action;
    std::function<bool(const RenderNode&, const KeyboardShortcut*)> walk = [&](const RenderNode& n,
                                                                               const KeyboardShortcut* shortcut) {
        if (n.removing) return false;
        if (n.interaction) {
            const auto& i = *n.interaction;
            if (i.shortcut) shortcut = &*i.shortcut;
            if (shortcut && i.isButton) {
                bool keyMatches = shortcut->keysym ? shortcut->keysym == press.keysym : shortcut->key == key;
                if (keyMatches && (shortcut->modifiers & kinds) == (press.modifiers & kinds)) {
                    if (i.enabled && i.buttonAction) action = i.buttonAction;
                    return true;
                }
                shortcut = nullptr;
            }
        }
        for (const auto& c : n.children)
            if (walk(*c, shortcut)) return true;
        return false;
    };
    if (!walk(*tree_, nullptr) || !action) return false;
    action();
    return true;
}

bool ViewHost::perform(const std::string& action) {
    auto input = focusedInput();
    if (!input || !input->respondsTo(action)) return false;
    input->perform(action, time());
    redisplay();
    return true;
}

bool ViewHost::respondsTo(const std::string& action) const {
    auto input = focusedInput();
    return input && input->respondsTo(action);
}

void ViewHost::runLifecycle(std::vector<std::function<void()>>& actions) {
    auto run = std::move(actions);
    for (auto& a : run) a();
}

void ViewHost::relayout() {
    if (view_) update(View(*view_), size_);
}

void ViewHost::tick() {
    if (tree_) advance(*tree_, time());
}

void ViewHost::releaseSharedCaches() {
    releaseCachedLayers();
    releaseSymbolCache();
    TextEngine::shared().releaseCache();
    PictureBitmaps::release();
    DesktopAppIcons::releaseAll();
    releaseRecycledRenderNodes();
    malloc_trim(0);
}

void ViewHost::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    damage_.invalidate();
}

void ViewHost::draw(cairo_t* cr) const {
    if (tree_) drawRenderTree(DrawContext{cr, scale_}, *tree_);
}

const std::vector<Rect>& ViewHost::drawChanges(cairo_t* cr, bool whole) {
    if (whole) damage_.invalidate();
    static const std::vector<Rect> none;
    const std::vector<Rect>* changed = &none;
    if (tree_) {
        changed = &damage_.damage(*tree_, size_, scale_);
    } else if (whole) {
        wholeRect_.assign(1, Rect{0, 0, size_.width, size_.height});
        changed = &wholeRect_;
    }
    const std::vector<Rect>& rects = *changed;
    if (rects.empty()) return rects;
    clearRects(cr, rects);
    if (tree_) {
        DrawContext dc{cr, scale_};
        dc.damage = &rects;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        dc.rootMatrix = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
        drawRenderTree(dc, *tree_);
    }
    return rects;
}

std::optional<double> ViewHost::nextDeadline() const {
    return tree_ ? ui::nextDeadline(*tree_, time()) : std::nullopt;
}

std::vector<ViewHost::Hit> ViewHost::hitChain(Point location) const {
    std::vector<Hit> chain;
    if (tree_) hitNode(*tree_, location, chain);
    return chain;
}

std::optional<Rect> ViewHost::frameInHost(const std::string& identity) const {
    if (!tree_ || identity.empty()) return std::nullopt;
    return nodeFrameInHost(*tree_, identity);
}

void ViewHost::setPressed(const std::string& identity) {
    if (pressed_ == identity) return;
    pressed_ = identity;
    relayout();
    if (needsDisplay) needsDisplay();
}

namespace {
// Identities rather than nodes: an action may lay the tree out anew.
std::vector<std::string> identities(const std::vector<ViewHost::Hit>& chain) {
    std::vector<std::string> out;
    for (const auto& h : chain) out.push_back(h.node->identity);
    return out;
}
bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

namespace {
std::optional<Cursor> cursorOf(const Interaction& i, bool pressed) {
    if (i.cursor) return pressed && i.pressedCursor ? *i.pressedCursor : *i.cursor;
    if (i.isButton && i.enabled) return Cursor::pointingHand;
    if (i.textInput && i.enabled) return Cursor::iBeam;
    return std::nullopt;
}
}  // namespace

// While a press lasts the view it began on keeps the pointer's look, wherever it goes.
void ViewHost::updateCursor(std::optional<Point> location) {
    Cursor cursor = Cursor::arrow;
    auto pick = [&](const std::vector<std::string>& chain, bool pressed) {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (auto i = interactionOf(tree_.get(), *it))
                if (auto c = cursorOf(*i, pressed)) {
                    cursor = *c;
                    return;
                }
    };
    if (press_)
        pick(press_->chain, true);
    else if (location)
        pick(identities(hitChain(*location)), false);
    if (cursor == cursor_) return;
    cursor_ = cursor;
    if (cursorChanged) cursorChanged(cursor);
}

void ViewHost::pointerMoved(Point location) {
    auto hits = hitChain(location);
    const auto chain = identities(hits);
    std::vector<std::string> now;
    for (const auto& h : hits)
        if (h.node->interaction && h.node->interaction->hover) now.push_back(h.node->identity);
    auto before = hovered_;
    hovered_ = now;
    for (const auto& id : before)
        if (std::find(now.begin(), now.end(), id) == now.end())
            if (auto i = interactionOf(tree_.get(), id)) i->hover(false);
    for (const auto& id : now)
        if (std::find(before.begin(), before.end(), id) == before.end())
            if (auto i = interactionOf(tree_.get(), id)) i->hover(true);

    updateCursor(location);
    if (!press_) return;
    Press& p = *press_;
    if (!p.field.empty()) {
        auto i = interactionOf(tree_.get(), p.field);
        if (i && i->textInput) {
            i->textInput->pointerDragged({location.x - p.dragStartLocal.x, location.y - p.dragStartLocal.y}, time());
            redisplay();
        }
        return;
    }
    const double distance = std::hypot(location.x - p.start.x, location.y - p.start.y);
    if (!p.drag.empty()) {
        auto i = interactionOf(tree_.get(), p.drag);
        if (i && i->drag) {
            if (!p.dragging && distance >= i->drag->minimumDistance) p.dragging = true;
            if (p.dragging && i->drag->onChanged) {
                DragValue v = i->drag->coordinateSpace == CoordinateSpace::global
                                  ? DragValue{p.start, location}
                                  : DragValue{p.dragStartLocal,
                                              {p.dragStartLocal.x + location.x - p.start.x,
                                               p.dragStartLocal.y + location.y - p.start.y}};
                i->drag->onChanged(v);
            }
        }
    }
    if (!p.dragOut.empty() && !p.draggedOut && !p.dragging && distance >= 3) {
        p.draggedOut = true;
        auto i = interactionOf(tree_.get(), p.dragOut);
        if (i && i->dragOut && beginDragOut) beginDragOut(i->dragOut());
    }
    // A button shows pressed only while the pointer stays on it.
    if (!p.button.empty()) {
        setPressed(contains(chain, p.button) ? p.button : std::string());
    }
}

void ViewHost::pointerExited() {
    auto before = std::move(hovered_);
    hovered_.clear();
    if (!press_) updateCursor(std::nullopt);
    for (const auto& id : before)
        if (auto i = interactionOf(tree_.get(), id)) i->hover(false);
}

void ViewHost::pointerDown(Point location, MouseButton button, int clickCount, uint32_t modifiers) {
    auto chain = hitChain(location);
    if (button == MouseButton::secondary) {
        press_.reset();
        if (auto menu = contextMenuAt(location); menu && showContextMenu) showContextMenu(*menu);
        return;
    }
    Press p;
    p.start = location;
    p.clickCount = clickCount;
    for (const auto& h : chain) p.chain.push_back(h.node->identity);
    const Hit* drag = innermost(chain, [](const Interaction& i) { return bool(i.drag); });
    const Hit* out = innermost(chain, [](const Interaction& i) { return bool(i.dragOut); });
    const Hit* btn = innermost(chain, [](const Interaction& i) { return i.isButton; });
    const Hit* field = innermost(chain, [](const Interaction& i) { return i.textInput && i.enabled; });
    if (drag) {
        p.drag = drag->node->identity;
        p.dragStartLocal = {drag->point.x - drag->node->presented.frame.minX(),
                            drag->point.y - drag->node->presented.frame.minY()};
    }
    if (out) p.dragOut = out->node->identity;
    // The innermost of a button and a drag takes the press.
    auto depth = [&](const Hit* h) { return h ? h - chain.data() : -1; };
    if (field && depth(field) > depth(drag) && depth(field) > depth(btn)) {
        // A press in a text field places its caret (or takes a word or a line) and gives it the focus.
        const Rect& f = field->node->presented.frame;
        Point local{field->point.x - f.minX(), field->point.y - f.minY()};
        p.field = field->node->identity;
        p.dragStartLocal = {location.x - local.x, location.y - local.y};  // the field's origin in host space
        press_ = p;
        focusField(p.field);
        if (auto input = field->node->interaction->textInput) {
            input->pointerDown(local, clickCount, modifiers & platform::KeyModifiers::shift, time());
            redisplay();
        }
        updateCursor(location);
        return;
    }
    if (btn && btn->node->interaction->enabled && depth(btn) > depth(drag)) p.button = btn->node->identity;
    press_ = p;
    if (drag && depth(drag) >= depth(btn)) {
        auto i = drag->node->interaction;
        if (i->drag->minimumDistance <= 0) {
            press_->dragging = true;
            if (i->drag->onChanged) {
                DragValue v = i->drag->coordinateSpace == CoordinateSpace::global
                                  ? DragValue{location, location}
                                  : DragValue{p.dragStartLocal, p.dragStartLocal};
                i->drag->onChanged(v);
            }
        }
    }
    if (!p.button.empty()) setPressed(p.button);
    updateCursor(location);
}

void ViewHost::pointerUp(Point location) {
    if (!press_) return;
    Press p = std::move(*press_);
    press_.reset();
    updateCursor(location);
    if (!p.field.empty()) return;
    const auto chain = identities(hitChain(location));
    auto under = [&](const std::string& id) { return contains(chain, id); };
    if (!p.button.empty()) setPressed({});
    if (p.dragging) {
        auto i = interactionOf(tree_.get(), p.drag);
        if (i && i->drag && i->drag->onEnded) {
            DragValue v = i->drag->coordinateSpace == CoordinateSpace::global
                              ? DragValue{p.start, location}
                              : DragValue{p.dragStartLocal,
                                          {p.dragStartLocal.x + location.x - p.start.x,
                                           p.dragStartLocal.y + location.y - p.start.y}};
            i->drag->onEnded(v);
        }
        return;
    }
    if (p.draggedOut) return;
    if (!p.button.empty()) {
        if (!under(p.button)) return;
        const RenderNode* n = tree_ ? tree_->find(p.button) : nullptr;
        auto i = n ? n->interaction : nullptr;
        if (i && i->popUpMenu) {
            if (showPopUpMenu) showPopUpMenu(i->popUpMenu(), nodeFrameInHost(*tree_, p.button).value_or(Rect{}));
        } else if (i && i->buttonAction) {
            i->buttonAction();
        }
        return;
    }
    // The innermost tap handler for this click count under both the press and the release.
    for (auto it = p.chain.rbegin(); it != p.chain.rend(); ++it) {
        auto i = interactionOf(tree_.get(), *it);
        if (!i || i->taps.empty() || !under(*it)) continue;
        for (const auto& [count, action] : i->taps)
            if (count == p.clickCount && action) {
                auto run = action;
                run();
                return;
            }
    }
}

bool ViewHost::scrollWheel(const ScrollEvent& event) {
    auto chain = hitChain(event.location);
    const Hit* h = innermost(chain, [](const Interaction& i) { return bool(i.scroll); });
    if (!h) return false;
    auto i = h->node->interaction;
    i->scroll(event);
    return true;
}

bool ViewHost::takesPointer(Point location) const {
    return !hitChain(location).empty();
}

std::optional<ContextMenu> ViewHost::contextMenuAt(Point location) const {
    auto chain = hitChain(location);
    const Hit* h = innermost(chain, [](const Interaction& i) { return bool(i.contextMenu); });
    if (!h) return std::nullopt;
    return ContextMenu{*h->node->interaction->contextMenu, location};
}

std::optional<std::string> ViewHost::helpAt(Point location) const {
    auto chain = hitChain(location);
    const Hit* h = innermost(chain, [](const Interaction& i) { return bool(i.help); });
    if (!h) return std::nullopt;
    return h->node->interaction->help;
}

std::vector<AccessibilityElement> ViewHost::accessibilityElements() const {
    std::vector<AccessibilityElement> out;
    // A text field's element takes the focus when activated, as clicking it would.
    auto* self = const_cast<ViewHost*>(this);
    struct Pending {
        AccessibilityTraits traits;
        std::function<void()> action;
        std::optional<std::string> value;
        std::function<void()> increment, decrement;
        void take(const Interaction& i) {
            traits.isButton |= i.traits.isButton;
            traits.isSelected |= i.traits.isSelected;
            traits.isHeader |= i.traits.isHeader;
            traits.isToggle |= i.traits.isToggle;
            if (i.accessibilityAction)
                action = i.accessibilityAction;
            else if (i.buttonAction && !action && i.enabled)  // a disabled button does nothing
                action = i.buttonAction;
            if (i.accessibilityValue) value = i.accessibilityValue;
            if (i.increment) increment = i.increment, decrement = i.decrement;
        }
    };
    std::function<void(const RenderNode&, Pending)> walk = [&](const RenderNode& n, Pending pending) {
        if (n.removing) return;
        if (const auto& i = n.interaction) {
            if (i->accessibilityHidden) return;
            if (i->textInput && !i->accessibilityLabel) {
                AccessibilityTraits traits = pending.traits;
                traits.isTextField = true;
                std::string id = n.identity;
                out.push_back({i->textInput->placeholder(),
                               traits,
                               n.presented.frame,
                               [self, id] { self->focusField(id); },
                               i->textInput->value(),
                               {},
                               {}});
                return;
            }
            pending.take(*i);
            if (i->accessibilityLabel) {
                // Traits and actions set just inside the label belong to the same element.
                const RenderNode* d = &n;
                std::string value;
                if (i->textInput) value = i->textInput->value(), pending.traits.isTextField = true;
                while (d->children.size() == 1 && d->children.front()->interaction &&
                       !d->children.front()->interaction->accessibilityLabel) {
                    d = d->children.front().get();
                    const auto& j = d->interaction;
                    pending.take(*j);
                    if (j->textInput) {
                        value = j->textInput->value();
                        pending.traits.isTextField = true;
                        std::string id = d->identity;
                        pending.action = [self, id] { self->focusField(id); };
                    }
                }
                if (pending.value) value = *pending.value;
                out.push_back({*i->accessibilityLabel, pending.traits, n.presented.frame, pending.action, value,
                               pending.increment, pending.decrement});
                return;
            }
        }
        for (const auto& c : n.children) walk(*c, pending);
    };
    if (tree_) walk(*tree_, {});
    return out;
}

bool ViewHost::acceptsDrop(Point location, const std::vector<std::string>& types) const {
    auto chain = hitChain(location);
    const Hit* h = innermost(chain, [&](const Interaction& i) {
        return i.drop && std::any_of(types.begin(), types.end(), [&](const std::string& t) {
                   return std::find(i.dropTypes.begin(), i.dropTypes.end(), t) != i.dropTypes.end();
               });
    });
    return h != nullptr;
}

bool ViewHost::drop(Point location, const std::vector<DropItem>& items) {
    auto chain = hitChain(location);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto i = it->node->interaction;
        if (!i || !i->drop) continue;
        std::vector<DropItem> taken;
        for (const auto& item : items)
            if (std::find(i->dropTypes.begin(), i->dropTypes.end(), item.type) != i->dropTypes.end())
                taken.push_back(item);
        if (taken.empty()) continue;
        return i->drop(taken);
    }
    return false;
}

}  // namespace pelko::ui
