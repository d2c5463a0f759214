// The add-on tab strip along the top of the open notch: one tab per available page (scrolled
// so the selected tab sits in the middle where it can, faded on the side where tabs hide),
// quick buttons for stay awake, the colour picker and copying text when those add-ons are on,
// the add-ons button, and the settings button. Off the lock screen only the tabs and the
// settings button show.
//
// The open notch builds it from its model each frame; the notch's own tab and add-ons button
// come in through `tab` and `addOnsButton`, so this folder needs nothing above it:
//
//   TabStrip{pages, page, locked, addOns, AddOns::shared().awake,
//            [&](NotchPage p, double w) { return TabIcon{vm, p, w}.body(); },
//            [&] { return AddOnsButton{vm, false}.body(); },
//            [&] { vm.pickColour(); }, [&] { vm.captureText(); }}.body()
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "addons/add_on.h"
#include "addons/stay_awake.h"
#include "core/notch_page.h"
#include "platform/ui/view.h"

namespace pelko {

struct TabStrip {
    std::vector<NotchPage> pages;  // the available pages, in order
    NotchPage page;                // the page shown
    bool isLocked = false;
    std::set<AddOn> addOns;  // the enabled add-ons
    StayAwake& awake;
    std::function<ui::View(NotchPage, double width)> tab;
    std::function<ui::View()> addOnsButton;
    std::function<void()> pickColour;
    std::function<void()> captureText;

    static constexpr double slotWidth = 30;
    // How many 30-point tab slots the width holds (at least one).
    static int slots(double width);
    // The first tab to show: the selected one centred where possible, never past the last tab.
    static int first(int count, int index, double width);

    ui::View body() const;
    // The tabs alone, for the width they get (what body() puts in its flexible part).
    ui::View tabs(Size size) const;
};

}  // namespace pelko
