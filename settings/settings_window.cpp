/*
 * Holds the rules for moving between the panes of the settings window, and the life of that window
 * and its question. Place's methods are plain switches over its kind, and homeOf() ties sections
 * back to places, so isSubpage() follows from the two together. SettingsWindow keeps the current
 * place and the open alert as published values, and a frame that show() makes on demand and
 * windowWillClose() drops. The place outlives the frame, so a later show() resumes there.
 */
#include "settings/settings_window.h"

#include "core/platform_words.h"
#include "platform/service_slot.h"
#include "platform/ui/animation.h"

namespace pelko {

using Place = SettingsWindow::Place;
using Kind = Place::Kind;
using Section = SettingsWindow::Section;

// Orders by kind first, then puts a place without an add-on before one with it, then compares raw
// names. Two places of one kind that both lack an add-on are equal, so neither is less.
bool Place::operator<(const Place& o) const {
    if (kind != o.kind) return kind < o.kind;
    if (!addOn || !o.addOn) return !addOn && o.addOn;
    return addOn->rawName() < o.addOn->rawName();
}

std::optional<std::string> Place::title() const {
    switch (kind) {
        case Kind::notch:
        case Kind::addOns:
        case Kind::general:
            return std::nullopt;
        case Kind::activities:
            return "More live activities";
        case Kind::arrange:
            return "Arrange pages";
        case Kind::extras:
            return platformWords("Instead of macOS");
        case Kind::clock:
            return "Clock";
        case Kind::addOn:
            return addOn ? std::optional<std::string>(std::string(addOn->title())) : std::nullopt;
        case Kind::about:
            return "About Pelko";
    }
    return std::nullopt;
}

Section Place::section() const {
    switch (kind) {
        case Kind::notch:
        case Kind::activities:
        case Kind::arrange:
        case Kind::extras:
            return Section::notch;
        case Kind::addOns:
            return Section::addOns;
        case Kind::general:
            return Section::general;
        case Kind::clock:
            return Section::clock;
        case Kind::addOn:
            // Moments is the one add-on with a section of its own. An empty add-on compares
            // unequal to it and falls under Add-ons.
            return addOn == AddOn::moments ? Section::moments : Section::addOns;
        case Kind::about:
            return Section::about;
    }
    return Section::notch;
}

// The three roots, notch, general and addOns, lead to themselves. Clock and Moments are section
// homes but still lead back to Add-ons, and About to General.
Place Place::backTarget() const {
    switch (kind) {
        case Kind::notch:
        case Kind::activities:
        case Kind::arrange:
        case Kind::extras:
            return of(Kind::notch);
        case Kind::general:
        case Kind::about:
            return of(Kind::general);
        case Kind::addOns:
        case Kind::clock:
        case Kind::addOn:
            return of(Kind::addOns);
    }
    return of(Kind::notch);
}

bool Place::isSubpage() const {
    // Whole places are compared, add-on included: Moments equals its section's home, while another
    // add-on of the same kind matches none.
    for (Section s : allSettingsSections())
        if (homeOf(s) == *this) return false;
    return true;
}

std::string_view rawName(Section section) {
    switch (section) {
        case Section::notch:
            return "notch";
        case Section::addOns:
            return "addOns";
        case Section::moments:
            return "moments";
        case Section::clock:
            return "clock";
        case Section::general:
            return "general";
        case Section::about:
            return "about";
    }
    return "notch";
}

std::optional<Section> parseSettingsSection(std::string_view raw) {
    for (Section s : allSettingsSections())
        if (rawName(s) == raw) return s;
    return std::nullopt;
}

Place homeOf(Section section) {
    switch (section) {
        case Section::notch:
            return Place::of(Kind::notch);
        case Section::addOns:
            return Place::of(Kind::addOns);
        case Section::moments:
            return Place::of(AddOn::moments);
        case Section::clock:
            return Place::of(Kind::clock);
        case Section::general:
            return Place::of(Kind::general);
        case Section::about:
            return Place::of(Kind::about);
    }
    return Place::of(Kind::notch);
}

const std::vector<Section>& allSettingsSections() {
    static const std::vector<Section> all{Section::notch, Section::addOns,  Section::moments,
                                          Section::clock, Section::general, Section::about};
    return all;
}

SettingsWindow::~SettingsWindow() = default;

SettingsWindow& SettingsWindow::shared() {
    static SettingsWindow window;
    return platform::ServiceSlot<SettingsWindow>::get(window);
}

void SettingsWindow::setShared(SettingsWindow* window) {
    platform::ServiceSlot<SettingsWindow>::set(window);
}

void SettingsWindow::show(std::optional<Place> at) {
    ++shows_;
    // The place is set before the frame is made, so a new window is built already showing it.
    if (at) place = *at;
    if (!window_ && maker_) window_ = maker_(*this);
    if (window_) window_->makeKeyAndOrderFront();
}

void SettingsWindow::go(Place to) {
    ui::withAnimation(ui::Animation::easeInOut(0.22), [&] { place = to; });
}

void SettingsWindow::present(Alert question) {
    // The last button's index is size - 1, so 2 for three buttons. With no buttons the index is 0,
    // which keeps the unsigned subtraction from wrapping.
    if (alert.get()) answer(alert.get()->buttons.empty() ? 0 : alert.get()->buttons.size() - 1);
    alert = std::move(question);
}

void SettingsWindow::answer(size_t button) {
    if (!alert.get()) return;
    // The callback is copied out because the next line destroys the alert that holds it. Clearing
    // comes before the call, so a callback that presents another question does not have it wiped,
    // and a second answer() finds nothing to do.
    auto answered = alert.get()->answered;
    alert = std::nullopt;
    if (answered) answered(button);
}

void SettingsWindow::windowWillClose() {
    if (alert.get()) answer(alert.get()->buttons.empty() ? 0 : alert.get()->buttons.size() - 1);
    window_.reset();
}

}  // namespace pelko
