// The colour picker of the tab strip: the user samples a colour on screen and its hex text
// goes to the pasteboard.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/color.h"

namespace pelko {

struct ColourPicker {
    // Shows the sampler; on a pick that converts, puts the hex text on the pasteboard and
    // calls back with the text and the colour. Cancelling calls nothing.
    static void pick(std::function<void(const std::string& hex, const Color& colour)> handler);
    // "#" and two upper-case hexadecimal digits each for red, green and blue (clamped, × 255, rounded);
    // none for a named colour, which has no fixed sRGB value here.
    static std::optional<std::string> hex(const Color& colour);
};

}  // namespace pelko
