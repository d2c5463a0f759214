// The one settings window: where it is (the place it shows) and how it opens. Every other part
// opens settings through show(); inside the window, panes move with go() and back(). The window
// on screen is made by a maker that the program installs (its views live higher up); without
// one, show() only moves the place, as in tests of the callers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addons/add_on.h"
#include "platform/published.h"

namespace pelko {

class SettingsWindow : public ObservableObject {
public:
    // The sidebar's entries, in order.
    enum class Section { notch, addOns, moments, clock, general, about };

    // Where the window is, or should open: a section's pane, a notch sub-page or an add-on's pane.
    struct Place {
        // In declaration order, which also orders places.
        enum class Kind { notch, addOns, general, activities, arrange, extras, clock, addOn, about };
        Kind kind = Kind::notch;
        std::optional<AddOn> addOn;  // for Kind::addOn

        static Place of(Kind k) { return {k, std::nullopt}; }
        static Place of(AddOn a) { return {Kind::addOn, a}; }
        bool operator==(const Place&) const = default;
        bool operator<(const Place& o) const;

        // The header's title (sub-pages and the panes that are not a section's home have one).
        std::optional<std::string> title() const;
        Section section() const;
        // Where back() goes from here.
        Place backTarget() const;
        // Not the home of any section: the detail column shows a header with a back button.
        bool isSubpage() const;
    };

    // A question over the window (the platform's modal alert): the first button is the default;
    // `answered` hears the index of the one chosen.
    struct Alert {
        std::string message, informative;
        std::vector<std::string> buttons;
        std::function<void(size_t)> answered;
        bool operator==(const Alert& o) const { return message == o.message && buttons == o.buttons; }
    };

    // The window on screen, which the maker builds for this model.
    class Frame {
    public:
        virtual ~Frame() = default;
        // Brings the window to the front with the keyboard, without moving it.
        virtual void makeKeyAndOrderFront() = 0;
    };
    using FrameMaker = std::function<std::unique_ptr<Frame>(SettingsWindow&)>;

    SettingsWindow() = default;
    ~SettingsWindow() override;

    static SettingsWindow& shared();
    // Tests put a fresh one in; nullptr restores the program's.
    static void setShared(SettingsWindow* window);

    Published<Place> place{this, Place::of(Place::Kind::notch)};
    Published<std::optional<Alert>> alert{this};

    // Opens or raises the window, first moving to the place when one is given (at once,
    // without animation); without one it opens where it was.
    void show(std::optional<Place> at = std::nullopt);
    // Moves within the window, easing in and out over 0.22 s.
    void go(Place to);
    void back() { go(place.get().backTarget()); }

    Section section() const { return place.get().section(); }
    bool isSubpage() const { return place.get().isSubpage(); }

    // Shows a question; one already open is answered with its last button first.
    void present(Alert question);
    void answer(size_t button);

    // The window closed: it goes (an open question is answered with its last button), the
    // place stays for the next show().
    void windowWillClose();
    bool hasWindow() const { return bool(window_); }
    int showCount() const { return shows_; }

    // The program's window; none in tests of the callers.
    void setFrameMaker(FrameMaker maker) { maker_ = std::move(maker); }

private:
    std::unique_ptr<Frame> window_;
    FrameMaker maker_;
    int shows_ = 0;
};

std::string_view rawName(SettingsWindow::Section section);
std::optional<SettingsWindow::Section> parseSettingsSection(std::string_view raw);
// The place that choosing the section opens.
SettingsWindow::Place homeOf(SettingsWindow::Section section);
const std::vector<SettingsWindow::Section>& allSettingsSections();

}  // namespace pelko
