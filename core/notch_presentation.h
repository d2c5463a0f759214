// What the closed notch shows, by raw name. The notch view model refers to this type as its
// `Presentation`; the settings store keeps the user's lead activity by this name.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace pelko {

struct NotchPresentation {
    enum Value {
        closed,
        music,
        timer,
        focus,
        stopwatch,
        volume,
        brightness,
        airpods,
        battery,
        alert,
        open,
        call,
        event,
        download,
        rain,
        charging,
        awake,
        song,
        agent,
    };
    constexpr NotchPresentation(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view rawName() const;
    // The title under which a live activity is offered to the user; empty for the others.
    std::string_view activityTitle() const;

    static const std::vector<NotchPresentation>& allCases();

    Value value;
};

std::optional<NotchPresentation> parseNotchPresentation(std::string_view raw);

}  // namespace pelko
