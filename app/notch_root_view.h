// The notch window's root view: the black (or glass) body over the camera housing, sized by
// the view model for the presentation that wins, with that presentation's compact content
// inside; the companion bubbles, the outline of a floating body and the resting handle
// around it. It is a function of the view model alone, so any host (the X11 panel, the
// picture modes) can show it; the model is also put into the environment for the views
// inside that read it from there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notch_view_model.h"
#include "platform/ui/view.h"

namespace pelko {

struct NotchRootView {
    using Presentation = NotchViewModel::Presentation;

    // The body as it stands at `at` (the time the clock texts and timelines read).
    static ui::View body(const std::shared_ptr<NotchViewModel>& vm, Date at);
    // For a host that holds the model itself (the panel's hosting view).
    static ui::View body(NotchViewModel& vm, Date at) { return body(std::shared_ptr<NotchViewModel>(&vm, [](NotchViewModel*) {}), at); }
    // The same, reading the view model from the environment and the time from the main loop.
    static ui::View fromEnvironment();

    // The values each evaluation derives from the model.
    struct Geometry {
        bool large = false;
        bool floating = false;
        bool glass = false;
        double sideInset = 0;
        double bottomRadius = 0;
        double springResponse = 0.3, springDamping = 0.92;
        bool operator==(const Geometry&) const = default;
    };
    static Geometry geometry(Presentation p, CameraArea area, Size size);

    // What one presentation shows inside the body.
    static ui::View content(const std::shared_ptr<NotchViewModel>& vm, Presentation p, Date at);

    // The speaker of the volume display.
    static std::string volumeSymbol(float level, bool muted);
    static std::string brightnessSymbol(float level);
    // Minutes left of a call's calendar slot ("4m left"), or past it ("1m over").
    static std::string timeLeft(double seconds);
    // The call's value and tint at a time: minutes against the event's end, else the time since it began.
    struct CallText {
        std::string value;
        ui::Color tint;
    };
    static CallText callText(Date since, std::optional<Date> ends, Date at);
    // "Now" from its start on, else the whole minutes to go rounded up and " min".
    static std::string eventText(Date start, Date at);
    // The download's percentage in the user's locale, "…" while nothing is known.
    static std::string downloadText(double fraction);
};

// What the now-playing widgets read of the view model's now-playing model and spectrum.
struct NowPlayingSource;
NowPlayingSource nowPlayingSource(const NotchViewModel& vm);
std::vector<double> spectrumLevels(const NotchViewModel& vm);

}  // namespace pelko
