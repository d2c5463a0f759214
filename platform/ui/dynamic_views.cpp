// The modifiers and views that move or take input: each leaves a node of its own in the render
// tree carrying what it asked for (an animation binding, a transition, handlers), so the host
// finds them by identity from frame to frame.
#include <cmath>

#include "platform/ui/view_node.h"

namespace pelko::ui {

namespace {

using Setup = std::function<void(RenderNode&)>;

// A modifier that wraps its child in a node of its own, set up by a function.
class AttachNode : public Wrapper {
public:
    AttachNode(View child, const char* tag, Setup setup) : Wrapper(std::move(child)), tag_(tag), setup_(std::move(setup)) {}
    void placeChild(const Rect& r, const ProposedSize& cp, const Env& env, LayoutPass& pass, RenderNode& parent,
                    const std::string& identity) const override {
        RenderNode& node = parent.addChild(identity, tag_, r);
        // The node is set up before the child is placed, so it already carries its request while
        // the subtree below it is built.
        setup_(node);
        // The child goes under the new node and its identity, so chained modifiers become nested
        // nodes, the last one applied outermost.
        child_.node()->place(r, cp, env, pass, node, node.identity);
    }

private:
    // Kept as a bare pointer, so a tag must outlive the node; the callers here pass string
    // literals.
    const char* tag_;
    Setup setup_;
};

View attach(const View& v, const char* tag, Setup setup) {
    return View(std::make_shared<AttachNode>(v, tag, std::move(setup)));
}

// An interaction modifier: a node with one aspect of Interaction filled in.
View interact(const View& v, const char* tag, std::function<void(Interaction&)> fill) {
    // Filled once, when the modifier is made, and then shared unchanged by the nodes placed from
    // it. Because fill runs before this function returns, the callers' lambdas may capture their
    // arguments by reference and move out of them.
    auto i = std::make_shared<Interaction>();
    fill(*i);
    std::shared_ptr<const Interaction> held = i;
    return attach(v, tag, [held](RenderNode& n) { n.interaction = held; });
}

// The cast is unchecked: what the environment holds as its button style must really be a
// ButtonStyle.
ButtonStyle styleOf(const EnvironmentValues& env) {
    if (env.buttonStyle) return *std::static_pointer_cast<const ButtonStyle>(env.buttonStyle);
    return ButtonStyle::plain();
}

// Lets the environment's style make the view from the label, and passes measuring, guides and
// placing on to that view. Its own part is the render node with the interaction, by which the host
// knows the button and its pressed state.
class ButtonNode : public ViewNode {
public:
    ButtonNode(std::function<void()> action, View label, std::function<std::vector<MenuItem>()> menu = {})
        : action_(std::move(action)), label_(std::move(label)), menu_(std::move(menu)) {}

    const View& styled(const Env& env, LayoutPass& pass, bool pressed) const {
        // The pass keeps built views by address, and the two states need two addresses: the node's
        // own for the plain form and its label's for the pressed one. With a single key the form
        // built for measuring would be handed back when the button is pressed.
        const void* key = pressed ? static_cast<const void*>(&label_) : static_cast<const void*>(this);
        return pass.built(key, env, nullptr, [&] { return styleOf(*env).body({label_, pressed, env->isEnabled}); });
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        // Measured in its unpressed form, since the node's identity, which tells whether it is
        // pressed, is known only when it is placed.
        return pass.measure(*styled(env, pass, false).node(), p, env);
    }
    std::optional<double> explicitGuide(GuideKey key, Size s, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        return styled(env, pass, false).node()->explicitGuide(key, s, p, env, pass);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        RenderNode& node = parent.addChild(identity, "/button", bounds);
        auto i = std::make_shared<Interaction>();
        i->isButton = true;
        // An ordinary button has an action and an empty menu function, a pop-up button the
        // reverse. Both are handed on uncalled.
        i->buttonAction = action_;
        i->popUpMenu = menu_;
        i->enabled = env->isEnabled;
        i->traits.isButton = true;
        node.interaction = i;
        // Needs the identity that addChild has just given the node. Without a frame, or when
        // disabled, the button is drawn unpressed.
        bool pressed = env->isEnabled && pass.frame && pass.frame->pressed == node.identity;
        const View& body = styled(env, pass, pressed);
        // The bounds come from measuring the unpressed form, so a style whose pressed form wants
        // another size still gets these.
        body.node()->place(bounds, p, env, pass, node, node.identity);
    }

private:
    std::function<void()> action_;
    View label_;
    std::function<std::vector<MenuItem>()> menu_;
};

// The state comes from the host by key, and the body is built once a pass from it.
class StatefulNode : public ViewNode {
public:
    StatefulNode(std::string key, std::function<std::shared_ptr<void>()> make, detail::StateChanges changes,
                 std::function<View(const std::shared_ptr<void>&)> body)
        : key_(std::move(key)), make_(std::move(make)), changes_(std::move(changes)), body_(std::move(body)) {}

    const View& content(const Env& env, LayoutPass& pass) const {
        // Measuring, guides and placing in one environment share a single body. If it were built
        // at each call, a host that keeps nothing would give each of them a state of its own.
        return pass.built(this, env, nullptr, [&] {
            std::shared_ptr<void> state;
            // Goes by the key, not by this node's address, so a node made anew for a later frame
            // can find the state again.
            if (pass.frame && pass.frame->viewState) state = pass.frame->viewState(key_, make_, changes_);
            if (!state) state = make_();  // a host that keeps nothing: a state for this pass
            return body_(state);
        });
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        return pass.measure(*content(env, pass).node(), p, env);
    }
    std::optional<double> explicitGuide(GuideKey key, Size s, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        return content(env, pass).node()->explicitGuide(key, s, p, env, pass);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        // Adds no render node of its own; the suffix keeps the content's identity apart from the
        // one this view was given.
        content(env, pass).node()->place(bounds, p, env, pass, parent, identity + "/state");
    }
    // Fixed, because the content can't be asked: building it takes an environment and a pass, and
    // neither is at hand here.
    double priority() const override { return 0; }

private:
    std::string key_;
    std::function<std::shared_ptr<void>()> make_;
    detail::StateChanges changes_;
    std::function<View(const std::shared_ptr<void>&)> body_;
};

// A view whose content changes by itself, without its parent's knowing: it notes in the pass
// how it was measured and placed, so that a later frame can lay it out alone where it stands
// (the host's refresh) while the answers its parent had stay the same. Its content is built
// once a pass; its own priority is that of a plain view.
class VolatileNode : public ViewNode {
public:
    explicit VolatileNode(const char* tag) : tag_(tag) {}
    virtual View makeContent(LayoutPass& pass) const = 0;
    // Called while placing, when the node has its identity and before its content is placed. The
    // default asks for nothing.
    virtual void setUp(RenderNode&, LayoutPass&) const {}

    const View& content(const Env& env, LayoutPass& pass) const {
        return pass.built(this, env, nullptr, [&] { return makeContent(pass); });
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        Size s = pass.measure(*content(env, pass).node(), p, env);
        // Notes the question together with its answer, so that a later frame can tell what the
        // parent was told. The node the pass has as standing is left out: it is being laid out
        // alone, and its parent isn't the one asking.
        if (pass.standing != this) pass.noted[this].sizes.push_back({p, env, s});
        return s;
    }
    std::optional<double> explicitGuide(GuideKey key, Size s, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        auto g = content(env, pass).node()->explicitGuide(key, s, p, env, pass);
        // A missing guide is noted as well, since gaining one later would also change what the
        // parent was told.
        if (pass.standing != this) pass.noted[this].guides.push_back({key, s, p, env, g});
        return g;
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        RenderNode& node = parent.addChild(identity, tag_, bounds);
        // Holds both identities: the node's own, and the one it was placed under, which placing it
        // again needs because addChild starts from it.
        if (pass.standing != this) pass.placed.push_back({this, node.identity, identity, bounds, p, env});
        setUp(node, pass);
        content(env, pass).node()->place(bounds, p, env, pass, node, node.identity);
    }

private:
    const char* tag_;
};

class TimelineNode : public VolatileNode {
public:
    TimelineNode(TimelineSchedule schedule, std::function<View(Date)> f)
        : VolatileNode("/timeline"), schedule_(schedule), f_(std::move(f)) {}
    // Without a frame the date is 0, so the content function still gets a value when a view is
    // laid out without a host.
    static Date dateOf(const LayoutPass& pass) { return pass.frame ? pass.frame->date : 0; }
    View makeContent(LayoutPass& pass) const override { return f_(dateOf(pass)); }
    void setUp(RenderNode& node, LayoutPass& pass) const override {
        const Date date = dateOf(pass);
        const double time = pass.frame ? pass.frame->time : 0;
        // A paused schedule sets neither a deadline nor a start.
        if (schedule_.paused) {
            // No entries of its own.
        } else if (schedule_.interval <= 0) {
            node.deadline = 0;  // every frame
        } else {
            // The start is the schedule's own, or else the one the same node had in the previous
            // frame, or else now. Without the middle step the start would move along with each
            // frame, and the next entry would stay a whole interval away.
            std::optional<Date> start = schedule_.from;
            if (!start && pass.frame && pass.frame->previous)
                if (const RenderNode* prev = pass.frame->previous(node.identity)) start = prev->timelineStart;
            if (!start) start = date;
            // Left on the node for the next frame to pick up by identity.
            node.timelineStart = start;
            // Counts the entries passed and takes the next: with start 100, interval 5 and date
            // 112, 2.4 gives 2 and k is 3, so the next entry is at 115. The small addition makes a
            // quotient that rounding left just under 2 count as 2, so an entry just reached isn't
            // scheduled again.
            double k = std::floor((date - *start) / schedule_.interval + 1e-9) + 1;
            // A start in the future makes k negative, and the limit of 0 then picks the start
            // itself: start 100, interval 5 and date 90 give -1, so the next entry is at 100.
            Date next = *start + std::max(k, 0.0) * schedule_.interval;
            // Turns the wait from dates into the frame's own time. The minimum puts the deadline
            // after the present frame even when nothing is left to wait.
            node.deadline = time + std::max(next - date, 1e-6);
        }
    }

private:
    TimelineSchedule schedule_;
    std::function<View(Date)> f_;
};

// Rebuilds its content from an observed object. It has two forms, told apart by follows_: a plain
// body, or a body made from a list of numbers whose changes are animated.
class ObservedNode : public VolatileNode {
public:
    ObservedNode(const ObservableObject& object, std::function<View()> body)
        : VolatileNode("/observed"), changes_(&object.objectWillChange), body_(std::move(body)) {}
    ObservedNode(const ObservableObject& object, std::shared_ptr<const FollowedShapeData> follows,
                 std::function<View(const std::vector<double>&)> body)
        : VolatileNode("/observed"),
          changes_(&object.objectWillChange),
          follows_(std::move(follows)),
          shapeBody_(std::move(body)) {}
    View makeContent(LayoutPass&) const override {
        // Without followed data the first constructor was used, and just body_ is set; with it,
        // just shapeBody_.
        if (!follows_) return body_();
        // The binding of the data's animation is the content's outermost node: the host moves its
        // value along with the shape's data.
        std::vector<double> data = follows_->data();
        // The same numbers draw the shape and serve as the animation's value, so the two can't
        // differ within a pass.
        return shapeBody_(data).animation(follows_->animation, data);
    }
    void setUp(RenderNode& node, LayoutPass& pass) const override {
        // Registers under the node's identity whenever it is placed; follows_ is null for the
        // plain form. Without a host that observes, the view is drawn once and follows nothing.
        if (pass.frame && pass.frame->observe) pass.frame->observe(node.identity, changes_, follows_);
    }

private:
    // Points into the observed object, which therefore has to outlive this node.
    Signal<>* changes_;
    std::function<View()> body_;
    std::shared_ptr<const FollowedShapeData> follows_;
    std::function<View(const std::vector<double>&)> shapeBody_;
};

}  // namespace

ButtonStyle ButtonStyle::plain() {
    return ButtonStyle([](const ButtonConfiguration& c) {
        // Being disabled wins over being pressed: 0.5 for a disabled button, 0.7 for a pressed
        // one, otherwise 1.
        return c.label.opacity(!c.isEnabled ? 0.5 : c.isPressed ? 0.7 : 1);
    });
}

View ButtonStyle::body(const ButtonConfiguration& configuration) const {
    // A style without a function of its own falls back on the plain one, which has a function, so
    // the call goes one step deep at most.
    return make_ ? make_(configuration) : plain().body(configuration);
}

View View::animation(std::optional<Animation> animation, AnimationValue value) const {
    // The binding pairs the animation with the value it watches, and both are copied to the node
    // at each placement.
    RenderNode::AnimationBinding binding{animation, std::move(value)};
    return attach(*this, "/anim", [binding](RenderNode& n) { n.animationBinding = binding; });
}

View View::transition(Transition t) const {
    return attach(*this, "/tr", [t](RenderNode& n) { n.transition = t; });
}

View View::symbolEffect(SymbolEffect effect, bool isActive) const {
    // The modifier leaves its node even when inactive, with an empty effect, so switching the
    // effect on or off doesn't change the identities of the views inside.
    std::optional<SymbolEffect> e;
    if (isActive) e = effect;
    return attach(*this, "/effect", [e](RenderNode& n) { n.pulse = e; });
}

View View::onAppear(std::function<void()> action) const {
    return attach(*this, "/appear", [action](RenderNode& n) { n.onAppear = action; });
}

View View::onDisappear(std::function<void()> action) const {
    return attach(*this, "/disappear", [action](RenderNode& n) { n.onDisappear = action; });
}

View View::onTapGesture(int count, std::function<void()> action) const {
    // One count and its action to a call: a view with a single and a double tap has two nested
    // nodes, not one with two entries.
    return interact(*this, "/tap", [&](Interaction& i) { i.taps.push_back({count, std::move(action)}); });
}
View View::onHover(std::function<void(bool)> action) const {
    return interact(*this, "/hover", [&](Interaction& i) { i.hover = std::move(action); });
}
View View::gesture(DragGesture drag) const {
    return interact(*this, "/drag", [&](Interaction& i) { i.drag = std::move(drag); });
}
View View::onScrollWheel(std::function<void(const ScrollEvent&)> action) const {
    return interact(*this, "/scroll", [&](Interaction& i) { i.scroll = std::move(action); });
}
View View::contentShape(Shape shape) const {
    return interact(*this, "/hitshape", [&](Interaction& i) { i.contentShape = std::move(shape); });
}
View View::allowsHitTesting(bool enabled) const {
    return interact(*this, "/hittest", [&](Interaction& i) { i.hitTesting = enabled; });
}
View View::contextMenu(std::vector<MenuItem> items) const {
    return interact(*this, "/menu", [&](Interaction& i) { i.contextMenu = std::move(items); });
}
View View::help(std::string text) const {
    return interact(*this, "/help", [&](Interaction& i) { i.help = std::move(text); });
}
View View::cursor(Cursor hover, std::optional<Cursor> pressed) const {
    // With no pressed cursor given, that field stays empty rather than repeating the hover cursor.
    return interact(*this, "/cursor", [&](Interaction& i) {
        i.cursor = hover;
        i.pressedCursor = pressed;
    });
}
View View::onDrop(std::vector<std::string> types, std::function<bool(const std::vector<DropItem>&)> perform) const {
    return interact(*this, "/drop", [&](Interaction& i) {
        i.dropTypes = std::move(types);
        i.drop = std::move(perform);
    });
}
View View::onDrag(std::function<DragItem()> item) const {
    return interact(*this, "/dragout", [&](Interaction& i) { i.dragOut = std::move(item); });
}
View View::accessibilityHidden(bool hidden) const {
    // The accessibility modifiers share one tag but still make a node at each call, so a label and
    // a value set on one view sit on two nested nodes.
    return interact(*this, "/ax", [&](Interaction& i) { i.accessibilityHidden = hidden; });
}
View View::accessibilityLabel(std::string label) const {
    return interact(*this, "/ax", [&](Interaction& i) { i.accessibilityLabel = std::move(label); });
}
View View::accessibilityAddTraits(AccessibilityTraits traits) const {
    // Sets the traits of a new node as a whole; those from an earlier call stay on the node inside
    // it.
    return interact(*this, "/ax", [&](Interaction& i) { i.traits = traits; });
}
View View::accessibilityAction(std::function<void()> action) const {
    return interact(*this, "/ax", [&](Interaction& i) { i.accessibilityAction = std::move(action); });
}
View View::accessibilityValue(std::string value) const {
    return interact(*this, "/ax", [&](Interaction& i) { i.accessibilityValue = std::move(value); });
}
View View::accessibilityAdjustableAction(std::function<void(bool)> adjust) const {
    return interact(*this, "/ax", [&](Interaction& i) {
        // One function serves both directions: true to increase, false to decrease. Both closures
        // keep a copy of it.
        i.increment = [adjust] { adjust(true); };
        i.decrement = [adjust] { adjust(false); };
    });
}
View View::keyboardShortcut(KeyboardShortcut shortcut) const {
    return interact(*this, "/key", [&](Interaction& i) { i.shortcut = std::move(shortcut); });
}
View View::accessibilityElementIgnoringChildren() const {
    return interact(*this, "/ax", [&](Interaction& i) { i.accessibilityIgnoresChildren = true; });
}

View Button(std::function<void()> action, View label) {
    return View(std::make_shared<ButtonNode>(std::move(action), std::move(label)));
}
View Button(std::string title, std::function<void()> action) { return Button(std::move(action), Text(std::move(title))); }
View PopUpButton(std::function<std::vector<MenuItem>()> items, View label) {
    // The items are passed on as a function and not fetched here, so the list can differ from one
    // opening to the next.
    return View(std::make_shared<ButtonNode>(nullptr, std::move(label), std::move(items)));
}

namespace detail {
// The state travels without its type, so make and body must agree on what the pointer stands for;
// nothing here checks it.
View statefulView(std::string key, std::function<std::shared_ptr<void>()> make, StateChanges changes,
                  std::function<View(const std::shared_ptr<void>&)> body) {
    return View(std::make_shared<StatefulNode>(std::move(key), std::move(make), std::move(changes), std::move(body)));
}
}  // namespace detail

View TimelineView(TimelineSchedule schedule, std::function<View(Date)> content) {
    return View(std::make_shared<TimelineNode>(schedule, std::move(content)));
}

View Observing(const ObservableObject& object, std::function<View()> body) {
    return View(std::make_shared<ObservedNode>(object, std::move(body)));
}

View Observing(const ObservableObject& object, std::function<std::vector<double>()> data,
               std::optional<Animation> animation, std::function<View(const std::vector<double>&)> body) {
    // The numbers are kept as a function and read anew when the content is built. The bundle is
    // constant and shared, because the node also hands it to the host when it is placed.
    auto follows = std::make_shared<const FollowedShapeData>(FollowedShapeData{std::move(data), animation});
    return View(std::make_shared<ObservedNode>(object, std::move(follows), std::move(body)));
}

}  // namespace pelko::ui
