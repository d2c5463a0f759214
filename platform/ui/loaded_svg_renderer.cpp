/*
 * Looks up one drawing function in a separately loaded module, once per process, and forwards each
 * draw to it with the viewport as four numbers. The result and the failure text live in statics
 * shared by later calls.
 */
#include "platform/ui/loaded_svg_renderer.h"

#include <atomic>
#include <mutex>

#include "platform/loaded_module.h"
#include "platform/system_log.h"

#ifndef PELKO_SVG_MODULE
#define PELKO_SVG_MODULE ""
#endif

namespace pelko::ui {

namespace {

using DrawSvg = bool (*)(cairo_t*, const char*, double, double, double, double, std::string*);

// Atomic because svgRendererLoaded reads it without passing through the call_once.
std::atomic<bool> loaded{false};

DrawSvg renderer(std::string& error) {
    static std::once_flag once;
    static DrawSvg draw = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        if (void* found = platform::loadedModuleSymbol("libPelkoSvg.so", PELKO_SVG_MODULE, "pelko_draw_svg", failure)) {
            draw = reinterpret_cast<DrawSvg>(found);
            loaded = true;
        } else {
            platform::platformNotice("ui: SVG files past the plain icons cannot be drawn: " + failure);
        }
    });
    // A failed lookup is not tried again; its stored message goes to each later caller.
    if (!draw) error = failure;
    return draw;
}

}  // namespace

bool drawSvgFile(cairo_t* cr, const std::filesystem::path& file, const Rect& viewport, std::string& error) {
    DrawSvg draw = renderer(error);
    return draw &&
           draw(cr, file.c_str(), viewport.minX(), viewport.minY(), viewport.width(), viewport.height(), &error);
}

bool svgRendererLoaded() {
    return loaded;
}

}  // namespace pelko::ui
