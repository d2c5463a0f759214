/*
 * Draws the spinner from the time alone, keeping no state between steps.
 */
#include "platform/ui/progress_view.h"

#include <cmath>

namespace pelko::ui {

View ProgressView(ControlSize size) {
    const double side = size == ControlSize::small ? 16 : 32;
    return TimelineView(TimelineSchedule::periodic(0.125),
                        [side](Date at) {
                            // Eight steps a second, matching the 0.125 schedule: at 10.3 s,
                            // floor(82.4) = 82 and the lead is tick 2.
                            const int lead = int(std::fmod(std::floor(at * 8), 8));
                            Views ticks;
                            for (int i = 0; i < 8; ++i) {
                                // Adding 8 keeps the remainder from going negative: with lead 2,
                                // tick 5 is 5 behind and gets opacity 0.5; the faintest, 7 behind,
                                // gets 0.3.
                                const int behind = (lead - i + 8) % 8;
                                ticks.push_back(View(Capsule())
                                                    .frame(side * 0.11, side * 0.28)
                                                    .offset(0, -side * 0.34)
                                                    .opacity(1.0 - behind * 0.1)
                                                    .rotationEffect(i * 45.0));
                            }
                            return ZStack(ticks).frame(side, side);
                        })
        .accessibilityLabel("In progress");
}

}  // namespace pelko::ui
