// The open notch's surroundings for the tests of the add-ons' pages: the size it gives a page,
// the page drawn as it draws one (white on black in the dark scheme), and a host's view of a
// page once what its update set going has run.
#pragma once

#include <vector>

#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/view.h"

namespace pelko::testing {

// What the open notch gives a page of the add-ons, and the notch's room around it.
inline constexpr Size kNotchPage{398, 140};
inline constexpr Size kInNotch{kNotchPage.width + 32, kNotchPage.height + 20};

// The page on the notch's black: white text, dark scheme.
inline ui::View onNotchBlack(ui::View page) {
    return page.background(ui::View(ui::Color::black))
        .foregroundStyle(ui::Color::white)
        .colorScheme(ui::ColorScheme::dark);
}

// As the open notch draws a page: padded, in its room, on its black.
inline ui::View inNotch(ui::View page) {
    return onNotchBlack(page.padding(ui::EdgeInsets{6, 16, 14, 16}).frame(kInNotch.width, kInNotch.height));
}

// What the host shows after an update to the page, once the loop has run what it set going.
inline std::vector<ui::AccessibilityElement> settledElements(ui::OffscreenHost& host, platform::ManualRunLoop& loop,
                                                             const ui::View& page, Size size) {
    host.update(page, size);
    loop.runUntilIdle();
    return host.accessibilityElements();
}

// A picture of the page from a host of its own at twice the scale, once the loop has run what
// drawing it set going.
inline ui::Bitmap settledPicture(platform::ManualRunLoop& loop, const ui::View& page, Size size) {
    ui::OffscreenHost pictures(2, {}, &loop);
    auto picture = pictures.render(page, size);
    loop.runUntilIdle();
    return picture;
}

}  // namespace pelko::testing
