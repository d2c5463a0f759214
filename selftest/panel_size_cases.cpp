/*
 * Computes the notch's size for combinations of presentation, page and tab strip, and checks that
 * each stays within the 760 by 340 window. Screens with a notch are tried at several notch sizes,
 * then come one with a camera pill and one with neither.
 */
#include "selftest/panel_size_cases.h"

#include <string>
#include <vector>

#include "app/notch_view_model.h"

namespace pelko {

namespace {

using Page = NotchViewModel::Page;
using Presentation = NotchViewModel::Presentation;

// Built from the full list of add-ons, so the page of a new one is tried without a change here.
// Add-ons without a page are skipped.
std::vector<Page> addOnPages() {
    std::vector<Page> pages;
    for (const AddOn& addOn : AddOn::allCases())
        if (auto page = addOn.page()) pages.push_back(*page);
    return pages;
}

std::vector<Presentation> firstPresentations() {
    return {Presentation::closed, Presentation::music, Presentation::timer, Presentation::focus,
            Presentation::stopwatch, Presentation::volume, Presentation::brightness, Presentation::airpods,
            Presentation::battery, Presentation::alert, Presentation::open};
}

// Tries every combination and stops at the first that doesn't fit, so a failed check names the
// screen but not the combination. An empty list would pass without trying anything.
template <class Rule>
bool everySize(const std::vector<Presentation>& presentations, const std::vector<Page>& pages, Size notch,
               const std::vector<bool>& strips, CameraArea camera, Rule fits) {
    for (auto presentation : presentations)
        for (auto page : pages)
            for (bool strip : strips)
                if (!fits(NotchViewModel::size(presentation, page, notch, strip, camera))) return false;
    return true;
}

}  // namespace

void testPanelSizes(const Check& check) {
    struct Configuration { const char* name; Size notch; };
    const Configuration configurations[] = {
        {"13-inch Air, larger text", {140, 25}}, {"13-inch Air, default", {179, 32}},
        {"15-inch Air, default", {185, 32}},     {"14-inch Pro, default", {185, 37}},
        {"16-inch Pro, default", {185, 37}},     {"16-inch Pro, more space", {222, 44}},
        {"smallest", {120, 24}},                 {"largest", {240, 48}},
    };
    std::vector<Page> pages = addOnPages();
    pages.insert(pages.end(), {Page::media, Page::clock, Page::mirror});
    for (const auto& c : configurations) {
        // The panel must at least cover the notch, and with 28 points of width and 20 of height to
        // spare still fit the window, so it may be at most 732 by 320.
        bool fits = everySize(firstPresentations(), pages, c.notch, {true}, CameraArea::notch, [&](Size s) {
            return s.width >= c.notch.width && s.height >= c.notch.height && s.width + 28 <= 760 && s.height + 20 <= 340;
        });
        check(std::string("fits ") + c.name, fits);
    }

    std::vector<Presentation> presentations{Presentation::call, Presentation::event, Presentation::agent, Presentation::song,
                                            Presentation::awake};
    for (auto p : firstPresentations()) presentations.push_back(p);
    std::vector<Page> screenPages{Page::media, Page::clock, Page::mirror, Page::gallery};
    for (auto p : addOnPages()) screenPages.push_back(p);
    // There is no lower limit here. The width may fill all 760 points, while the height must leave
    // 29 and so stop at 311.
    auto onScreen = [](Size s) { return s.width <= 760 && s.height + 29 <= 340; };
    check("fits a screen with a camera pill",
          everySize(presentations, screenPages, {75, 43}, {true, false}, CameraArea::island, onScreen));
    check("fits a screen with no notch", everySize(presentations, screenPages, {0, 34}, {true, false}, CameraArea::none, onScreen));
}

}  // namespace pelko
