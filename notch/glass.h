// Glass for panels and buttons. The platform's glass material exists only on systems that
// have it; this one does not, so every panel draws its fallback and every button its
// fallback fill. The environment value `onGlass` (EnvironmentValues::onGlass, default
// false) still marks content that a glass panel holds, as the glass preview sets it.
#pragma once

#include <functional>
#include <optional>

#include "platform/ui/view.h"

namespace pelko {

// Whether the system offers the glass material (never on this one).
constexpr bool systemHasGlass() { return false; }

// A button's or chip's background: glass where it lies on glass, else `shape` filled with
// `fallback`. Applied with `.modifier(glassBackground(…))`; it always lies behind the content.
struct GlassBackground {
    ui::Shape shape;
    ui::Color fallback;
    std::optional<ui::Color> tint;
    bool isOn = true;
    ui::View operator()(const ui::View& content) const;
};
GlassBackground glassBackground(ui::Shape shape, ui::Color fallback, std::optional<ui::Color> tint = std::nullopt,
                                bool isOn = true);

// A whole panel as glass; without glass, the fallback view as its background.
struct GlassPanel {
    ui::Shape shape;
    std::function<ui::View()> fallback;
    ui::View operator()(const ui::View& content) const;
};
GlassPanel glassPanel(ui::Shape shape, std::function<ui::View()> fallback);

// Switches a panel between glass (with a black fallback) and its own drawing.
struct PanelGlass {
    bool on;
    ui::Shape shape;
    ui::View operator()(const ui::View& content) const;
};

}  // namespace pelko
