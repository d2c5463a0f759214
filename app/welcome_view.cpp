/*
 * Draws the four-page welcome window and plugs it into the guide that steers it. The guide holds
 * the current page, gesture and calendar status; the views here are rebuilt from those values, and
 * their buttons call back into the guide. One demo notch model backs the drawn desktop, so the
 * first two pages show real notch views instead of pictures. The window asks for a redraw when the
 * guide, Settings or the demo model reports a change. installWelcomeGuide supplies the makers of
 * both the demo and the window, so it has to run before the guide needs either.
 */
#include "app/welcome_view.h"

#include <algorithm>
#include <cmath>

#include "app/notch_root_view.h"
#include "core/camera_layout.h"
#include "core/platform_words.h"
#include "core/settings.h"
#include "monitors/camera_mirror.h"
#include "monitors/mirror_view.h"
#include "platform/keys.h"
#include "platform/panel_window.h"
#include "platform/screens.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/window_host.h"
#include "render/demo_model.h"
#include "settings/add_on_picture.h"

namespace pelko {

using namespace ui;
using Page = WelcomeGuide::Page;
using Gesture = WelcomeGuide::Gesture;

namespace {

// A function, not a constant: the named colours are made in another file, maybe after this one.
ui::Color accent() {
    return ui::Color::blue;
}

View plainButton(std::function<void()> action, View label) {
    return Button(std::move(action), std::move(label)).buttonStyle(ButtonStyle::plain());
}

// A large button: grey, or in the accent colour when prominent.
View largeButton(std::string title, std::function<void()> action, bool prominent) {
    // The title is copied here, not moved, because the accessibility label below needs it again.
    View label = Text(title)
                     .font(Font::system(14, FontWeight::medium))
                     .foregroundStyle(ui::Color::white)
                     .padding(EdgeInsets{0, 18, 0, 18})
                     .frame(std::nullopt, 32)
                     .background(RoundedRectangle(8).fill(prominent ? accent() : ui::Color::white.opacity(0.14)));
    return plainButton(std::move(action), label).accessibilityLabel(title);
}

// Whether a trackpad's mark has made its movement since it became current.
struct Moved : ObservableObject {
    // Starts false, so a mark is first drawn at the start of its path; Trackpad sets it to true to
    // send the mark to the other end.
    Published<bool> value{this, false};
};

}  // namespace

// The model starts closed, takes a still image for its camera, and reads the camera layout once,
// here. The setters that follow let a holder of the demo pose it without knowing the type of the
// model.
WelcomeDemo::WelcomeDemo() : model(makeDemoModel(NotchViewModel::Presentation::closed)) {
    model->isPlain = true;
    model->camera.demoImage = demoMirrorImage();
    model->apply(CameraLayout::current());
}
void WelcomeDemo::setPage(NotchPage page) {
    model->page = page;
}
void WelcomeDemo::setForcedPresentation(NotchPresentation presentation) {
    model->forcedPresentation = presentation;
}
// Announces a change by hand. WelcomeWindow subscribes to this signal and answers it with a
// redraw.
void WelcomeDemo::sendChange() {
    model->objectWillChange.send();
}
void WelcomeDemo::showWorldClock() {
    model->clock.tab = ClockState::Tab::world;
}

// Gives null when the guide has no demo or has one of another type. Callers must allow for that:
// DemoScreen then draws its desktop without a notch, and WelcomeWindow leaves out one
// subscription.
std::shared_ptr<NotchViewModel> welcomeDemoModel(const WelcomeGuide& guide) {
    auto* demo = dynamic_cast<WelcomeDemo*>(guide.demo().get());
    return demo ? demo->model : nullptr;
}

View Headline(std::string title, std::optional<std::string> line) {
    Views rows{Text(std::move(title))
                   .font(Font::system(34, FontWeight::bold))
                   .tracking(-0.6)
                   .foregroundStyle(ui::Color::primary)};
    // Without a line there is no second row at all, so the stack leaves no 8-point gap under the
    // title.
    if (line) rows.push_back(Text(*line).font(Font::system(16)).foregroundStyle(ui::Color::secondary));
    return VStack(8, HorizontalAlignment::center, std::move(rows))
        .multilineTextAlignment(TextAlignment::center)
        .frame(FlexFrame{.maxWidth = infinity});
}

// The room the demo may need at its largest: the open notch on each given page, plus the three
// smaller presentations, which are measured whatever pages are passed. DemoScreen shrinks the demo
// by this fixed reach and not by its present size, so the notch does not change scale as it opens
// and closes.
Size demoReach(const NotchViewModel& demo, const std::vector<NotchPage>& pages) {
    using P = NotchPresentation;
    const Size notch = demo.notchSize.get();
    const bool strip = demo.showsStrip();
    const CameraArea area = demo.area.get();
    Size largest;
    // Width and height are maximised separately, so the result may match no single presentation:
    // 400 by 100 and 300 by 200 together give 400 by 200.
    auto take = [&](Size s) { largest = {std::max(largest.width, s.width), std::max(largest.height, s.height)}; };
    for (NotchPage page : pages) take(NotchViewModel::size(P::open, page, notch, strip, area));
    for (P p : {P::music, P::airpods, P::volume}) take(NotchViewModel::size(p, NotchPage::media, notch, strip, area));
    // The open body's shadow reaches 14 points round it and 6 further down.
    const double scale = demo.scale.get();
    // The margins are the shadow's reach with two points to spare: 16 on each side, and 22 below.
    // The top inset is added unscaled, while the body and margins take the demo's scale. A largest
    // size of 400 by 200 at scale 1.25 gives 540 wide, and 277.5 plus the inset high.
    return {(largest.width + 2 * 16) * scale, demo.topInset.get() + (largest.height + 22) * scale};
}

View DemoScreen(const std::shared_ptr<NotchViewModel>& demo, double height, double scale,
                const std::vector<NotchPage>& pages) {
    // A desktop of its own: a wallpaper, a menu bar with the battery, and the demo notch.
    View wallpaper(LinearGradient{
        Gradient::colors({ui::Color(0.20, 0.27, 0.52), ui::Color(0.45, 0.32, 0.58), ui::Color(0.93, 0.55, 0.45)})});
    View menuBar = HStack(0, {Spacer(), SystemImage("battery.75percent")
                                            .font(Font::system(12))
                                            .foregroundStyle(ui::Color::white.opacity(0.9))
                                            .padding(EdgeInsets{0, 0, 0, 12})})
                       .frame(FlexFrame{.maxWidth = infinity})
                       .frame(std::nullopt, 24)
                       .background(ui::Color::black.opacity(0.18));
    View notch = demo ? NotchRootView::body(demo, platform::RunLoop::main().now()) : View();
    // The demo takes the screen's own enlargement (a wide screen's is larger): at `scale` it may
    // not fit the drawn desktop, so it shrinks to what does.
    const Size reach = demo ? demoReach(*demo, pages) : Size{};
    // `scale` is an upper limit, and the tighter of the two directions decides. With a scale of
    // 1.25, a desktop of 600 by 340 and a reach of 720 by 300, the ratios are 0.83 and 1.13, so
    // the demo is drawn at 0.83. The width check skips the division when there is no demo, where
    // the reach is zero.
    View stage = GeometryReader([notch, scale, reach](Size size) {
        double fit = scale;
        if (reach.width > 0) fit = std::min({fit, size.width / reach.width, size.height / reach.height});
        // The notch is laid out in an area divided by the fit and then scaled about the top
        // centre, so it ends up covering the desktop exactly and stays against the top edge. In
        // the example above it is laid out 720 wide and drawn 600 wide. The last frame states the
        // drawn size to the layout.
        return notch.frame(size.width / fit, size.height / fit, Alignment::top)
            .scaleEffect(fit, UnitPoint::top())
            .frame(size.width, size.height, Alignment::top);
    });
    return ZStack(Alignment::top, {wallpaper, menuBar, stage})
        .frame(FlexFrame{.maxWidth = infinity})
        .frame(std::nullopt, height)
        .id("guide-desktop")
        .clipShape(RoundedRectangle(18))
        .overlay(RoundedRectangle(18).strokeBorder(ui::Color::primary.opacity(0.08), 1))
        .accessibilityHidden(true);
}

View WelcomePage(const std::shared_ptr<NotchViewModel>& demo) {
    // Only the wording depends on this; the demo is drawn the same way for each kind of camera
    // area.
    const bool notch = CameraLayout::current().area == CameraArea::notch;
    return VStack(34, HorizontalAlignment::center,
                  {Headline("Welcome to Pelko",
                            notch ? "Your notch, finally useful." : "The top of your screen, finally useful."),
                   DemoScreen(demo, 340, 1.25, {NotchPage::media})});
}

// One trackpad picture whose mark plays its gesture once when the pad becomes current. The state
// is keyed by gesture, so each pad keeps its own.
View Trackpad(Gesture gesture, bool moving) {
    return Stateful<Moved>(
        "trackpad-" + std::to_string(int(gesture)), [] { return std::make_shared<Moved>(); },
        [gesture, moving](const std::shared_ptr<Moved>& movedState) {
            const bool moved = movedState->value.get();
            double dx = 0, dy = 0;
            // Offsets run from the middle of the pad, with the two ends opposite each other, so
            // the mark travels 26 points up or down, or 40 points sideways. A pad that is not
            // current rests at its starting end.
            switch (gesture) {
                case Gesture::point:
                    dy = moved ? -13 : 13;
                    break;
                case Gesture::sideways:
                    dx = moved ? -20 : 20;
                    break;
                case Gesture::down:
                    dy = moved ? 13 : -13;
                    break;
            }
            View mark = gesture == Gesture::point
                            ? SystemImage("cursorarrow").font(Font::system(22, FontWeight::semibold))
                            : HStack(8, {Circle().fill(accent()).frame(16, 16), Circle().fill(accent()).frame(16, 16)});
            // Both the appear handler and the delayed step hold the state weakly. If the page goes
            // away within the quarter second, the step finds nothing and does nothing.
            std::weak_ptr<Moved> weak = movedState;
            auto animate = [weak, moving] {
                auto state = weak.lock();
                if (!state) return;
                // Back to the start first, without an animation, so that a pad chosen a second
                // time plays the whole movement again. The short delay lets the starting position
                // be drawn before the animated change; setting both values at once would leave no
                // movement to see.
                state->value = false;
                if (moving)
                    platform::RunLoop::main().after(0.25, [weak] {
                        if (auto s = weak.lock()) withAnimation(Animation::easeInOut(0.9), [&] { s->value = true; });
                    });
            };
            // The id changes with `moving`, which gives the pad a new identity when it becomes
            // current, so its appear handler runs again and restarts the movement. With a constant
            // id the handler would not run on that change.
            return ZStack({RoundedRectangle(12).fill(ui::Color::quaternary),
                           moving ? RoundedRectangle(12).strokeBorder(accent(), 2)
                                  : RoundedRectangle(12).strokeBorder(ui::Color::primary.opacity(0.12), 1),
                           mark.offset(dx, dy)})
                .onAppear(animate)
                .animation(std::nullopt, AnimationValue(moving))
                .id("trackpad-" + std::to_string(int(gesture)) + (moving ? "-moving" : ""));
        });
}

View HowToPage(WelcomeGuide& guide, const std::shared_ptr<NotchViewModel>& demo) {
    const Gesture current = guide.gesture.get();
    // The pages of all the gestures are gathered, not just the current one's, so the demo keeps
    // the same fit while the user moves between gestures.
    std::vector<NotchPage> pages;
    for (Gesture gesture : guide.gestures()) pages.push_back(WelcomeGuide::notchPage(gesture));
    Views pads;
    // The button handlers keep this bare pointer, so the guide must outlive the views built here.
    WelcomeGuide* g = &guide;
    for (Gesture gesture : guide.gestures()) {
        const bool isCurrent = gesture == current;
        View pad = plainButton([g, gesture] { g->show(gesture); },
                               Trackpad(gesture, isCurrent).frame(104, 66).opacity(isCurrent ? 1 : 0.45))
                       .accessibilityLabel(std::string(WelcomeGuide::caption(gesture)));
        if (isCurrent) pad = pad.accessibilityAddTraits({.isButton = true, .isSelected = true});
        pads.push_back(pad);
    }
    // The captions share their place: the old one fades out before the new one fades in, so the
    // two are never drawn over each other.
    const Transition fade = Transition::asymmetric(
        Transition::opacity().animation(Animation::easeInOut(0.175).delay(0.175)),
        Transition::opacity().animation(Animation::easeInOut(0.175)));
    // The id carries the gesture, so a new gesture means a new caption view and the transition has
    // an old and a new one to work on. The old caption fades out for 0.175 seconds, the new one
    // waits that long and then fades in, 0.35 seconds in all.
    return VStack(28, HorizontalAlignment::center,
                  {Headline(std::string(WelcomeGuide::caption(current)), std::nullopt)
                       .id("caption-" + std::to_string(int(current)))
                       .transition(fade),
                   DemoScreen(demo, 290, 1.15, pages), HStack(14, std::move(pads))});
}

View ReadyPage(WelcomeGuide& guide) {
    WelcomeGuide* g = &guide;
    // An empty note adds no line, so a row has either two or three lines of text.
    auto row = [](std::string title, std::string detail, View control, std::string note = {}) {
        Views lines{Text(std::move(title)).font(Font::system(15, FontWeight::semibold)),
                    Text(std::move(detail)).font(Font::system(13)).foregroundStyle(ui::Color::secondary)};
        if (!note.empty())
            lines.push_back(Text(std::move(note)).font(Font::system(11)).foregroundStyle(ui::Color::secondary));
        return HStack(0, VerticalAlignment::center,
                      {VStack(2, HorizontalAlignment::leading, lines), Spacer(16), control})
            .padding(Edges(Edge::top) | Edges(Edge::bottom), 16);
    };
    View calendarControl;
    // Access is asked for only while it is undecided. Every status other than undecided or full
    // access falls to the default, whose button makes the same call under a different label; what
    // to do then is left to the guide.
    switch (guide.calendarStatus.get()) {
        case platform::CalendarAccess::notDetermined:
            calendarControl = BorderedButton("Allow…", [g] { g->allowCalendar(); });
            break;
        case platform::CalendarAccess::fullAccess:
            calendarControl = SystemImage("checkmark.circle.fill")
                                  .font(Font::system(20))
                                  .foregroundStyle(ui::Color::green)
                                  .accessibilityLabel("Allowed");
            break;
        default:
            calendarControl = BorderedButton("Open Settings…", [g] { g->allowCalendar(); });
            break;
    }
    // The switch keeps no value of its own here: it shows what the guide holds and passes each
    // flip to the guide, so the picture follows the guide after the next redraw.
    View login = Switch(guide.opensAtLogin.get(), [g](bool on) {
                     g->setOpensAtLogin(on);
                 }).accessibilityLabel("Open Pelko when I log in");
    // The calendar row's note, taken from the event store, is left out once full access has been
    // given.
    View card = VStack(0, {row("Open Pelko when I log in", "So it's always there.", login), Divider(),
                           row("See my calendar", "For a nudge and a Join button before calls.", calendarControl,
                               guide.calendarStatus.get() == platform::CalendarAccess::fullAccess
                                   ? std::string()
                                   : platform::EventStore::shared().sourcesLine())})
                    .padding(Edges::horizontal(), 20)
                    .background(RoundedRectangle(16).fill(ui::Color::quaternary.opacity(0.5)));
    return VStack(30, HorizontalAlignment::center,
                  {Headline("Nearly there", std::nullopt), card,
                   Text(platformWords(
                            "macOS will ask before Pelko uses anything else, such as your Downloads folder. You can "
                            "always say no."))
                       .font(Font::system(13))
                       .foregroundStyle(ui::Color::secondary)
                       .multilineTextAlignment(TextAlignment::center)
                       .frame(FlexFrame{.maxWidth = 400})})
        .padding(Edges(Edge::top), 50);
}

// The starters only, until `all` is set. Both cases walk the gallery, so the starters keep their
// relative order when the rest appear among them. Add-ons that this system cannot show are kept
// too; AddOnsPage disables them.
std::vector<AddOn> AddOnsPageState::choices() const {
    std::vector<AddOn> out;
    for (AddOn a : AddOn::gallery())
        if (all.get() || AddOn::starters().count(a)) out.push_back(a);
    return out;
}

// A reason for being unavailable replaces the tagline. The reason follows the title as a sentence
// of its own and must bring its own full stop, while the tagline continues the title's sentence
// and gets its full stop here.
std::string AddOnsPageState::line(AddOn addOn) {
    std::string title(addOn.title());
    if (auto why = addOn.whyUnavailable()) return title + ". " + std::string(*why);
    return title + " " + std::string(addOn.tagline()) + ".";
}

// Breaks the children into rows from left to right, each at its own preferred size. With width
// 100, spacing 8 and children 40, 40 and 30 wide, the second ends at 88 and stays, while the third
// would end at 126 and starts a new row. There is at least one row in the result, and it is empty
// when there are no children.
std::vector<std::vector<Flow::Item>> Flow::lines(const std::vector<LayoutSubview>& subviews, double width) const {
    std::vector<std::vector<Item>> out(1);
    double x = 0;
    for (size_t i = 0; i < subviews.size(); ++i) {
        Size size = subviews[i].sizeThatFits(ProposedSize::unspecified());
        // `x` already includes the gap before this child, and no gap after it is counted, so a row
        // may fill the width exactly. The empty check lets a child wider than the whole width take
        // a row to itself without leaving an empty one before it.
        if (x + size.width > width && !out.back().empty()) {
            out.emplace_back();
            x = 0;
        }
        out.back().push_back({i, size});
        x += size.width + spacing;
    }
    return out;
}

Size Flow::sizeThatFits(const ProposedSize& proposal, const std::vector<LayoutSubview>& subviews) const {
    // A missing or infinite width would put everything in one endless row, so 560 is used instead.
    double width = proposal.width && std::isfinite(*proposal.width) ? *proposal.width : 560;
    auto rows = lines(subviews, width);
    double height = 0;
    for (const auto& line : rows) {
        double tallest = 0;
        for (const auto& item : line) tallest = std::max(tallest, item.size.height);
        height += tallest;
    }
    // Safe from wrapping below zero because lines() returns at least one row. Three rows of 32
    // with spacing 8 come to 96 + 16 = 112.
    height += spacing * double(rows.size() - 1);
    // The full width is claimed, not just the widest row's, which gives placeSubviews the space to
    // centre rows in.
    return {width, height};
}

// Runs the same row breaking again with the width it was given. The rows match the measured height
// as long as that width is the one sizeThatFits returned.
std::vector<SubviewPlacement> Flow::placeSubviews(const Rect& bounds, const ProposedSize&,
                                                  const std::vector<LayoutSubview>& subviews) const {
    std::vector<SubviewPlacement> out(subviews.size());
    double y = bounds.minY();
    for (const auto& line : lines(subviews, bounds.width())) {
        double width = 0, tallest = 0;
        for (const auto& item : line) width += item.size.width, tallest = std::max(tallest, item.size.height);
        // An empty row is skipped because its size less one would wrap round to a huge unsigned
        // number.
        if (!line.empty()) width += spacing * double(line.size() - 1);
        // Each row is centred by itself. In bounds 100 wide from zero, two children of 40 with a
        // gap of 8 take 88, so they start at 6 and 54.
        double x = bounds.minX() + bounds.width() / 2 - width / 2;
        for (const auto& item : line) {
            // Placements go back in the order of the children, which is why each item carries its
            // index. Items share the row's top edge, so a shorter one is not centred against a
            // taller neighbour.
            out[item.index] = {{x, y}, {item.size.width, item.size.height}};
            x += item.size.width + spacing;
        }
        y += tallest + spacing;
    }
    return out;
}

View Flow::operator()(Views children) const {
    // The layout functions capture a copy because they outlive this call, and the Flow itself is
    // often a temporary, as in AddOnsPage.
    Flow flow = *this;
    return LayoutView(
        {[flow](const ProposedSize& p, const std::vector<LayoutSubview>& s) { return flow.sizeThatFits(p, s); },
         [flow](const Rect& b, const ProposedSize& p, const std::vector<LayoutSubview>& s) {
             return flow.placeSubviews(b, p, s);
         }},
        std::move(children));
}

// The page's own state is just the add-on being described and whether the full list is open. Which
// add-ons are on lives in Settings, whose changes make the window redraw.
View AddOnsPage() {
    return Stateful<AddOnsPageState>(
        "welcome-add-ons", [] { return std::make_shared<AddOnsPageState>(); },
        [](const std::shared_ptr<AddOnsPageState>& state) {
            const auto& enabled = Settings::shared().addOns.get();
            const AddOn shown = state->shown.get();
            // Handlers hold the state weakly, so a view kept by the state's owner does not keep
            // the state alive, and a late click or hover is ignored.
            std::weak_ptr<AddOnsPageState> weak = state;
            auto show = [weak](AddOn a) {
                if (auto s = weak.lock()) withAnimation(Animation::easeInOut(0.2), [&] { s->shown = a; });
            };
            Views chips;
            for (AddOn addOn : state->choices()) {
                // One this system cannot show is greyed and off, with nothing to add.
                const auto why = addOn.whyUnavailable();
                // An unavailable add-on is drawn as off even if Settings still lists it; the
                // stored choice is not altered.
                const bool on = !why && enabled.count(addOn) > 0;
                Views face;
                if (!why)
                    face.push_back(SystemImage(on ? "checkmark" : "plus").font(Font::system(10, FontWeight::bold)));
                face.push_back(Text(std::string(addOn.title())).font(Font::system(13, FontWeight::medium)));
                View label = HStack(6, VerticalAlignment::center, std::move(face))
                                 .foregroundStyle(on ? ui::Color::white : ui::Color::primary)
                                 .padding(EdgeInsets{0, 13, 0, 13})
                                 .frame(std::nullopt, 32)
                                 .background(Capsule().fill(on ? accent() : ui::Color::primary.opacity(0.08)))
                                 .contentShape(Capsule());
                View chip = plainButton(
                                [addOn, on, show] {
                                    // Writes the opposite of what was drawn, so each press depends
                                    // on the redraw that follows the last change. Describing the
                                    // add-on here as well covers presses that come without a
                                    // hover, such as from the keyboard.
                                    addOn.set(!on);
                                    show(addOn);
                                },
                                label)
                                .onHover([addOn, show](bool inside) {
                                    // Leaving a chip changes nothing, so the headline and picture
                                    // stay on the last add-on shown.
                                    if (inside) show(addOn);
                                })
                                .disabled(why.has_value())
                                .help(std::string(why ? *why : addOn.detail()))
                                .accessibilityLabel(std::string(addOn.title()))
                                .id(std::string("chip-") + std::string(addOn.rawName()));
                if (on) chip = chip.accessibilityAddTraits({.isButton = true, .isSelected = true});
                chips.push_back(chip);
            }
            Views rows{Headline("Make it yours", AddOnsPageState::line(shown))};
            // The picture and the "See all" chip belong to the short list. Once `all` is set, both
            // go and the space is left to the chips; nothing on this page sets it back.
            if (!state->all.get()) {
                // The id names the add-on, so showing another one replaces the view and the two
                // pictures fade across within the animation started by `show`.
                rows.push_back(AddOnPicture::view(shown)
                                   .frame(500, 256)
                                   .clipShape(RoundedRectangle(18))
                                   .id(std::string("picture-") + std::string(shown.rawName()))
                                   .transition(Transition::opacity())
                                   .accessibilityHidden(true));
                chips.push_back(plainButton(
                                    [weak] {
                                        if (auto s = weak.lock())
                                            withAnimation(Animation::easeInOut(0.25), [&] { s->all = true; });
                                    },
                                    Text("See all " + std::to_string(AddOn::allCases().size()))
                                        .font(Font::system(13, FontWeight::medium))
                                        .foregroundStyle(accent())
                                        .padding(EdgeInsets{0, 8, 0, 8})
                                        .frame(std::nullopt, 32))
                                    .accessibilityLabel("See all " + std::to_string(AddOn::allCases().size()))
                                    .id("see-all"));
            }
            rows.push_back(Flow{8}(std::move(chips)));
            return VStack(20, HorizontalAlignment::center, std::move(rows));
        });
}

View WelcomeView(WelcomeGuide& guide, const std::shared_ptr<NotchViewModel>& demo) {
    const Page page = guide.page.get();
    View content;
    switch (page) {
        case Page::welcome:
            content = WelcomePage(demo);
            break;
        case Page::howTo:
            content = HowToPage(guide, demo);
            break;
        case Page::addOns:
            content = AddOnsPage();
            break;
        case Page::ready:
            content = ReadyPage(guide);
            break;
    }
    // In from the trailing edge and out to the leading one, whichever way the page went.
    View area = content.padding(EdgeInsets{48, 40, 0, 40})
                    .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
                    .id("welcome-page-" + std::to_string(int(page)))
                    .transition(Transition::asymmetric(
                        Transition::move(TransitionEdge::trailing).combined(Transition::opacity()),
                        Transition::move(TransitionEdge::leading).combined(Transition::opacity())));
    Views dots;
    // One dot for each page. This relies on the pages numbering 0 to 3 in the order they are
    // visited; a further page needs the count here raised as well as a case in the switch above.
    for (int i = 0; i < 4; ++i)
        dots.push_back(Circle().fill(i == int(page) ? accent() : ui::Color::secondary.opacity(0.35)).frame(7, 7));
    WelcomeGuide* g = &guide;
    Views bar{HStack(7, std::move(dots)), Spacer()};
    // The first page has nothing to go back to, so Back is left out, not disabled.
    if (page != Page::welcome)
        bar.push_back(largeButton(
            "Back", [g] { withAnimation(Animation::easeInOut(0.3), [&] { g->back(); }); }, false));
    // The last page calls next() too, under another label, and leaves it to the guide to finish.
    // Wrapping the call in an animation is what makes the page transition above run.
    bar.push_back(largeButton(
                      page == Page::ready ? "Start Using Pelko" : "Continue",
                      [g] { withAnimation(Animation::easeInOut(0.3), [&] { g->next(); }); }, true)
                      .keyboardShortcut(KeyboardShortcut{"", platform::Keysym::returnKey, 0}));
    // The size is fixed to that of the window, and clipping keeps pages from drawing outside it
    // while they slide. The dark scheme is set outright, which suits the fixed dark background.
    return VStack(0,
                  {area,
                   HStack(std::nullopt, VerticalAlignment::center, std::move(bar)).padding(EdgeInsets{22, 28, 22, 28})})
        .frame(kWelcomeWidth, kWelcomeHeight)
        .clipped()
        .background(ui::Color::level(0.13))
        .colorScheme(ColorScheme::dark);
}

namespace {

// Owns the platform window and the host that draws into it, and joins both to the guide. The guide
// is held by reference and must outlive this object.
class WelcomeWindow final : public WelcomeGuide::Window {
public:
    WelcomeWindow(WelcomeGuide& guide, platform::RunLoop& loop) : guide_(guide) {
        platform::WindowStyle style;
        style.title = "Welcome to Pelko";
        window_ = platform::WindowSystem::shared().makeWindow(centred(), style);
        // Fetched before the host is made, because the host's builder passes it to WelcomeView.
        demo_ = welcomeDemoModel(guide_);
        host_ = std::make_unique<ui::WindowHost>(*window_, loop, [this] { return WelcomeView(guide_, demo_); });
        // The views read from three separate sources, so each needs its own subscription; without
        // the one for Settings, a chip would not show its new state after a press.
        changes_.push_back(guide_.objectWillChange.subscribe([this] { host_->setNeedsDisplay(); }));
        changes_.push_back(Settings::shared().objectWillChange.subscribe([this] { host_->setNeedsDisplay(); }));
        if (demo_) changes_.push_back(demo_->objectWillChange.subscribe([this] { host_->setNeedsDisplay(); }));
        // A close asked for by the user takes the same path as one from the guide, so the guide
        // hears of both.
        window_->onCloseRequest = [this] { close(); };
    }
    ~WelcomeWindow() override {
        // The host refers to the window and goes first. The close handler captures this object, so
        // it is cleared before the window itself is destroyed.
        host_.reset();
        window_->onCloseRequest = nullptr;
    }
    void makeKeyAndOrderFront() override {
        window_->orderFront();
        window_->makeKey();
        host_->setNeedsDisplay();
    }
    // Hides the window, then tells the guide. That call comes last, so no member is touched here
    // after the guide has reacted.
    void close() override {
        window_->orderOut();
        guide_.windowWillClose();
    }

private:
    static Rect centred() { return platform::ScreensService::shared().centredOnMain({kWelcomeWidth, kWelcomeHeight}); }

    WelcomeGuide& guide_;
    std::unique_ptr<platform::PanelWindow> window_;
    std::shared_ptr<NotchViewModel> demo_;
    // Declared after the window it refers to, so that it is also destroyed before it.
    std::unique_ptr<ui::WindowHost> host_;
    std::vector<Subscription> changes_;
};

}  // namespace

// Connects the shared guide to the real camera check, demo and window. The loop is captured by
// reference and must live for as long as the guide may make a window. The demo has to be a
// WelcomeDemo, since welcomeDemoModel finds the model by casting to that type.
void installWelcomeGuide(platform::RunLoop& loop) {
    WelcomeGuide::shared().hasCamera = [] { return MacCamera::isAvailable(); };
    WelcomeGuide::shared().setMakers(
        [] { return std::make_shared<WelcomeDemo>(); },
        [&loop](WelcomeGuide& guide) { return std::make_unique<WelcomeWindow>(guide, loop); });
}

}  // namespace pelko
