/*
 * Turns a sampled screen colour into hex text on the pasteboard. The board is cleared only once
 * the conversion has given a text, so a cancelled pick or a named colour leaves the user's
 * clipboard as it was.
 */
#include "addons/colour_picker.h"

#include <cmath>
#include <cstdio>

#include "platform/colour_sampler.h"
#include "platform/pasteboard.h"

namespace pelko {

void ColourPicker::pick(std::function<void(const std::string&, const Color&)> handler) {
    platform::ColourSampler::shared().sample([handler = std::move(handler)](std::optional<Color> picked) {
        if (!picked) return;
        auto text = hex(*picked);
        if (!text) return;
        auto& board = platform::Pasteboard::general();
        board.clear();
        board.writeString(*text);
        if (handler) handler(*text, *picked);
    });
}

std::optional<std::string> ColourPicker::hex(const Color& colour) {
    if (colour.isNamed()) return std::nullopt;
    // 0.5 gives 127.5, which rounds to 128 and prints as 80.
    auto byte = [](double v) {
        if (!(v > 0)) v = 0;  // also NaN
        if (v > 1) v = 1;
        return int(std::round(v * 255));
    };
    // Room for "#", six digits and the closing zero; clamping keeps each byte to two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(colour.red), byte(colour.green), byte(colour.blue));
    return std::string(buf);
}

}  // namespace pelko
