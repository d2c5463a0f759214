// The welcome guide's views: the window content WelcomeView (the page, the dots and the
// buttons), its four pages, and the pieces they share: Headline, DemoScreen (a small screen
// with the guide's demo notch), Trackpad (a drawn gesture). AddOnsPage offers the add-ons as
// chips laid out by Flow, which fills lines left to right and centres each one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addons/add_on.h"
#include "app/notch_view_model.h"
#include "platform/run_loop.h"
#include "platform/ui/custom_layout.h"
#include "platform/ui/view.h"
#include "settings/welcome_guide.h"

namespace pelko {

inline constexpr double kWelcomeWidth = 640, kWelcomeHeight = 620;

// The guide's demo notch: a view model of the demo data, made when the window opens.
class WelcomeDemo final : public WelcomeGuide::Demo {
public:
    WelcomeDemo();
    void setPage(NotchPage page) override;
    void setForcedPresentation(NotchPresentation presentation) override;
    void sendChange() override;
    void showWorldClock() override;
    std::shared_ptr<NotchViewModel> model;
};
// The demo of the guide, or none while it is closed.
std::shared_ptr<NotchViewModel> welcomeDemoModel(const WelcomeGuide& guide);

ui::View WelcomeView(WelcomeGuide& guide, const std::shared_ptr<NotchViewModel>& demo);
ui::View Headline(std::string title, std::optional<std::string> line);
// The desktop drawn `height` points high, the demo on it at `scale`, or smaller where the demo,
// at its screen's own enlargement, would not fit it whole on the open pages it shows.
ui::View DemoScreen(const std::shared_ptr<NotchViewModel>& demo, double height, double scale,
                    const std::vector<NotchPage>& pages);
// The room the demo needs to show those open pages and the closed notch's activities, in its own
// points: the widest and tallest it grows (with its shadow), below the room it keeps above itself.
Size demoReach(const NotchViewModel& demo, const std::vector<NotchPage>& pages);
ui::View WelcomePage(const std::shared_ptr<NotchViewModel>& demo);
ui::View HowToPage(WelcomeGuide& guide, const std::shared_ptr<NotchViewModel>& demo);
ui::View Trackpad(WelcomeGuide::Gesture gesture, bool moving);
ui::View ReadyPage(WelcomeGuide& guide);
ui::View AddOnsPage();

// The add-on chooser's state, kept by the page while it shows.
struct AddOnsPageState : ObservableObject {
    Published<AddOn> shown{this, AddOn::whereWasI};
    Published<bool> all{this, false};
    std::vector<AddOn> choices() const;
    // The headline's line: the title, a space (after "?" or "." too) and the tagline, then "."; for
    // an add-on this system cannot show, the title, ". " and why.
    static std::string line(AddOn addOn);
};

// The wrapping layout: items keep their ideal sizes; a line that is full starts the next.
struct Flow {
    double spacing = 8;
    struct Item {
        size_t index;
        Size size;
    };
    std::vector<std::vector<Item>> lines(const std::vector<ui::LayoutSubview>& subviews, double width) const;
    Size sizeThatFits(const ui::ProposedSize& proposal, const std::vector<ui::LayoutSubview>& subviews) const;
    std::vector<ui::SubviewPlacement> placeSubviews(const Rect& bounds, const ui::ProposedSize& proposal,
                                                    const std::vector<ui::LayoutSubview>& subviews) const;
    ui::View operator()(ui::Views children) const;
};

// Installs the guide's window and demo makers on the shared guide (the program does at start).
void installWelcomeGuide(platform::RunLoop& loop);

}  // namespace pelko
