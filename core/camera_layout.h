// The camera housing of a screen (a notch cut into the menu bar, a small island, or none) and
// its measured geometry, which the notch shell places its panel by. PELKO_CAMERA ("none",
// "island") makes a screen with a housing behave as one with an island or with nothing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"

namespace pelko {

struct CameraArea {
    enum Value { notch, island, none };
    constexpr CameraArea(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view rawName() const;
    static const std::vector<CameraArea>& allCases();

    Value value;
};

std::optional<CameraArea> parseCameraArea(std::string_view raw);

struct CameraLayout {
    CameraArea area = CameraArea::none;
    Size size;            // the housing's size in points
    double midX = 0;      // the housing's centre from the screen's left edge
    double topInset = 0;  // where content may start below the top edge
    double scale = 1;     // enlargement of the drop-down on a screen without a housing
    double menuBarHeight = 0;
    bool operator==(const CameraLayout&) const = default;

    // The geometry of one screen (and PELKO_CAMERA, read on every call).
    static CameraLayout measure(const platform::ScreenInfo& screen);
    // The screen that the user's display choice gives right now, measured.
    static CameraLayout current();
};

}  // namespace pelko
