/*
 * Turns PNG and JPEG data into cairo ARGB32 surfaces or plain pixel pictures, and writes surfaces
 * back out as files. Every surface the code keeps passes through adopt(), which turns a failed one
 * into a null bitmap, so callers test for null instead of asking cairo. The decoders check the
 * claimed size before they allocate pixels. Pixels are held premultiplied, so pixel() and the PNG
 * writer convert them to straight alpha. Where pixel memory is touched directly, cairo is flushed
 * before reading and told after writing, since it may otherwise work from stale contents.
 */
#include "platform/ui/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// libjpeg needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/files.h"

namespace pelko::ui {

// Sizes below 1 are raised to 1, so an empty request still gives a drawable surface. Where cairo
// cannot make the surface it returns one in an error state, and the bitmap comes out null.
Bitmap::Bitmap(int width, int height, double scale)
    : Bitmap(adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1)), scale)) {}

// Takes over the caller's reference in every case: a good surface is kept and a failed one
// destroyed here, so the caller must not destroy it afterwards.
Bitmap Bitmap::adopt(cairo_surface_t* surface, double scale) {
    Bitmap b;
    if (!surface) return b;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return b;
    }
    b.surface_ = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    b.scale_ = scale;
    // One counter serves all bitmaps and is atomic, so two threads never draw the same id. Failed
    // surfaces return earlier and use none up.
    static std::atomic<uint64_t> next{1};
    b.id_ = next++;
    return b;
}

namespace {

// Larger pictures are refused before any pixel memory is taken: a cover of a few kilobytes may
// claim any size in its header.
bool acceptableSize(uint64_t width, uint64_t height) {
    // The parameters are 64 bits wide so that the product of two 32-bit header values cannot wrap
    // round and slip under the limit.
    return width > 0 && height > 0 && width <= Bitmap::maxSide && height <= Bitmap::maxSide &&
           width * height <= Bitmap::maxPixels;
}

// Each byte is widened before its shift, because a byte of 0x80 or more moved up 24 places would
// overflow a signed int. The bytes 00 00 01 2C give 300.
uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::optional<Bitmap> decodePNG(std::string_view bytes, double scale) {
    // The header chunk comes first: the signature, then IHDR's length, name, width and height.
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // 24 bytes are needed because the width sits at offsets 16 to 19 and the height at 20 to 23.
    // The length is tested first, so the comparisons after it never read past the end.
    if (bytes.size() < 24 || std::memcmp(b, signature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0 ||
        !acceptableSize(bigEndian32(b + 16), bigEndian32(b + 20)))
        return std::nullopt;
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* out, unsigned int length) {
            // The closure is the address of this function's own copy of the view. Each read cuts
            // what it used off the front, so the view itself is the read position and the caller's
            // bytes stay as they were.
            auto* rest = static_cast<std::string_view*>(closure);
            // A truncated file ends as a cairo read error here instead of a copy beyond the data.
            if (rest->size() < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(out, rest->data(), length);
            rest->remove_prefix(length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    // On failure cairo returns a surface in an error state, not null, and it still has to be
    // released.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        // RGB24 and the rest: redraw into the one format the kit reads.
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        // If this surface cannot be made, the drawing calls on it do nothing, and adopt() below
        // reports the failure as a null bitmap.
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb;
    }
    Bitmap decoded = Bitmap::adopt(s, scale);
    if (decoded.isNull()) return std::nullopt;
    return decoded;
}

// `mgr` must stay the first member: libjpeg hands its callbacks a pointer to it, and they cast
// that pointer back to the whole struct to reach `jump`.
struct JpegFailure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Decodes with libjpeg's documented recovery: a damaged file jumps back here instead of
// ending the program. `rows` gives the memory for the BGRA rows of a picture of the size it is
// told (its first row, and the stride through `stride`), or null to give up.
template <class Rows>
bool decodeJPEGRows(std::string_view bytes, Rows rows) {
    jpeg_decompress_struct cinfo;
    JpegFailure err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // libjpeg requires that this callback does not return, so it jumps out with the value 1, which
    // makes the setjmp test below fail.
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1); };
    err.mgr.output_message = [](j_common_ptr) {};  // warnings about damaged data are not ours to print
    // Data that ends before the picture's last row is decoded is refused: libjpeg would make up
    // every row after it, and a few bytes that claim a large picture would cost its whole decoding.
    err.mgr.emit_message = [](j_common_ptr c, int level) {
        auto* d = reinterpret_cast<j_decompress_ptr>(c);
        // A negative level marks a warning about damaged data. If the data ends at row 60 of 100
        // the decoding is given up; if all 100 rows are out and only the end marker is missing,
        // the picture is kept.
        if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF && d->output_scanline < d->output_height)
            std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1);
    };
    volatile bool done = false;  // survives the jump
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        // Blue, green, red, alpha in memory is cairo's ARGB32 on a little-endian machine, so rows
        // need no conversion. The alpha is filled with 255, which makes premultiplied and straight
        // colours the same.
        cinfo.out_color_space = JCS_EXT_BGRA;
        // Works out the output size from the header alone, so it can be checked before
        // jpeg_start_decompress() takes its working memory.
        jpeg_calc_output_dimensions(&cinfo);
        size_t stride = 0;
        unsigned char* data = acceptableSize(cinfo.output_width, cinfo.output_height)
                                  ? rows(int(cinfo.output_width), int(cinfo.output_height), stride)
                                  : nullptr;
        if (data) {
            jpeg_start_decompress(&cinfo);
            while (cinfo.output_scanline < cinfo.output_height) {
                // Rows are placed by the given stride, not by width times four, because a cairo
                // row may have padding at its end.
                JSAMPROW row = data + size_t(cinfo.output_scanline) * stride;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
            // Set only once the last row is read and libjpeg has finished; a jump from any call
            // above skips it, so a partly filled picture is reported as a failure.
            done = true;
        }
    }
    // Reached after success, a refused size and a jump alike, so libjpeg's memory is released on
    // each of these ways out.
    jpeg_destroy_decompress(&cinfo);
    return done;
}

std::optional<Bitmap> decodeJPEG(std::string_view bytes, double scale) {
    std::optional<Bitmap> bitmap;
    // Creates the bitmap only when the decoder knows the size and has accepted it. The pointer
    // returned stays valid because `bitmap` outside the lambda holds the surface.
    auto rows = [&](int w, int h, size_t& stride) -> unsigned char* {
        bitmap = Bitmap::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), scale);
        if (bitmap->isNull()) return nullptr;
        stride = size_t(cairo_image_surface_get_stride(bitmap->surface()));
        return cairo_image_surface_get_data(bitmap->surface());
    };
    // An empty `bitmap` means that the decoder failed before it asked for rows.
    if (!decodeJPEGRows(bytes, rows) || !bitmap || bitmap->isNull()) return std::nullopt;
    // libjpeg wrote to the memory without cairo knowing, so cairo must drop anything it has cached
    // about the surface.
    cairo_surface_mark_dirty(bitmap->surface());
    return bitmap;
}

bool isJPEG(std::string_view bytes) {
    // A plain char may be signed, in which case 0xff would read as -1 and never match, hence the
    // casts.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
           static_cast<unsigned char>(bytes[1]) == 0xd8;
}

}  // namespace

std::optional<Bitmap> Bitmap::decode(std::string_view bytes, double scale) {
    if (isJPEG(bytes)) return decodeJPEG(bytes, scale);
    // Whatever does not start as a JPEG is tried as PNG, which checks its own signature, so other
    // formats come back as nullopt.
    return decodePNG(bytes, scale);
}

std::optional<platform::Picture> Bitmap::decodePicture(std::string_view bytes) {
    if (isJPEG(bytes)) {
        // Straight into the picture's own rows: a large cover is not copied once more.
        platform::Picture picture;
        auto rows = [&](int w, int h, size_t& stride) {
            picture.width = w, picture.height = h;
            // Sized once, before the address is handed out: a later resize could move the rows
            // while the decoder still writes to them. The rows are packed, so a width of 600 gives
            // a stride of 2400 bytes.
            picture.pixels.resize(size_t(w) * size_t(h));
            stride = size_t(w) * 4;
            return reinterpret_cast<unsigned char*>(picture.pixels.data());
        };
        if (!decodeJPEGRows(bytes, rows)) return std::nullopt;
        return picture;
    }
    // The scale is of no account here, because only the pixels go on into the picture.
    auto bitmap = decodePNG(bytes, 1);
    if (!bitmap) return std::nullopt;
    return bitmap->picture();
}

std::optional<Bitmap> Bitmap::readPNG(const std::filesystem::path& path, double scale) {
    auto bytes = platform::readFile(path);
    if (!bytes) return std::nullopt;
    // Goes to the PNG decoder directly, so a JPEG file gives nullopt here, while read() takes
    // both.
    return decodePNG(*bytes, scale);
}

std::optional<Bitmap> Bitmap::read(const std::filesystem::path& path, double scale) {
    auto bytes = platform::readFile(path);
    if (!bytes) return std::nullopt;
    return decode(*bytes, scale);
}

Bitmap Bitmap::fromPicture(const platform::Picture& picture, double scale) {
    // A picture with fewer pixels than its size claims would be read past its end, so it gives a
    // null bitmap. The product is taken in size_t, where large sides do not overflow an int.
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < size_t(picture.width) * picture.height)
        return {};
    Bitmap b(picture.width, picture.height, scale);
    cairo_surface_flush(b.surface());
    unsigned char* data = cairo_image_surface_get_data(b.surface());
    int stride = cairo_image_surface_get_stride(b.surface());
    // Copied row by row because the picture's rows are packed and cairo's may be longer. A single
    // copy would shift each row once the two lengths differ.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.data() + size_t(y) * picture.width, picture.width,
                    reinterpret_cast<uint32_t*>(data + size_t(y) * stride));
    cairo_surface_mark_dirty(b.surface());
    return b;
}

// The reverse of fromPicture(): cairo's row padding is dropped, and the pixels stay premultiplied.
// A null bitmap gives an empty picture.
platform::Picture Bitmap::picture() const {
    platform::Picture p;
    if (!surface_) return p;
    cairo_surface_flush(surface_.get());
    p.width = width(), p.height = height();
    p.pixels.resize(size_t(p.width) * p.height);
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    int stride = cairo_image_surface_get_stride(surface_.get());
    for (int y = 0; y < p.height; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(data + size_t(y) * stride), p.width, p.pixels.data() + size_t(y) * p.width);
    return p;
}

Bitmap Bitmap::thumbnail(int side) const {
    const int w = width(), h = height();
    // Never enlarges: a bitmap whose shorter side already fits is returned as it is, with the same
    // surface and not a copy.
    if (!surface_ || side <= 0 || std::min(w, h) <= side) return *this;
    // The shorter side becomes `side` and the longer one follows in proportion. 1200 by 800 with a
    // side of 200 gives a factor of 0.25 and a result of 300 by 200.
    const double factor = double(side) / std::min(w, h);
    const int tw = std::max(1, int(std::lround(w * factor))), th = std::max(1, int(std::lround(h * factor)));
    Bitmap out(tw, th, scale_);
    cairo_t* cr = cairo_create(out.surface());
    // The scale comes from the rounded sizes, not from `factor`, so the drawing reaches the edges.
    // 1001 by 300 at a side of 100 rounds to 334 wide, but the bare factor would cover only 333.67
    // and leave the last column partly transparent.
    cairo_scale(cr, double(tw) / w, double(th) / h);
    cairo_set_source_surface(cr, surface_.get(), 0, 0);
    // Setting the source makes a new pattern, so the filter has to be chosen after it.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

void Bitmap::installPictureLoader() {
    // A file that cannot be read or decoded gives a null pointer. The picture is a copy of the
    // pixels, so the bitmap can go when the loader returns.
    platform::setPictureLoader([](const std::filesystem::path& path) -> std::shared_ptr<const platform::Picture> {
        auto b = read(path);
        if (!b) return nullptr;
        return std::make_shared<const platform::Picture>(b->picture());
    });
}

int Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0; }
int Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0; }

// Returns straight alpha as 0xAARRGGBB. A point outside the bitmap gives 0, the same as a fully
// transparent pixel.
uint32_t Bitmap::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface_.get()) + x * 4);
    uint32_t a = p >> 24;
    // Leaves before the division by alpha below.
    if (a == 0) return 0;
    // Adding half of the alpha rounds to the nearest value. For 0x80400000 the alpha is 128 and
    // red 64, so (64 * 255 + 64) / 128 = 128 and the result is 0x80800000. The cap keeps a colour
    // larger than its alpha from spilling into the next channel.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
}

std::string Bitmap::pngData() const {
    std::string out;
    if (!surface_) return out;
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    // Cairo delivers the file in pieces. If it fails partway the pieces are thrown away, so an
    // empty string means failure and a caller never gets half a PNG.
    if (cairo_surface_write_to_png_stream(surface_.get(), append, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

// Written with the fastest compression: the picture modes write many large pictures, and
// the default level costs several times the drawing for a file a third smaller.
bool Bitmap::writePNG(const std::filesystem::path& path) const {
    if (!surface_) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // This one test covers both failures, since `info` stays null when `png` could not be made.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    cairo_surface_flush(surface_.get());
    const int w = width(), h = height(), stride = cairo_image_surface_get_stride(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    // Allocated before setjmp, because a jump back from libpng would skip the destructor of a
    // vector created after it.
    std::vector<unsigned char> row(size_t(w) * 4);
    // No error callback was given, so libpng reports a failure by jumping back to this point, for
    // instance when the disk is full.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    // With a single filter named, libpng does not have to try several on each row to pick one,
    // which saves time as the low compression level does.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            const unsigned a = p >> 24;
            unsigned char* out = &row[size_t(x) * 4];
            // Opaque pixels are the same in both forms, and a zero alpha cannot be divided by, so
            // both are copied as they are. PNG wants the bytes as red, green, blue, alpha, hence
            // the shifts.
            if (a == 255 || a == 0) {
                out[0] = (unsigned char)(p >> 16), out[1] = (unsigned char)(p >> 8), out[2] = (unsigned char)p;
                out[3] = (unsigned char)a;
                continue;
            }
            // Premultiplied to straight alpha, rounded.
            out[0] = (unsigned char)((((p >> 16) & 0xff) * 255 + a / 2) / a);
            out[1] = (unsigned char)((((p >> 8) & 0xff) * 255 + a / 2) / a);
            out[2] = (unsigned char)(((p & 0xff) * 255 + a / 2) / a);
            out[3] = (unsigned char)a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close means a failed write.
    return std::fclose(file) == 0;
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
    // The fourth byte of each pixel is skipped, because JPEG has no alpha.
    cinfo.in_color_space = JCS_EXT_BGRX;
    // Comes after the input colour space is set, since the defaults are chosen from it, and before
    // the quality, whose tables it would otherwise overwrite.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Premultiplied pixels over black are the flattened colours already.
    std::vector<unsigned char> row(size_t(w) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned char* src = data + size_t(cinfo.next_scanline) * stride;
        // libjpeg takes rows through a non-const pointer, so it gets a copy. The row's size is
        // width times four, which leaves out cairo's padding. Half-transparent red, stored as 128
        // with alpha 128, is written as the dark red it would be over black.
        std::copy(src, src + row.size(), row.begin());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes out what the encoder still holds, so it has to come before the file is closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

}  // namespace pelko::ui
