/*
 * Builds the tab row of the open notch and the button that toggles the gallery. NotchTabs() makes
 * one TabIcon per available page, and each takes its title, symbol and menu from the helpers here.
 * Nothing is stored: the selected look is read from the model's page on each build, and a click
 * changes the model, so the row shows the change when it is built again.
 */
#include "app/notch_tabs.h"

#include "notch/glass.h"
#include "settings/settings_window.h"

namespace pelko {

using namespace ui;

// The four pages named here have fixed titles. Any other page takes its add-on's title, and one
// without an add-on falls back to its raw name.
std::string pageTitle(Page page) {
    switch (page) {
        case Page::media: return "Now Playing";
        case Page::clock: return "Clock";
        case Page::mirror: return "Mirror";
        case Page::gallery: return "Add-ons";
        default: break;
    }
    auto addOn = page.addOn();
    return addOn ? std::string(addOn->title()) : std::string(page.rawName());
}

// Follows the same order as pageTitle(), with a grid symbol as the last resort, so a new page that
// is not an add-on needs a case in both.
std::string pageSymbol(Page page) {
    switch (page) {
        case Page::media: return "music.note";
        case Page::clock: return "timer";
        case Page::mirror: return "person.crop.square";
        case Page::gallery: return "plus";
        default: break;
    }
    auto addOn = page.addOn();
    return addOn ? std::string(addOn->symbol()) : "square.grid.2x2";
}

std::vector<ui::MenuItem> TabIcon::contextMenu() const {
    // The actions capture the model and a copy of the page, not `this`: NotchTabs() builds each
    // TabIcon as a temporary that is gone before a menu item can be chosen. The model must outlive
    // the menu.
    NotchViewModel& model = vm;
    const Page p = page;
    const std::string title = pageTitle(p);
    auto pages = model.availablePages();
    std::vector<ui::MenuItem> items;
    // The last value is true when the page already leads the list; the empty test has to come
    // before front().
    items.push_back({"Put " + title + " First", [&model, p] { model.settings.placeFirst(p); }, !pages.empty() && pages.front() == p});
    // Only pages that belong to an add-on can be turned off, which removes the add-on from the
    // settings.
    if (auto addOn = p.addOn()) {
        AddOn a = *addOn;
        items.push_back({"Turn Off " + title, [&model, a] {
                             model.settings.addOns.modify([a](std::set<AddOn>& set) { set.erase(a); });
                         }});
    }
    items.push_back(ui::MenuItem::separator());
    items.push_back({"Add More\u2026", [&model] { model.page = Page::gallery; }});
    items.push_back({"Edit Layout\u2026", [] {
                         SettingsWindow::shared().show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::arrange));
                     }});
    return items;
}

View TabIcon::body() const {
    const bool selected = vm.page.get() == page;
    View label = SystemImage(pageSymbol(page))
                     .font(Font::system(12, FontWeight::semibold))
                     .foregroundStyle(ui::Color::white.opacity(selected ? 1 : 0.45))
                     .frame(width, 22)
                     .modifier(glassBackground(Capsule(), ui::Color::white.opacity(selected ? 0.16 : 0), std::nullopt, selected))
                     .contentShape(Capsule());
    NotchViewModel& model = vm;
    const Page p = page;
    View tab = Button([&model, p] { model.go(p); }, label)
                   .buttonStyle(ButtonStyle::plain())
                   .help(pageTitle(page))
                   .accessibilityLabel(pageTitle(page))
                   .contextMenu(contextMenu());
    return selected ? tab.accessibilityAddTraits({.isSelected = true}) : tab;
}

View NotchTabs(NotchViewModel& vm) {
    Views row;
    // The id is the page's name and not its position, so a tab keeps its identity when the order
    // changes.
    for (Page page : vm.availablePages()) row.push_back(TabIcon{vm, page, 28}.body().id(std::string(page.rawName())));
    View gear = SystemImage("gearshape.fill")
                    .font(Font::system(12, FontWeight::semibold))
                    .foregroundStyle(ui::Color::white.opacity(0.45))
                    .frame(28, 22)
                    .contentShape(Capsule());
    row.push_back(Button([] { SettingsWindow::shared().show(); }, gear)
                      .buttonStyle(ButtonStyle::plain())
                      .help("Pelko Settings")
                      .accessibilityLabel("Pelko Settings"));
    // Takes up the remaining width, which keeps the tabs and the gear at the leading edge.
    row.push_back(Spacer(0));
    return HStack(VerticalAlignment::center, 4, row).padding(Edges(Edge::leading), 16);
}

void AddOnsButton::click() const {
    // Leaving the gallery leads to the first available page, not to the one shown before it.
    if (vm.page.get() == Page::gallery) vm.page = vm.availablePages().front();
    else vm.page = Page::gallery;
}

std::string AddOnsButton::help() const {
    return vm.page.get() == Page::gallery ? "Done" : "Add weather, notes, reminders and more";
}

View AddOnsButton::body() const {
    const bool onGallery = vm.page.get() == Page::gallery;
    Views label{SystemImage(onGallery ? "checkmark" : "plus").font(Font::system(10, FontWeight::bold))};
    if (labelled) label.push_back(Text(onGallery ? "Done" : "Add-ons").font(Font::system(11, FontWeight::semibold)).fixedSize());
    View stack = HStack(VerticalAlignment::center, 4, label)
                     .foregroundStyle(onGallery ? ui::Color::black : ui::Color::white)
                     .padding(Edges::horizontal(), labelled ? 9 : 0);
    // With a label only the height is fixed and the width follows the text; without one the button
    // is a 22-point square, so it needs no side padding.
    stack = labelled ? stack.frame({.height = 22}) : stack.frame(22, 22);
    View face = stack
                     .modifier(glassBackground(Capsule(), ui::Color::white.opacity(onGallery ? 0.9 : 0.18),
                                               onGallery ? std::optional(ui::Color::white) : std::nullopt, true))
                     .contentShape(Capsule());
    // The action holds a copy because this button value may be gone by the time of the click. The
    // copy still refers to the same model.
    AddOnsButton self = *this;
    return Button([self] { self.click(); }, face)
        .buttonStyle(ButtonStyle::plain())
        .help(help())
        .accessibilityLabel(onGallery ? "Done" : "Add-ons");
}

}  // namespace pelko
