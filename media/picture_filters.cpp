/*
 * Resamples, blurs, sharpens, crops and redraws 32-bit premultiplied pictures. The float filters
 * unpack pixels into rows of floats, run a separable kernel down and across with the source
 * clamped at its edges, then round back with colours held at or below alpha. The enlargement
 * carries the luminance's detail as an extra channel through the same weights and adds it when
 * packing. The bilinear scaling and the thumbnail instead go through Cairo: drawPicture checks the
 * sizes, wraps both buffers as surfaces and hands them to a drawing callback. Working buffers are
 * local to a call, so calls share no state here.
 */
#include "media/picture_filters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace pelko::picture_filters {

namespace {

constexpr double pi = 3.14159265358979323846;

// Four floats a pixel (blue, green, red, alpha: the byte order of ARGB32 in memory), row after row.
struct Plane {
    int width = 0, height = 0;
    std::vector<float> v;
    // The cast comes first so that the offset is computed in size_t, not int. The pointer holds
    // only until v is resized.
    float* row(int y) { return v.data() + size_t(y) * width * 4; }
    const float* row(int y) const { return v.data() + size_t(y) * width * 4; }
};

Plane toPlane(const platform::Picture& p) {
    Plane out{p.width, p.height, std::vector<float>(size_t(p.width) * p.height * 4)};
    // Bounded by both sizes: surplus pixels are ignored, and a short picture leaves the rest of
    // the plane at zero, which is transparent black.
    for (size_t i = 0; i < p.pixels.size() && i * 4 < out.v.size(); ++i) {
        const uint32_t c = p.pixels[i];
        out.v[i * 4 + 0] = float(c & 0xff);
        out.v[i * 4 + 1] = float(c >> 8 & 0xff);
        out.v[i * 4 + 2] = float(c >> 16 & 0xff);
        out.v[i * 4 + 3] = float(c >> 24);
    }
    return out;
}

// Takes its size from the plane, so the picture may change dimensions. Colours are clamped to the
// unrounded alpha and rounded the same way, so the order survives: alpha 100.2 with a colour of
// 103 stores 100 for both.
void fromPlane(const Plane& plane, platform::Picture& p) {
    p.width = plane.width, p.height = plane.height;
    p.pixels.resize(size_t(plane.width) * plane.height);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const float* c = &plane.v[i * 4];
        const float a = std::clamp(c[3], 0.0f, 255.0f);
        // Premultiplied: no colour above its alpha. Non-negative, so adding a half rounds.
        auto channel = [a](float x) { return uint32_t(std::clamp(x, 0.0f, a) + 0.5f); };
        p.pixels[i] = uint32_t(a + 0.5f) << 24 | channel(c[2]) << 16 | channel(c[1]) << 8 | channel(c[0]);
    }
}

// Taps of one output position: the first source index and its weights.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Output rows as weighted sums of input rows, the source clamped at its edges. Whole rows
// at a time, so the inner loop runs over contiguous floats.
Plane combineRows(const Plane& in, int outHeight, const std::vector<Taps>& taps) {
    Plane out{in.width, outHeight, std::vector<float>(size_t(in.width) * outHeight * 4, 0.0f)};
    const int n = in.width * 4;
    for (int y = 0; y < outHeight; ++y) {
        float* dst = out.row(y);
        const Taps& t = taps[size_t(y)];
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const float w = t.weights[k];
            const float* src = in.row(std::clamp(t.first + int(k), 0, in.height - 1));
            for (int i = 0; i < n; ++i) dst[i] += w * src[i];
        }
    }
    return out;
}

// The same kernel at every output column: the taps' loop outside, the columns' inside.
Plane blurColumns(const Plane& in, const std::vector<float>& kernel) {
    const int r = int(kernel.size() / 2), w = in.width;
    Plane out{w, in.height, std::vector<float>(in.v.size(), 0.0f)};
    std::vector<float> padded(size_t(w + 2 * r) * 4);
    for (int y = 0; y < in.height; ++y) {
        const float* src = in.row(y);
        for (int x = -r; x < w + r; ++x) std::copy_n(src + std::clamp(x, 0, w - 1) * 4, 4, &padded[size_t(x + r) * 4]);
        float* dst = out.row(y);
        for (size_t k = 0; k < kernel.size(); ++k) {
            const float wk = kernel[k];
            const float* s = &padded[k * 4];
            for (int i = 0; i < w * 4; ++i) dst[i] += wk * s[i];
        }
    }
    return out;
}

double lanczos(double x) {
    // The formula below would be 0/0 here; 1 is its limit.
    if (x == 0) return 1;
    if (std::abs(x) >= 3) return 0;
    const double px = pi * x;
    // The product of sinc(x) and sinc(x / 3). It goes negative between 1 and 2, about -0.135 at
    // 1.5, so a weighted sum can overshoot the range of its inputs and has to be clamped when
    // packed.
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Builds the weights for resampling one axis from one length to another. With 2 to 6 the scale is
// 3, so output 0 is centred on source -0.333 and takes indices -3 to 2. With a halving the support
// is 2, and output 0 is centred on 0.5 and takes twelve indices, -5 to 6.
std::vector<Taps> lanczosTaps(int from, int to) {
    std::vector<Taps> taps(size_t(std::max(to, 0)));
    const double scale = double(to) / from;
    // An enlargement samples the kernel as it stands; a reduction widens it by the ratio.
    const double support = scale >= 1 ? 1 : 1 / scale;
    for (int o = 0; o < to; ++o) {
        // Pixels are matched by their centres, hence the half added before dividing and taken off
        // after. Without it the result would shift towards one side.
        const double centre = (o + 0.5) / scale - 0.5;
        const int first = int(std::floor(centre - 3 * support)) + 1;
        const int last = int(std::floor(centre + 3 * support));
        Taps& t = taps[size_t(o)];
        t.first = first;
        double sum = 0;
        for (int i = first; i <= last; ++i) {
            double w = lanczos((centre - i) / support);
            t.weights.push_back(float(w));
            sum += w;
        }
        // Sampled weights do not sum to exactly 1; dividing by their sum keeps a flat area at its
        // own value.
        for (float& w : t.weights) w = float(w / sum);
    }
    return taps;
}

// Reaches three standard deviations to each side, and at least one pixel: sigma 1.5 gives r = 5
// and eleven weights. Sigma must be above zero, as the exponent divides by its square.
std::vector<float> gaussianKernel(double sigma) {
    const int r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& w : k) w = float(w / sum);
    return k;
}

// Expresses the blur as resampling to the same size, so combineRows can serve both: row o starts
// at o - r with the whole kernel, and combineRows clamps what falls outside.
std::vector<Taps> blurTaps(int size, const std::vector<float>& kernel) {
    const int r = int(kernel.size() / 2);
    std::vector<Taps> taps(static_cast<size_t>(size));
    for (int o = 0; o < size; ++o) taps[size_t(o)] = Taps{o - r, kernel};
    return taps;
}

// A Gaussian separates into a vertical and a horizontal pass, which costs twice the kernel's
// length per pixel instead of its square.
Plane blurPlane(const Plane& in, double sigma) {
    const auto kernel = gaussianKernel(sigma);
    return blurColumns(combineRows(in, in.height, blurTaps(in.height, kernel)), kernel);
}

// One float a pixel, for the luminance.
void blurSingle(std::vector<float>& v, int width, int height, double sigma) {
    const auto kernel = gaussianKernel(sigma);
    const int r = int(kernel.size() / 2);
    std::vector<float> tmp(v.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        float* dst = tmp.data() + size_t(y) * width;
        for (int k = -r; k <= r; ++k) {
            const float w = kernel[size_t(k + r)];
            const float* src = v.data() + size_t(std::clamp(y + k, 0, height - 1)) * width;
            for (int x = 0; x < width; ++x) dst[x] += w * src[x];
        }
    }
    std::vector<float> padded(size_t(width + 2 * r));
    for (int y = 0; y < height; ++y) {
        const float* src = tmp.data() + size_t(y) * width;
        for (int x = -r; x < width + r; ++x) padded[size_t(x + r)] = src[std::clamp(x, 0, width - 1)];
        float* dst = v.data() + size_t(y) * width;
        // This row still holds the unblurred input, and the loop below adds to it.
        std::fill_n(dst, width, 0.0f);
        for (size_t k = 0; k < kernel.size(); ++k) {
            const float wk = kernel[k];
            const float* s = padded.data() + k;
            for (int x = 0; x < width; ++x) dst[x] += wk * s[x];
        }
    }
}

}  // namespace

namespace {
// Five floats a pixel: blue, green, red, alpha and the luminance's detail.
struct Plane5 {
    int width = 0, height = 0;
    std::vector<float> v;
    float* row(int y) { return v.data() + size_t(y) * width * 5; }
    const float* row(int y) const { return v.data() + size_t(y) * width * 5; }
};
}  // namespace

// Expects positive sizes and a picture holding all w × h pixels, since they are read by index.
// Detail is measured first, then colours, alpha and detail are enlarged together, across and then
// down.
platform::Picture enlargeSharpened(const platform::Picture& p, int width, int height, double sharpness, double radius) {
    const int w = p.width, h = p.height;
    const double scale = double(width) / w;
    // The luminance's detail at the source's own size, with the radius in its pixels: blurring
    // and enlarging commute, so enlarging the detail with the colours sharpens as blurring the
    // enlarged picture would, at a ninth of the work.
    std::vector<float> y(size_t(w) * h);
    for (size_t i = 0; i < y.size(); ++i) {
        const uint32_t c = p.pixels[i];
        // The weights sum to 1, so adding the same amount to all three colours moves the luminance
        // by just that amount and leaves the differences between them alone, as long as nothing is
        // clamped.
        y[i] = 0.2126f * float(c >> 16 & 0xff) + 0.7152f * float(c >> 8 & 0xff) + 0.0722f * float(c & 0xff);
    }
    std::vector<float> blurred = y;
    // The radius is given in enlarged pixels: from 100 to 300 wide, a radius of 6 becomes 2 here.
    // The ratio of the widths serves both directions.
    blurSingle(blurred, w, h, radius / scale);
    Plane5 in{w, h, std::vector<float>(size_t(w) * h * 5)};
    for (size_t i = 0; i < y.size(); ++i) {
        const uint32_t c = p.pixels[i];
        float* o = &in.v[i * 5];
        o[0] = float(c & 0xff), o[1] = float(c >> 8 & 0xff), o[2] = float(c >> 16 & 0xff), o[3] = float(c >> 24);
        // Positive where a pixel is brighter than its surroundings, negative where darker.
        // Sharpness is already multiplied in, so packing only has to add it.
        o[4] = float(sharpness) * (y[i] - blurred[i]);
    }
    // Across.
    const auto across = lanczosTaps(w, width);
    Plane5 wide{width, h, std::vector<float>(size_t(width) * h * 5)};
    // Finds the span of source columns the taps reach, so that one padded row serves every output.
    // Enlarging 2 columns to 6 reaches from -3 to 4, which makes eight padded columns, and a tap's
    // index becomes its position by subtracting lo.
    int lo = 0, hi = w - 1;
    for (const Taps& t : across) lo = std::min(lo, t.first), hi = std::max(hi, t.first + int(t.weights.size()) - 1);
    std::vector<float> padded(size_t(hi - lo + 1) * 5);
    for (int r = 0; r < h; ++r) {
        const float* src = in.row(r);
        for (int x = lo; x <= hi; ++x) std::copy_n(src + std::clamp(x, 0, w - 1) * 5, 5, &padded[size_t(x - lo) * 5]);
        float* dst = wide.row(r);
        for (int o = 0; o < width; ++o) {
            const Taps& t = across[size_t(o)];
            const float* s = &padded[size_t(t.first - lo) * 5];
            float acc[5] = {0, 0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k)
                for (int c = 0; c < 5; ++c) acc[c] += t.weights[k] * s[k * 5 + c];
            std::copy_n(acc, 5, dst + o * 5);
        }
    }
    // Down, a row at a time, into the pixels.
    const auto down = lanczosTaps(h, height);
    platform::Picture result{width, height, std::vector<uint32_t>(size_t(width) * height)};
    // One row of sums is reused for the whole height, so the picture at full size exists only as
    // packed pixels, not as floats.
    std::vector<float> row(size_t(width) * 5);
    for (int r = 0; r < height; ++r) {
        std::fill(row.begin(), row.end(), 0.0f);
        const Taps& t = down[size_t(r)];
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const float wk = t.weights[k];
            const float* src = wide.row(std::clamp(t.first + int(k), 0, h - 1));
            for (int i = 0; i < width * 5; ++i) row[size_t(i)] += wk * src[i];
        }
        uint32_t* out = result.pixels.data() + size_t(r) * width;
        for (int x = 0; x < width; ++x) {
            const float* c = &row[size_t(x) * 5];
            const float a = std::clamp(c[3], 0.0f, 255.0f), d = c[4];
            // The detail joins the colours but not the alpha. With alpha 255, a colour of 250 and
            // a detail of 12 stop at 255; where alpha is 0 the colours stay 0.
            auto channel = [a, d](float v) { return uint32_t(std::clamp(v + d, 0.0f, a) + 0.5f); };
            out[x] = uint32_t(a + 0.5f) << 24 | channel(c[2]) << 16 | channel(c[1]) << 8 | channel(c[0]);
        }
    }
    return result;
}

// Luminance and its blur are both taken before a pixel is changed, so writing in place does not
// feed sharpened values back into the result.
void sharpenLuminance(platform::Picture& picture, double sharpness, double radius) {
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0) return;
    std::vector<float> y(size_t(w) * h);
    for (size_t i = 0; i < y.size(); ++i) {
        const uint32_t c = picture.pixels[i];
        y[i] = 0.2126f * float(c >> 16 & 0xff) + 0.7152f * float(c >> 8 & 0xff) + 0.0722f * float(c & 0xff);
    }
    std::vector<float> blurred = y;
    blurSingle(blurred, w, h, radius);
    const float k = float(sharpness);
    for (size_t i = 0; i < y.size(); ++i) {
        const uint32_t c = picture.pixels[i];
        const int a = int(c >> 24);
        // Floor rounds negative amounts properly, where a bare cast would cut towards zero: -1.6
        // becomes -2, not -1.
        const int d = int(std::floor(k * (y[i] - blurred[i]) + 0.5f));
        if (d == 0) continue;
        auto channel = [a, d](uint32_t x) { return uint32_t(std::clamp(int(x) + d, 0, a)); };
        picture.pixels[i] =
            uint32_t(a) << 24 | channel(c >> 16 & 0xff) << 16 | channel(c >> 8 & 0xff) << 8 | channel(c & 0xff);
    }
}

void gaussianBlur(platform::Picture& picture, double radius) {
    // Clamping to the edge needs at least one row and one column.
    if (picture.width <= 0 || picture.height <= 0) return;
    fromPlane(blurPlane(toPlane(picture), radius), picture);
}

std::optional<platform::Picture> crop(const platform::Picture& p, int x, int y, int width, int height) {
    // Rejects a rectangle that reaches outside as well as a picture with fewer pixels than its
    // size claims, so the row copies below stay within the source.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > p.width || y + height > p.height ||
        p.pixels.size() < size_t(p.width) * p.height)
        return std::nullopt;
    platform::Picture out{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int r = 0; r < height; ++r)
        std::copy_n(p.pixels.data() + size_t(y + r) * p.width + x, width, out.pixels.data() + size_t(r) * width);
    return out;
}

// The target must hold height rows of width × 4 bytes. The context and source surface passed to
// the callback are released before this returns, so it must not keep them without taking its own
// reference.
bool drawPicture(const platform::Picture& p, unsigned char* target, bool alpha, int width, int height,
                 const std::function<void(cairo_t*, cairo_surface_t*)>& draw) {
    if (p.width <= 0 || p.height <= 0 || width <= 0 || height <= 0 || p.pixels.size() < size_t(p.width) * p.height)
        return false;
    // Cairo only reads the source: the picture's pixels are lent, not copied.
    cairo_surface_t* source =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(p.pixels.data())),
                                            CAIRO_FORMAT_ARGB32, p.width, p.height, p.width * 4);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        target, alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height, width * 4);
    const bool ok =
        cairo_surface_status(source) == CAIRO_STATUS_SUCCESS && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_t* cr = cairo_create(surface);
        draw(cr, source);
        cairo_destroy(cr);
        // Completes pending drawing, so the caller can read the target's memory directly.
        cairo_surface_flush(surface);
    }
    // Runs on failure too: Cairo hands back an error surface rather than null, and destroying that
    // is allowed.
    cairo_surface_destroy(surface);
    cairo_surface_destroy(source);
    return ok;
}

namespace {
// Paints the whole source scaled to the target's size.
void paintScaled(cairo_t* cr, cairo_surface_t* source, const platform::Picture& p, int width, int height,
                 cairo_filter_t filter) {
    // The scale must come before the source is set, because Cairo fixes a source's placement with
    // the transformation in force at that moment.
    cairo_scale(cr, double(width) / p.width, double(height) / p.height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    // Without padding, samples just past the border would be transparent and the edges would fade.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
}
}  // namespace

std::optional<platform::Picture> scaled(const platform::Picture& p, int width, int height) {
    // A negative side counts as zero here, since as a size_t it would ask for an enormous buffer;
    // drawPicture then refuses the size.
    platform::Picture out{width, height, std::vector<uint32_t>(size_t(std::max(width, 0)) * std::max(height, 0))};
    if (!drawPicture(p, reinterpret_cast<unsigned char*>(out.pixels.data()), true, width, height,
                     [&](cairo_t* cr, cairo_surface_t* source) {
                         paintScaled(cr, source, p, width, height, CAIRO_FILTER_BILINEAR);
                     }))
        return std::nullopt;
    return out;
}

std::optional<Thumbnail> thumbnail(const platform::Picture& p) {
    Thumbnail bytes{};
    // Over black, as the other platform draws into a buffer without alpha.
    if (!drawPicture(p, bytes.data(), false, 12, 12, [&](cairo_t* cr, cairo_surface_t* source) {
            // The default operator blends over what is there, so this black shows through wherever
            // the picture is transparent.
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            // Each axis is scaled on its own, so the picture fills the square whatever its
            // proportions. The division runs only after drawPicture has ruled out empty sizes.
            cairo_scale(cr, 12.0 / p.width, 12.0 / p.height);
            cairo_set_source_surface(cr, source, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint(cr);
        }))
        return std::nullopt;
    // Cairo leaves the unused byte of each pixel as it likes; it counts as zero.
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0;
    return bytes;
}

}  // namespace pelko::picture_filters
