// One frame of a film, 960 × 540 points: a dark backdrop, the staged screen with the live demo
// notch and a pointer in a bezel, the titles above it, and the full-frame cards. It is built
// anew for every frame from the stage and the view model; each part of the frame moves with
// the animation of the stage property it shows (FilmStage::lastChange).
#pragma once

#include <memory>
#include <string>

#include "app/notch_view_model.h"
#include "platform/ui/view.h"
#include "render/film_stage.h"

namespace pelko {

struct FilmView {
    static constexpr Size size{960, 540};
    static constexpr double screenScale = 0.9625;

    // `at` is the frame's date (the notch's clocks), `uptime` its place on the run loop's clock.
    static ui::View body(const FilmStage& stage, const std::shared_ptr<NotchViewModel>& vm, Date at, double uptime);

    static ui::View display(const FilmStage& stage, const std::shared_ptr<NotchViewModel>& vm, Date at, double uptime);
    static ui::View pointer(const FilmStage& stage, double uptime);
    static ui::View titles(const FilmStage& stage);
    static ui::View card(const FilmStage& stage);

    // The caption with the words between asterisks in the accent.
    static ui::View highlighted(const std::string& caption, const ui::Font& font);
    static ui::View line(const std::string& text, const ui::Paint& paint, double size, bool shown);
};

ui::View Backdrop();
// The faint light over the staged screen from its top-left corner. The recorder draws it once
// as a still: a gradient of the screen's size, drawn anew, costs as much as the rest of a frame.
ui::View Sheen();
ui::Shape PointerShape();
// The ring a click plays at the pointer's tip: `lastClick` and `appeared` are uptimes.
ui::View ClickRing(int clicks, std::optional<double> lastClick, double appeared, double uptime);

}  // namespace pelko
