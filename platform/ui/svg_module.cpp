// libPelkoSvg.so: SVG files drawn by librsvg, the one symbol the program looks up.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>

// Parses the file anew on each call, renders it scaled into the given rectangle of cr, and hands
// any librsvg failure back as text when error is non-null.
extern "C" __attribute__((visibility("default"))) bool pelko_draw_svg(cairo_t* cr, const char* file, double x, double y,
                                                                      double width, double height, std::string* error) {
    GError* failure = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(file, &failure);
    bool drawn = false;
    if (handle) {
        RsvgRectangle viewport{x, y, width, height};
        // failure is still null here, since a handle came back, so both calls can share it.
        drawn = rsvg_handle_render_document(handle, cr, &viewport, &failure);
        g_object_unref(handle);
    }
    if (failure) {
        // Copies the text, because g_error_free releases the message along with the GError.
        if (error) *error = failure->message;
        g_error_free(failure);
    } else if (!drawn && error) {
        *error = "librsvg drew nothing";
    }
    return drawn;
}
