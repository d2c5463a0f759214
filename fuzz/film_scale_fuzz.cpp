// PELKO_FILM_SCALE, as whatever the environment holds: a finite number or none, and a capture
// that is either none or a picture of 1 to 16384 pixels a side in the film's 16:9 shape.
#include <cmath>
#include <cstdlib>
#include <string>

#include "render/film_scale.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The environment hands over a C string: it ends at the first NUL.
    const std::string value(reinterpret_cast<const char*>(data), size);
    const auto scale = filmScale(value.c_str());
    if (!scale) return 0;
    if (!std::isfinite(*scale)) std::abort();
    const auto capture = filmCapture(*scale);
    if (!capture) return 0;
    if (capture->width < 1 || capture->height < 1 || capture->width > 16384 || capture->height > 16384) std::abort();
    if (std::abs(capture->width * 9 - capture->height * 16) > 16) std::abort();
    if (filmCapture(*scale) != capture) std::abort();
    return 0;
}
