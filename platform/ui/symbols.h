// Symbols: the platform's symbol names ("music.note") drawn with the glyphs of the icon set
// (Bootstrap Icons, plain SVG files read by platform/ui/svg_icon.h). Every name the code uses
// must be in the table;
// an unknown name draws nothing and is reported once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui/font.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

enum class SymbolRenderingMode { monochrome, hierarchical, palette, multicolor };

// The icon-set file (without ".svg") that draws a platform symbol name.
std::optional<std::string_view> symbolGlyph(std::string_view platformName);
// Whether the name is in the table and the icon set on this system has its glyph.
bool symbolExists(std::string_view platformName);
// Every platform name in the table, in order.
const std::vector<std::pair<std::string_view, std::string_view>>& symbolTable();
// The colour the multicolour rendering gives a symbol, when it has its own.
std::optional<struct RGBA> symbolMulticolor(std::string_view platformName);

// Masks the current source of cr with the symbol's glyph inside rect (a square of the point
// size). Heavier weights thicken the glyph, which has only one weight of its own.
void drawSymbol(cairo_t* cr, std::string_view platformName, const Rect& rect, FontWeight weight, double deviceScale);
// The glyphs kept as pictures (each symbol at each pixel size and weight drawn, at most a few
// hundred) and their parsed icons: how many bytes of pixels, and letting them all go.
size_t symbolCacheBytes();
void releaseSymbolCache();

}  // namespace pelko::ui
