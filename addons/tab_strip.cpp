/*
 * Lays out a row in which the tabs take the flexible width and the capsule buttons follow. body()
 * hands tabs() the width it gets from a GeometryReader; slots() turns that width into a slot count
 * and first() picks the leftmost tab to show. Scrolling shifts the whole row behind a clip. No
 * state is kept here: clicks go to the callbacks, the StayAwake model or the settings window.
 */
#include "addons/tab_strip.h"

#include <algorithm>

#include "notch/glass.h"
#include "settings/settings_window.h"

namespace pelko {

using namespace ui;

namespace {

// One capsule quick button; the label is its help and its accessibility label.
View icon(const std::string& symbol, const std::string& label, bool selected, std::optional<ui::Color> tint,
          std::function<void()> action) {
    View face = SystemImage(symbol)
                    .font(Font::system(12, FontWeight::semibold))
                    .foregroundStyle(tint.value_or(ui::Color::white))
                    .opacity(tint || selected ? 1 : 0.45)
                    .frame(28, 22)
                    .modifier(glassBackground(Capsule(), selected ? ui::Color::white.opacity(0.16) : ui::Color::clear,
                                              std::nullopt, selected))
                    .contentShape(Capsule());
    return Button(
               [action = std::move(action)] {
                   // Calling an empty std::function throws, and a callback field may have been
                   // left unset.
                   if (action) action();
               },
               face)
        .buttonStyle(ButtonStyle::plain())
        .help(label)
        .accessibilityLabel(label);
}

}  // namespace

// Rounds down to whole slots: a width of 100 gives int(100 / 30) = 3. Zero, negative and narrow
// widths give 1, so callers never get zero slots.
int TabStrip::slots(double width) {
    const int n = width > 0 ? int(width / slotWidth) : 0;
    return n < 2 ? 1 : n;
}

int TabStrip::first(int count, int index, double width) {
    const int n = slots(width);
    // With 8 tabs, 5 slots and index 6, the last allowed start is 8 - 5 = 3 and centring asks for
    // 6 - 2 = 4, so 3 wins. Index 1 asks for -1, which becomes 0.
    return std::min(std::max(count - n, 0), std::max(index - n / 2, 0));
}

View TabStrip::tabs(Size size) const {
    const int count = int(pages.size());
    const int n = slots(size.width);
    auto at = std::find(pages.begin(), pages.end(), page);
    const int selected = at == pages.end() ? 0 : int(at - pages.begin());
    const int shown = first(count, selected, size.width);

    Views row;
    // Tabs out of sight are built too, so the row can slide to them. The tab's 29 points and the
    // stack's spacing of 1 make one slot, which the offset below counts in.
    for (NotchPage p : pages)
        row.push_back(tab(p, slotWidth - 1).frame({.height = size.height}).id(std::string(p.rawName())));
    const bool hiddenBefore = shown > 0, hiddenAfter = shown + n < count;
    auto edge = [](bool hidden) { return ui::Color::black.opacity(hidden ? 0.15 : 1); };
    LinearGradient fade{
        Gradient({{edge(hiddenBefore), 0}, {ui::Color::black, 0.1}, {ui::Color::black, 0.9}, {edge(hiddenAfter), 1}}),
        UnitPoint::leading(), UnitPoint::trailing()};
    return HStack(VerticalAlignment::center, 1, row)
        .fixedSize(true, false)
        .offset(-slotWidth * shown, 0)
        .animation(Animation::spring(0.35, 0.85), shown)
        .frame(std::min(n * slotWidth, size.width), size.height, Alignment::leading)
        .clipped()
        .mask(View(fade))
        .frame(size.width, size.height, Alignment::leading);
}

View TabStrip::body() const {
    // The closure holds its own copy of the strip, as body() may be called on a temporary.
    Views items{GeometryReader([strip = *this](Size size) { return strip.tabs(size); })};
    if (!isLocked) {
        if (addOns.contains(AddOn::awake)) {
            StayAwake* model = &awake;
            const bool on = awake.isOn.get();
            items.push_back(icon(on ? "cup.and.saucer.fill" : "cup.and.saucer",
                                 on ? "Staying awake. Click to allow sleep" : "Stay awake", false,
                                 on ? std::optional(ui::Color::orange) : std::nullopt,
                                 [model, on] { model->set(!on); }));
        }
        if (addOns.contains(AddOn::colour))
            items.push_back(icon("eyedropper", "Pick a colour", false, std::nullopt, pickColour));
        if (addOns.contains(AddOn::capture))
            items.push_back(icon("text.viewfinder", "Copy text from the screen", false, std::nullopt, captureText));
        if (addOnsButton) items.push_back(addOnsButton().padding(Edges::horizontal(), 3));
    }
    items.push_back(
        icon("gearshape.fill", "Pelko Settings", false, std::nullopt, [] { SettingsWindow::shared().show(); }));
    return HStack(VerticalAlignment::center, 0, items).padding(Edges::horizontal(), 14).frame({.height = 30});
}

}  // namespace pelko
