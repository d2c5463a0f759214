// The picture work of the lock-screen cover, written here rather than borrowed: a Lanczos-3
// enlargement, a sharpening of the luminance alone (the colours stay as they were), a true
// Gaussian blur with clamped edges, and the 12 × 12 thumbnails pictures are compared by.
// All work on premultiplied ARGB32 pictures and run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/picture.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pelko::picture_filters {

// The picture resampled to width × height with a Lanczos-3 kernel (edges clamped) and its
// luminance sharpened: each pixel moves by sharpness × (Y − Y blurred at the radius, in the
// enlarged picture's pixels), the same amount on every channel. Made for enlargements.
platform::Picture enlargeSharpened(const platform::Picture& picture, int width, int height, double sharpness,
                                   double radius);
// The luminance sharpening of enlargeSharpened on a picture as it stands (slower: it blurs at
// the full size).
void sharpenLuminance(platform::Picture& picture, double sharpness, double radius);
// A Gaussian blur whose standard deviation is the radius, edges clamped.
void gaussianBlur(platform::Picture& picture, double radius);
// Lends the picture to Cairo as a source and draws into a target buffer of width × height pixels
// (ARGB32 with alpha, else RGB24, rows of width × 4 bytes); false when either cannot be made.
bool drawPicture(const platform::Picture& picture, unsigned char* target, bool alpha, int width, int height,
                 const std::function<void(cairo_t*, cairo_surface_t*)>& draw);
// The picture drawn at another size with a bilinear filter, edges padded; none when empty.
std::optional<platform::Picture> scaled(const platform::Picture& picture, int width, int height);
// The rectangle at (x, y) of the picture; none when it does not lie inside.
std::optional<platform::Picture> crop(const platform::Picture& picture, int x, int y, int width, int height);

// The picture drawn (high quality) into 12 × 12 pixels over black: red, green, blue and a zero
// byte per pixel. None for an empty picture.
using Thumbnail = std::array<uint8_t, 576>;
std::optional<Thumbnail> thumbnail(const platform::Picture& picture);

}  // namespace pelko::picture_filters
