/*
 * Builds a picture of a laptop screen out of views, with the live notch as one of its layers.
 * StagedScreen::body chooses between the lock screen and the menu bar, stacks that with the black
 * housing, the notch's root view and an optional search bar, and lays the stack over the wallpaper
 * or a backdrop. The menu bar takes its height and the width it keeps clear from the same view
 * model that draws the notch, so the two agree. The search bar, lock screen and wallpaper are
 * fixed decoration and take no input.
 */
#include "render/staged_screen.h"

#include "app/notch_root_view.h"
#include "core/platform_words.h"
#include "platform/ui/shape.h"

namespace pelko {

using namespace ui;

const std::vector<std::string>& MenuBarMock::menus() {
    static const std::vector<std::string> titles{"File", "Edit", "View", "Go", "Window", "Help"};
    return titles;
}

const std::vector<std::string>& MenuBarMock::allStatus() {
    static const std::vector<std::string> symbols{"capsule.portrait.tophalf.filled", "battery.75percent", "wifi",
                                                  "switch.2"};
    return symbols;
}

std::vector<std::string> MenuBarMock::status() const {
    if (hasBattery) return allStatus();
    std::vector<std::string> kept;
    // rfind from position 0 can match only at the start, so this is a prefix test: it drops
    // "battery.75percent", whatever charge the name carries, and keeps the other three in order.
    for (const auto& symbol : allStatus())
        if (symbol.rfind("battery", 0) != 0) kept.push_back(symbol);
    return kept;
}

View MenuBarMock::body() const {
    const ui::Color shade = ui::Color::black.opacity(0.18);
    if (!showItems) return View(shade).frame(std::nullopt, notch.height);
    // The wider of the two wins, so the items make way when the notch opens beyond the housing.
    const double middle = std::max(notch.width, reserved);
    const std::vector<std::string> symbols = status();
    // The closure holds copies of the width and the symbols, so it needs nothing from this mock,
    // which is a short-lived local in StagedScreen::body.
    View bar = GeometryReader([middle, symbols](Size space) {
        // Each side gets half of what the middle leaves, less 12 points: 1000 points with a middle
        // of 200 gives 388. A space narrower than the middle gives 0 rather than a negative width.
        const double side = std::max(0.0, (space.width - middle) * 0.5 - 12);
        Views left, right;
        // The rows run from the fullest to the barest because ViewThatFits takes the first one
        // that fits; the last has no menu titles, only the symbol and the bold name.
        for (int n = int(menus().size()); n >= 0; --n) {
            Views row{SystemImage("square.grid.2x2.fill").font(Font::system(15, FontWeight::medium)),
                      Text(platformWords("Finder")).fontWeight(FontWeight::bold)};
            for (int i = 0; i < n; ++i) row.push_back(Text(menus()[size_t(i)]));
            // fixedSize holds a row at its natural width, so a title isn't cut short to squeeze
            // in.
            left.push_back(HStack(20, VerticalAlignment::center, row).fixedSize().padding(Edge::leading, 22));
        }
        for (int n = int(symbols.size()); n >= 0; --n) {
            Views row;
            // Starting at size minus n drops symbols from the left, so those next to the clock
            // stay longest: of four symbols, n = 1 leaves only "switch.2".
            for (size_t i = symbols.size() - size_t(n); i < symbols.size(); ++i) row.push_back(SystemImage(symbols[i]));
            row.push_back(Text("Tue 16:12"));
            right.push_back(HStack(18, VerticalAlignment::center, row).fixedSize().padding(Edge::trailing, 22));
        }
        return HStack(0, VerticalAlignment::center,
                      {ViewThatFits(left, Axis::horizontal).frame(side, std::nullopt, Alignment::leading), Spacer(0),
                       ViewThatFits(right, Axis::horizontal).frame(side, std::nullopt, Alignment::trailing)})
            .frame(std::nullopt, space.height);
    });
    return bar.font(Font::system(14))
        .foregroundStyle(ui::Color::white)
        .frame(std::nullopt, notch.height)
        .background(View(shade));
}

View SearchBarMock() {
    return HStack(12, VerticalAlignment::center,
                  {SystemImage("magnifyingglass").font(Font::system(19, FontWeight::medium)),
                   Text("Search").font(Font::system(21)), Spacer()})
        .foregroundStyle(ui::Color::white.opacity(0.6))
        .padding(Edges::horizontal(), 18)
        .frame(455, 52)
        .background(View(RoundedRectangle(26))
                        .foregroundStyle(ui::Color::level(0.15))
                        .shadow(ui::Color::black.opacity(0.35), 18, 0, 8));
}

View LockScreenMock() {
    return VStack(
               HorizontalAlignment::center, 0,
               {HStack(14, VerticalAlignment::center, {Spacer(), SystemImage("battery.75percent"), SystemImage("wifi")})
                    .font(Font::system(14))
                    .padding(Edge::trailing, 22)
                    .frame(std::nullopt, 32),
                VStack(HorizontalAlignment::center, 0,
                       {Text("Tuesday 20 October")
                            .font(Font::system(20, FontWeight::semibold))
                            .foregroundStyle(ui::Color::white.opacity(0.85)),
                        Text("16:12")
                            .font(Font::system(92, FontWeight::bold, FontDesign::rounded))
                            .foregroundStyle(ui::Color::white.opacity(0.92))})
                    .padding(Edge::top, 70)})
        .foregroundStyle(ui::Color::white);
}

View Wallpaper() {
    // Later layers cover earlier ones, so the two glows lie over the linear gradient. Each fades
    // to its own colour at zero opacity, which avoids a visible rim.
    return ZStack({
        View(LinearGradient{
            Gradient::colors({ui::Color(0.07, 0.09, 0.24), ui::Color(0.24, 0.12, 0.38), ui::Color(0.62, 0.26, 0.40)})}),
        View(RadialGradient{
            Gradient::colors({ui::Color(1.0, 0.55, 0.30, 0.75), ui::Color(1.0, 0.55, 0.30, 0)}), {0.15, 1.05}, 0, 650}),
        View(RadialGradient{
            Gradient::colors({ui::Color(0.25, 0.45, 1.0, 0.55), ui::Color(0.25, 0.45, 1.0, 0)}), {0.90, 0.35}, 0, 600}),
    });
}

View StagedScreen::body(const std::shared_ptr<NotchViewModel>& vm, Date at) const {
    const double s = scale;
    View topBar;
    if (lockScreen) {
        topBar = LockScreenMock();
    } else {
        MenuBarMock bar;
        const bool housing = vm->area.get() != CameraArea::none;
        // Without a housing there is nothing to go around, so the width is 0 and only the menu
        // bar's height counts; if that height is unknown, the notch's own size stands in.
        bar.notch = !housing && vm->menuBarHeight.get() > 0 ? Size{0, vm->menuBarHeight.get()} : vm->notchSize.get();
        // The 28 points leave 14 free on either side: a notch now 400 wide keeps 428 clear.
        bar.reserved = housing ? vm->size().width + 28 : 0;
        bar.showItems = menuItems;
        bar.hasBattery = hasBattery;
        topBar = bar.body();
    }
    const Size notch = vm->notchSize.get();
    View housing = View(UnevenRoundedRectangle({0, 10, 10, 0}))
                       .foregroundStyle(ui::Color::black)
                       .frame(notch.width, notch.height)
                       .opacity(vm->area.get() == CameraArea::notch ? 1 : 0);
    // The order is back to front: the notch must come after the housing to be drawn over it, and
    // the search bar, added last, lies above both.
    Views layers{topBar, housing, NotchRootView::body(vm, at).frame(760, 340)};
    if (searchBarTop)
        layers.push_back(SearchBarMock()
                             .padding(Edge::top, *searchBarTop)
                             .transition(Transition::opacity().combined(Transition::scale(0.94))));
    View scene = ZStack(Alignment::top, layers);
    View ground = backdrop ? Image(*backdrop).resizable() : Wallpaper();
    return ground
        .overlay(GeometryReader([scene, s](Size space) {
                     // At scale 2, a space of 1520 × 680 lays the scene out at 760 × 340 and then
                     // enlarges it from the top centre. Scaling changes the drawing but not the
                     // layout size, so the outer frame restores the real width. The scale divides
                     // here and must be above zero.
                     return scene.frame(space.width / s, space.height / s, Alignment::top)
                         .scaleEffect(s, UnitPoint::top())
                         .frame(space.width, std::nullopt, Alignment::top);
                 }),
                 Alignment::top)
        .clipped();
}

}  // namespace pelko
