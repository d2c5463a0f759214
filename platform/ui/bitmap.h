// A picture in memory: premultiplied ARGB32 pixels with a scale factor (pixels per point).
// Views draw into one (the offscreen host) and draw one (Image). Copies share the pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/picture.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pelko::ui {

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, double scale = 1);  // transparent
    // Takes over one reference to an image surface.
    static Bitmap adopt(cairo_surface_t* surface, double scale = 1);
    // PNG or JPEG bytes, told apart by their first bytes; none when they do not decode, end
    // before the picture does, or claim more than maxSide pixels on a side or maxPixels in all.
    static std::optional<Bitmap> decode(std::string_view bytes, double scale = 1);
    // The same, as a picture for a model to keep.
    static std::optional<platform::Picture> decodePicture(std::string_view bytes);
    static constexpr uint32_t maxSide = 16384;
    static constexpr uint64_t maxPixels = uint64_t(1) << 25;  // an 8K screen; 128 MB of pixels
    static std::optional<Bitmap> readPNG(const std::filesystem::path& path, double scale = 1);
    // A file decoded as above.
    static std::optional<Bitmap> read(const std::filesystem::path& path, double scale = 1);
    static Bitmap fromPicture(const platform::Picture& picture, double scale = 1);
    platform::Picture picture() const;
    // A copy whose shorter side is at most `side` pixels (the aspect kept), drawn with a good
    // filter; the bitmap itself when it is that small already.
    Bitmap thumbnail(int side) const;
    // Makes platform::loadPicture decode with the kit (the program does this at start).
    static void installPictureLoader();

    bool isNull() const { return !surface_; }
    int width() const;
    int height() const;
    double scale() const { return scale_; }
    Size pointSize() const { return {width() / scale_, height() / scale_}; }

    // The pixel as 0xAARRGGBB, not premultiplied.
    uint32_t pixel(int x, int y) const;
    bool writePNG(const std::filesystem::path& path) const;
    // The PNG file's bytes; empty when encoding failed.
    std::string pngData() const;
    // Alpha is flattened onto black first (JPEG has none). Quality 0…100.
    bool writeJPEG(const std::filesystem::path& path, int quality = 90) const;

    cairo_surface_t* surface() const { return surface_.get(); }
    // Unique to these pixels (copies share it), for telling frames apart: a bitmap's pixels
    // are drawn before it is shown and never changed after.
    uint64_t id() const { return id_; }

private:
    std::shared_ptr<cairo_surface_t> surface_;
    double scale_ = 1;
    uint64_t id_ = 0;
};

}  // namespace pelko::ui
