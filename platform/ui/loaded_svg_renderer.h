// SVG files past the plain reader (platform/ui/svg_icon.h), the themes' application icons
// mostly, drawn by librsvg. librsvg, with libxml2, gdk-pixbuf and what they bring, is kept in
// libPelkoSvg.so and loaded at the first such file, so a program that draws only plain icons
// and bitmaps never maps it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/geometry.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

// Draws the file into viewport (its viewBox fitted, centred); false, with the reason in
// `error`, when it does not read or librsvg cannot be loaded.
bool drawSvgFile(cairo_t* cr, const std::filesystem::path& file, const Rect& viewport, std::string& error);

// Whether librsvg has been loaded by this process.
bool svgRendererLoaded();

}  // namespace pelko::ui
