// The one settings window and where it opens. Other parts open settings only through show().
// FIXME: the window and its panes come with the settings issue; until then show() remembers
// the place and counts the openings, and nothing appears on screen.
#pragma once

#include <optional>

#include "addons/add_on.h"

namespace pelko {

class SettingsWindow {
public:
    struct Place {
        enum class Section { notch, addOns, general, activities, arrange, extras, clock, addOn, about };
        Section section = Section::notch;
        std::optional<AddOn> addOn;  // for Section::addOn

        static Place of(Section s) { return {s, std::nullopt}; }
        static Place of(AddOn a) { return {Section::addOn, a}; }
        bool operator==(const Place&) const = default;
    };

    static SettingsWindow& shared();

    // With a place, switches to it first; without one, opens where it was.
    void show(std::optional<Place> place = std::nullopt) {
        if (place) place_ = *place;
        ++shows_;
    }

    const Place& place() const { return place_; }
    int showCount() const { return shows_; }

private:
    Place place_;
    int shows_ = 0;
};

inline SettingsWindow& SettingsWindow::shared() {
    static SettingsWindow window;
    return window;
}

}  // namespace pelko
