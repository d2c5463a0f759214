// How big a film's pictures are drawn: PELKO_FILM_SCALE as the recorder reads it, and the
// capture that a content scale gives. Outside text, so it never leads to a capture that
// cannot be made.
#pragma once

#include <optional>

namespace pelko {

// A finite decimal number, else none (no value, an empty one, "abc", "1.5x", "nan", "inf").
std::optional<double> filmScale(const char* value);

struct FilmCapture {
    int width = 0, height = 0;  // pixels
    bool operator==(const FilmCapture&) const = default;
};

// The film view's 960 × 540 points at the scale, two pixels a point; none when that has no
// size or is larger than a picture can be (16384 pixels a side).
std::optional<FilmCapture> filmCapture(double scale);

}  // namespace pelko
