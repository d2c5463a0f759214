#include "notch/glass.h"

namespace pelko {

using namespace ui;

View GlassBackground::operator()(const View& content) const {
    // With glass, `onGlass` would choose glass (tinted, or none when !isOn); `isOn` and `tint`
    // play no part in the fallback, so a caller wanting an "off" look passes an off colour.
    return content.background(shape.fill(fallback));
}

GlassBackground glassBackground(Shape shape, ui::Color fallback, std::optional<ui::Color> tint, bool isOn) {
    return GlassBackground{std::move(shape), fallback, tint, isOn};
}

View GlassPanel::operator()(const View& content) const { return content.background(fallback ? fallback() : View()); }

GlassPanel glassPanel(Shape shape, std::function<View()> fallback) { return GlassPanel{std::move(shape), std::move(fallback)}; }

View PanelGlass::operator()(const View& content) const {
    if (!on) return content;
    return content.modifier(glassPanel(shape, [] { return View(ui::Color::black); }));
}

}  // namespace pelko
