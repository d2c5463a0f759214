// Views as values: small immutable trees built by functions (`VStack`, `Text`, …) and
// modifiers (`.frame`, `.padding`, …), rebuilt on every change. A view holds no frame: the
// host lays the tree out with the proposal model (a parent proposes a size, the child picks
// its own, the parent places it) and keeps a render tree matched by identity.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/published.h"
#include "platform/ui/animation.h"
#include "platform/ui/binding.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/color.h"
#include "platform/ui/environment.h"
#include "platform/ui/interaction.h"
#include "platform/ui/shape.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// One axis of a proposal: a number of points, infinity, or none ("your ideal size").
struct ProposedSize {
    std::optional<double> width, height;
    static ProposedSize unspecified() { return {}; }
    static ProposedSize infinite() { return {infinity, infinity}; }
    bool operator==(const ProposedSize&) const = default;
};

// Alignment guides: built-in keys plus keys a caller makes with `custom()`.
struct HorizontalAlignment {
    int id = 1;
    static const HorizontalAlignment leading, center, trailing;
    static HorizontalAlignment custom();
    bool operator==(const HorizontalAlignment&) const = default;
};
inline constexpr HorizontalAlignment HorizontalAlignment::leading{0};
inline constexpr HorizontalAlignment HorizontalAlignment::center{1};
inline constexpr HorizontalAlignment HorizontalAlignment::trailing{2};

struct VerticalAlignment {
    int id = 1;
    static const VerticalAlignment top, center, bottom, firstTextBaseline, lastTextBaseline;
    static VerticalAlignment custom();
    bool operator==(const VerticalAlignment&) const = default;
};
inline constexpr VerticalAlignment VerticalAlignment::top{0};
inline constexpr VerticalAlignment VerticalAlignment::center{1};
inline constexpr VerticalAlignment VerticalAlignment::bottom{2};
inline constexpr VerticalAlignment VerticalAlignment::firstTextBaseline{3};
inline constexpr VerticalAlignment VerticalAlignment::lastTextBaseline{4};

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;
    static const Alignment topLeading, top, topTrailing, leading, center, trailing, bottomLeading, bottom, bottomTrailing;
    bool operator==(const Alignment&) const = default;
};
inline constexpr Alignment Alignment::topLeading{HorizontalAlignment::leading, VerticalAlignment::top};
inline constexpr Alignment Alignment::top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment Alignment::topTrailing{HorizontalAlignment::trailing, VerticalAlignment::top};
inline constexpr Alignment Alignment::leading{HorizontalAlignment::leading, VerticalAlignment::center};
inline constexpr Alignment Alignment::center{HorizontalAlignment::center, VerticalAlignment::center};
inline constexpr Alignment Alignment::trailing{HorizontalAlignment::trailing, VerticalAlignment::center};
inline constexpr Alignment Alignment::bottomLeading{HorizontalAlignment::leading, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottom{HorizontalAlignment::center, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HorizontalAlignment::trailing, VerticalAlignment::bottom};

// What `.alignmentGuide` computes from: the view's size and its other guides.
struct ViewDimensions {
    double width = 0, height = 0;
    std::function<double(HorizontalAlignment)> horizontal;
    std::function<double(VerticalAlignment)> vertical;
    double operator[](HorizontalAlignment a) const { return horizontal(a); }
    double operator[](VerticalAlignment a) const { return vertical(a); }
};

enum class Edge : unsigned { top = 1, leading = 2, bottom = 4, trailing = 8 };
struct Edges {
    unsigned bits = 15;
    constexpr Edges(Edge e) : bits(unsigned(e)) {}
    constexpr Edges(unsigned b) : bits(b) {}
    static constexpr Edges all() { return Edges(15u); }
    static constexpr Edges horizontal() { return Edges(unsigned(Edge::leading) | unsigned(Edge::trailing)); }
    static constexpr Edges vertical() { return Edges(unsigned(Edge::top) | unsigned(Edge::bottom)); }
    constexpr Edges operator|(Edges o) const { return Edges(bits | o.bits); }
    constexpr bool has(Edge e) const { return bits & unsigned(e); }
};
constexpr Edges operator|(Edge a, Edge b) { return Edges(unsigned(a) | unsigned(b)); }

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    bool operator==(const EdgeInsets&) const = default;
};

enum class ContentMode { fit, fill };
enum class Axis { horizontal, vertical };
enum class BlendMode { normal, multiply, screen, overlay, darken, lighten, colorDodge, colorBurn, softLight, hardLight,
                       difference, exclusion, plusLighter, plusDarker, destinationOut };

// `.frame({.width = 56})`: the platform's frame(width:height:alignment:) with named sides.
struct FixedFrame {
    std::optional<double> width = {}, height = {};
    Alignment alignment = Alignment::center;
};

struct FlexFrame {
    std::optional<double> minWidth = {}, idealWidth = {}, maxWidth = {}, minHeight = {}, idealHeight = {}, maxHeight = {};
    Alignment alignment = Alignment::center;
};

class ViewNode;
class View;
struct ButtonConfiguration;

// How a button draws its label, pressed or not: `ButtonStyle::plain()` or any function.
class ButtonStyle {
public:
    using Make = std::function<View(const ButtonConfiguration&)>;
    ButtonStyle() = default;
    explicit ButtonStyle(Make make) : make_(std::move(make)) {}
    static ButtonStyle plain();
    View body(const ButtonConfiguration& configuration) const;

private:
    Make make_;
};

class View {
public:
    View();  // nothing: takes no space and draws nothing
    View(Color color);
    View(Shape shape);  // filled with the foreground
    View(LinearGradient gradient);  // a gradient fills what it is offered, like a colour
    View(RadialGradient gradient);
    explicit View(std::shared_ptr<const ViewNode> node) : node_(std::move(node)) {}

    // Layout
    View frame(std::optional<double> width, std::optional<double> height, Alignment alignment = Alignment::center) const;
    View frame(const FixedFrame& size) const { return frame(size.width, size.height, size.alignment); }
    View frame(const FlexFrame& limits) const;
    View padding(double length = 16) const { return padding(Edges::all(), length); }
    View padding(Edges edges, double length = 16) const;
    View padding(EdgeInsets insets) const;
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    View layoutPriority(double priority) const;
    // Its place among its siblings' drawing order (0 for all by default; later ones on top
    // among equals): higher is drawn over lower, and takes the pointer first.
    View zIndex(double z) const;
    View aspectRatio(std::optional<double> ratio, ContentMode mode) const;
    View scaledToFill() const { return aspectRatio(std::nullopt, ContentMode::fill); }
    View scaledToFit() const { return aspectRatio(std::nullopt, ContentMode::fit); }
    View alignmentGuide(HorizontalAlignment key, std::function<double(const ViewDimensions&)> value) const;
    View alignmentGuide(VerticalAlignment key, std::function<double(const ViewDimensions&)> value) const;
    View background(View view, Alignment alignment = Alignment::center) const;
    View overlay(View view, Alignment alignment = Alignment::center) const;
    View resizable() const;  // images only: stretch to the size offered
    View hidden() const;

    // Identity
    View id(std::string id) const;

    // Animation: changes below this view while `value` changed since the last frame take
    // `animation` (nullopt: they jump), whatever transaction they came with.
    View animation(std::optional<Animation> animation, AnimationValue value) const;
    // How this view comes in and goes away when it is inserted or removed in an animated change.
    View transition(Transition transition) const;
    View contentTransition(ContentTransition transition) const;
    View symbolEffect(SymbolEffect effect, bool isActive = true) const;
    // Run after the frame in which the view came on screen (or left it).
    View onAppear(std::function<void()> action) const;
    View onDisappear(std::function<void()> action) const;

    // Drawing
    View opacity(double opacity) const;
    View offset(double x, double y) const;
    View scaleEffect(double scale, UnitPoint anchor = UnitPoint::center()) const { return scaleEffect(scale, scale, anchor); }
    View scaleEffect(double x, double y, UnitPoint anchor = UnitPoint::center()) const;
    View rotationEffect(double degrees, UnitPoint anchor = UnitPoint::center()) const;
    View clipShape(Shape shape) const;
    View clipped() const;
    View cornerRadius(double radius) const { return clipShape(RoundedRectangle(radius, RoundedCornerStyle::circular)); }
    View shadow(Color color, double radius, double x = 0, double y = 0) const;
    // The same for a view that is opaque inside `caster` (a panel clipped to its outline): the
    // shadow is drawn from the shape alone and kept between frames, so content that moves or
    // changes inside does not redraw it.
    View shadow(Color color, double radius, double x, double y, Shape caster) const;
    View blur(double radius) const;
    View blendMode(BlendMode mode) const;
    View saturation(double amount) const;
    View compositingGroup() const;
    View mask(View mask, Alignment alignment = Alignment::center) const;

    // Environment
    View environment(std::function<void(EnvironmentValues&)> change) const;
    template <class Key>
    View environment(typename Key::Value value) const {
        return environment([value](EnvironmentValues& env) { env.set<Key>(value); });
    }
    template <class T>
    View environmentObject(std::shared_ptr<T> object) const {
        return environment([object](EnvironmentValues& env) { env.objects[std::type_index(typeid(T))] = object; });
    }
    View colorScheme(ColorScheme scheme) const;
    View onGlass(bool value) const;
    View foregroundStyle(Paint paint) const;
    View foregroundStyle(Paint primary, Paint secondary) const;  // palette
    View foregroundColor(Color color) const { return foregroundStyle(color); }
    View font(Font font) const;
    View fontWeight(FontWeight weight) const;
    View monospacedDigit() const;
    View lineLimit(std::optional<int> lines) const;
    View truncationMode(TruncationMode mode) const;
    View minimumScaleFactor(double factor) const;
    View multilineTextAlignment(TextAlignment alignment) const;
    View tracking(double points) const;
    View lineSpacing(double points) const;
    View uppercased() const;  // the platform's textCase(.uppercase)
    View strikethrough(bool on = true) const;
    View symbolRenderingMode(SymbolRenderingMode mode) const;

    // Interaction (fed by the host through ViewHost's events).
    View onTapGesture(std::function<void()> action) const { return onTapGesture(1, std::move(action)); }
    View onTapGesture(int count, std::function<void()> action) const;
    View onHover(std::function<void(bool)> action) const;
    View gesture(DragGesture drag) const;
    View onScrollWheel(std::function<void(const ScrollEvent&)> action) const;
    // The area that takes the pointer for the handlers around it (otherwise what is drawn).
    View contentShape(Shape shape) const;
    View allowsHitTesting(bool enabled) const;
    View disabled(bool disabled = true) const;
    View buttonStyle(ButtonStyle style) const;
    View contextMenu(std::vector<MenuItem> items) const;
    View help(std::string text) const;  // the tooltip
    // The pointer's look over the view, and while a press that began on it lasts. Enabled
    // buttons show the pointing hand unless they say otherwise; elsewhere it is the arrow.
    View cursor(Cursor hover, std::optional<Cursor> pressed = std::nullopt) const;
    View onDrop(std::vector<std::string> types, std::function<bool(const std::vector<DropItem>&)> perform) const;
    View onDrag(std::function<DragItem()> item) const;
    // Text fields below: Return in a one-line field, Escape in any, the focus as one appears,
    // or each time a count that an action raises has grown since the field was last laid out
    // (the caret then at the end), and the colour of the caret and selection (text_field.h).
    View onSubmit(std::function<void()> action) const;
    View onExitCommand(std::function<void()> action) const;
    View focusOnAppear(bool focus = true) const;
    View focusWhenRaised(uint64_t count) const;
    View tint(Color color) const;
    // A key that presses the button below from anywhere in its window (Control on Linux plays
    // the command key's part, as in the edit shortcuts).
    View keyboardShortcut(KeyboardShortcut shortcut) const;
    View keyboardShortcut(std::string key, uint32_t modifiers) const {
        return keyboardShortcut({std::move(key), 0, modifiers});
    }

    // Accessibility is not drawn; kept as data for the host.
    View accessibilityHidden(bool hidden) const;
    View accessibilityLabel(std::string label) const;
    View accessibilityAddTraits(AccessibilityTraits traits) const;
    View accessibilityAction(std::function<void()> action) const;
    View accessibilityValue(std::string value) const;
    // The adjust actions (true: increment) of a slider, stepper or picker.
    View accessibilityAdjustableAction(std::function<void(bool increment)> adjust) const;
    // One element for the subtree, its children's labels ignored.
    View accessibilityElementIgnoringChildren() const;

    // Applies a reusable modifier: anything callable as View(View).
    template <class Modifier>
    View modifier(const Modifier& m) const {
        return m(*this);
    }

    const std::shared_ptr<const ViewNode>& node() const { return node_; }

private:
    std::shared_ptr<const ViewNode> node_;
};

using Views = std::vector<View>;
using Spacing = std::optional<double>;  // none: the platform's default spacing

View EmptyView();
View Text(std::string text);
// One run of a text made of several: its own paint and font, else the text's.
struct TextRun {
    std::string text;
    std::optional<Paint> foreground = std::nullopt;
    std::optional<Font> font = std::nullopt;
};
// A text of several runs set as one (the platform's `Text + Text`): wrapped at word boundaries,
// aligned, limited and truncated as one paragraph, tracking and case running across the runs.
// A run's gradient spans the run, over every line it takes.
View Text(std::vector<TextRun> runs);
View SystemImage(std::string symbolName);  // the platform's Image(systemName:)
View Image(Bitmap bitmap);
View Spacer(std::optional<double> minLength = std::nullopt);
// A one-point separator line across a stack (a horizontal line outside stacks).
View Divider();
// Free drawing: the function draws with Cairo in the view's own space (origin top-left, in
// points) at the size it was given; it takes the size it is offered.
View Canvas(std::function<void(cairo_t*, Size)> draw);

View HStack(Views children);
View HStack(Spacing spacing, Views children);
View HStack(VerticalAlignment alignment, Spacing spacing, Views children);
View HStack(Spacing spacing, VerticalAlignment alignment, Views children);
View VStack(Views children);
View VStack(Spacing spacing, Views children);
View VStack(HorizontalAlignment alignment, Spacing spacing, Views children);
View VStack(Spacing spacing, HorizontalAlignment alignment, Views children);
View ZStack(Views children);
View ZStack(Alignment alignment, Views children);

// The size offered, read by the content.
View GeometryReader(std::function<View(Size)> content);
// The content built from the environment at its place (for views that read it).
View EnvironmentReader(std::function<View(const EnvironmentValues&)> content);
// The first child whose ideal size fits the offer along the axes, else the last.
View ViewThatFits(Views children, std::optional<Axis> only = std::nullopt);
// Content at its ideal length along the axis, clipped; `offset` is the scrolled distance.
View ScrollView(Axis axis, View content, double offset = 0);
// The same, scrolled by the wheel through `offset` (kept inside the content), with a thin
// indicator along the trailing edge while the content is longer than the view.
View ScrollView(Axis axis, View content, Binding<double> offset, bool showsIndicators = true);
// A scroll view whose offset the host keeps under `key` while it is on screen.
View ScrollView(std::string key, Axis axis, View content, bool showsIndicators = true);

// A view with state of its own (the platform's @State and @StateObject): `make` runs when the
// view first comes on screen; the host keeps the state under `key` (unique in its window)
// while a view of that key is laid out, and drops it with the last frame that lacks one. A
// state that is an ObservableObject redraws its host on every change.
template <class T>
View Stateful(std::string key, std::function<std::shared_ptr<T>()> make,
              std::function<View(const std::shared_ptr<T>&)> body);

struct GridItem {
    enum class Kind { fixed, flexible } kind = Kind::flexible;
    double minimum = 10, maximum = infinity;
    double spacing = 8;
    static GridItem fixed(double width, double spacing = 8) { return {Kind::fixed, width, width, spacing}; }
    static GridItem flexible(double minimum = 10, double maximum = infinity, double spacing = 8) {
        return {Kind::flexible, minimum, maximum, spacing};
    }
};
View LazyVGrid(std::vector<GridItem> columns, Spacing spacing, Views children,
               HorizontalAlignment alignment = HorizontalAlignment::center);

struct ButtonConfiguration {
    View label;
    bool isPressed = false;
    bool isEnabled = true;
};

// A button: runs the action when a press that began on it ends on it.
View Button(std::function<void()> action, View label);
View Button(std::string title, std::function<void()> action);
// A button that opens a menu of `items` just below itself (the platform's pop-up button).
View PopUpButton(std::function<std::vector<MenuItem>()> items, View label);

// When a timeline redraws: every n seconds (from its first frame, or from a date), or every
// frame. The content gets the frame's date; between entries nothing is redrawn.
struct TimelineSchedule {
    double interval = 0;  // 0: every frame
    std::optional<Date> from;
    bool paused = false;
    static TimelineSchedule periodic(double interval, std::optional<Date> from = std::nullopt) {
        return {interval, from};
    }
    static TimelineSchedule animation() { return {}; }
    // Nothing to count for now (a paused player's position): the content is drawn at the
    // frame's date when the view is, and asks for no frames of its own.
    static TimelineSchedule stopped() { return {0, std::nullopt, true}; }
};
View TimelineView(TimelineSchedule schedule, std::function<View(Date)> content);

// A view drawn from an object that announces its changes (a model the rest of the tree does
// not read): the host listens to it while the view is laid out, and on a change builds and
// lays out this view alone where it stands, as long as it keeps its size; else the whole tree.
// The object must outlive the views built on it.
View Observing(const ObservableObject& object, std::function<View()> body);
// The same for a view whose changes are those of one drawn shape's animatable data, which `data`
// reads from the object: `body` builds the view around the data, and a change of it takes
// `animation`. Once a change has shown nothing else of the view moving with it, the host
// retargets that shape where it stands, as laying the view out again would, without building it;
// anything else (data of another length, a view laid out anew) goes as Observing does.
View Observing(const ObservableObject& object, std::function<std::vector<double>()> data,
               std::optional<Animation> animation, std::function<View(const std::vector<double>&)> body);

// A child per element, each with the element's identity.
template <class Range, class IdOf, class Make>
Views ForEach(const Range& items, IdOf idOf, Make make) {
    Views out;
    for (const auto& item : items) out.push_back(make(item).id(idOf(item)));
    return out;
}

namespace detail {
using StateChanges = std::function<Signal<>*(const std::shared_ptr<void>&)>;
View statefulView(std::string key, std::function<std::shared_ptr<void>()> make, StateChanges changes,
                  std::function<View(const std::shared_ptr<void>&)> body);
}  // namespace detail

template <class T>
View Stateful(std::string key, std::function<std::shared_ptr<T>()> make,
              std::function<View(const std::shared_ptr<T>&)> body) {
    detail::StateChanges changes = [](const std::shared_ptr<void>& p) -> Signal<>* {
        if constexpr (std::is_base_of_v<ObservableObject, T>)
            return &static_cast<T*>(p.get())->objectWillChange;
        else
            return (void)p, nullptr;
    };
    return detail::statefulView(
        std::move(key), [make = std::move(make)] { return std::static_pointer_cast<void>(make()); }, std::move(changes),
        [body = std::move(body)](const std::shared_ptr<void>& p) { return body(std::static_pointer_cast<T>(p)); });
}

}  // namespace pelko::ui
