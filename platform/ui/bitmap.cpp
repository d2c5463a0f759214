#include "platform/ui/bitmap.h"

#include <cairo.h>

#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace pelko::ui {

Bitmap::Bitmap(int width, int height, double scale)
    : Bitmap(adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1)), scale)) {}

Bitmap Bitmap::adopt(cairo_surface_t* surface, double scale) {
    Bitmap b;
    if (!surface) return b;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return b;
    }
    b.surface_ = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    b.scale_ = scale;
    return b;
}

std::optional<Bitmap> Bitmap::readPNG(const std::filesystem::path& path, double scale) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        // RGB24 and the rest: redraw into the one format the kit reads.
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb;
    }
    return adopt(s, scale);
}

int Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0; }
int Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0; }

uint32_t Bitmap::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface_.get()) + x * 4);
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
}

bool Bitmap::writePNG(const std::filesystem::path& path) const {
    if (!surface_) return false;
    return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool Bitmap::writeJPEG(const std::filesystem::path& path, int quality) const {
    if (!surface_) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    cairo_surface_flush(surface_.get());
    const int w = width(), h = height(), stride = cairo_image_surface_get_stride(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Premultiplied pixels over black are the flattened colours already.
    std::vector<unsigned char> row(size_t(w) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned char* src = data + size_t(cinfo.next_scanline) * stride;
        std::copy(src, src + row.size(), row.begin());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

}  // namespace pelko::ui
