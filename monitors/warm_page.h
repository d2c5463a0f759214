// The warm screen's faces: the notch page (whether the screen is warm, the status line, a
// button to switch warmth by hand, the warmth slider and the schedule footer) and its slider.
//
//   WarmPage{AddOns::shared().warm, Settings::shared()}.body(now)
#pragma once

#include <functional>
#include <string>

#include "core/settings.h"
#include "monitors/warm_screen.h"
#include "platform/ui/view.h"

namespace pelko {

struct WarmPage {
    WarmScreen& warm;
    Settings& settings;

    static constexpr ui::Color glow{1, 0.68, 0.3};
    ui::View body(Date now) const;
    // The footer's label.
    std::string footer() const;

private:
    ui::View content(Date now) const;
};

// The warmth slider: a warm gradient track with a knob; a drag sets the value, its end calls done.
struct WarmSlider {
    double value;  // 0.15 to 1
    std::function<void(double)> set;
    std::function<void()> done;

    ui::View body() const;
    // What a drag at x across a slider `width` wide sets.
    static double valueAt(double x, double width);
    // The knob's distance from the leading edge.
    static double knob(double value, double width);
    // "55 percent": the value as accessibility reads it.
    static std::string valueText(double value);
    // One accessibility increment (or decrement).
    static double adjusted(double value, bool increment);
};

}  // namespace pelko
