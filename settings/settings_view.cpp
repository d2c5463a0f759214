/*
 * Builds the whole settings window as a view tree from the state held in SettingsWindow: the
 * sidebar, the pane for the current place and, while a question is open, an alert over both. The
 * pane comes from a table that setSettingsPane fills, or from the built-in ones when the table has
 * none for that kind. Clicks only call go, back or answer on the window, and the next build reads
 * the changed state. The buttons keep a plain pointer to the window, so it has to outlive the
 * views.
 */
#include "settings/settings_view.h"

#include <map>

#include "core/settings.h"
#include "platform/keys.h"
#include "platform/ui/controls.h"
#include "settings/settings_panes.h"

namespace pelko {

using namespace ui;
using Place = SettingsWindow::Place;
using Kind = Place::Kind;
using Section = SettingsWindow::Section;

namespace {

std::map<Kind, SettingsPane>& panes() {
    // Created on the first call, so a pane can be registered during static initialisation in
    // another file whatever order those run in.
    static std::map<Kind, SettingsPane> table;
    return table;
}

// The platform's "gradient" of a colour: the colour, a little lighter towards the top.
View tileBackground(ui::Color colour) {
    Shape tile = RoundedRectangle(6, RoundedCornerStyle::continuous);
    return tile.fill(colour).overlay(
        tile.fill(LinearGradient{Gradient::colors({ui::Color::white.opacity(0.22), ui::Color::white.opacity(0)})}));
}

View sidebarEntry(SettingsWindow& window, Section section, bool selected) {
    SectionLook look = lookOf(section);
    View tile = SystemImage(look.symbol)
                    .font(Font::system(11, FontWeight::semibold))
                    .foregroundStyle(ui::Color::white)
                    .frame(22, 22)
                    .background(tileBackground(look.colour));
    // The content shape covers the full 32-point row, so the empty stretch after the title takes
    // clicks as well.
    View label = HStack(8, VerticalAlignment::center,
                        {tile, Text(look.title).font(Font::system(13)).foregroundStyle(ui::Color::primary).lineLimit(1),
                         Spacer()})
                     .padding(Edges::horizontal(), 8)
                     .frame(std::nullopt, 32)
                     .background(RoundedRectangle(6).fill(selected ? ui::Color::white.opacity(0.12) : ui::Color::clear))
                     .contentShape(Rectangle());
    SettingsWindow* w = &window;
    // The list's selection: choosing another section opens its home; the highlighted one stays.
    return Button(
               [w, section] {
                   if (w->section() != section) w->go(homeOf(section));
               },
               label)
        .buttonStyle(ButtonStyle::plain())
        .accessibilityAddTraits({.isButton = true, .isSelected = selected})
        .accessibilityLabel(look.title);
}

View header(SettingsWindow& window, const std::string& title) {
    SettingsWindow* w = &window;
    View back = Button([w] { w->back(); }, HStack(4, {SystemImage("chevron.left"), Text("Back")})
                                               .font(Font::system(13, FontWeight::medium))
                                               .foregroundStyle(ui::Color::blue)
                                               .contentShape(Rectangle()))
                    .buttonStyle(ButtonStyle::plain())
                    .keyboardShortcut("[", platform::KeyModifiers::command)
                    .accessibilityLabel("Back");
    // Title and Back button lie in separate layers, so the title is centred in the full width and
    // not pushed aside by the button.
    return ZStack({Text(title).font(Font::system(15, FontWeight::semibold)).foregroundStyle(ui::Color::primary),
                   HStack({back, Spacer()}).padding(Edges(Edge::leading), 20)})
        .frame(FlexFrame{.maxWidth = infinity})
        .frame(std::nullopt, 44);
}

// A stable identity per place, so a change of pane fades one out and the next in.
std::string paneId(const Place& place) {
    // Add-on panes share one kind, so the add-on's name is appended. Without it, going from one
    // add-on to another would keep the same identity and there would be no fade.
    std::string id = "pane-" + std::to_string(int(place.kind));
    if (place.addOn) id += "-" + std::string(place.addOn->rawName());
    return id;
}

View emptyPane() {
    return View(ui::Color::clear).frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

View builtInPane(SettingsWindow& window, const Place& place) {
    // Fetched on each build rather than kept, so replacing the shared settings takes effect with
    // the next pane.
    Settings& settings = Settings::shared();
    switch (place.kind) {
        case Kind::notch:
            return NotchPane(window, settings);
        case Kind::general:
            return GeneralPane::view(window);
        case Kind::activities:
            return ActivitiesPane(settings);
        case Kind::arrange:
            return ArrangePane(settings);
        case Kind::extras:
            return ExtrasPane(settings);
        case Kind::about:
            return AboutPane();
        case Kind::addOns:
            return AddOnsPane(window, settings);
        case Kind::addOn:
            // A place of this kind that names no add-on falls through to the empty pane instead of
            // reading an empty optional.
            if (place.addOn) return AddOnPane(*place.addOn, settings);
            break;
        case Kind::clock:
            return ClockPane::view(settings);
    }
    return emptyPane();
}

// The question over the window: everything else waits under a dimmed cover until it is answered.
View alertOverlay(SettingsWindow& window, const SettingsWindow::Alert& alert) {
    SettingsWindow* w = &window;
    // The spacer comes first and pushes the buttons to the trailing edge.
    Views buttons{Spacer()};
    // The default button stands last, at the trailing edge; Return presses it, Escape the last one.
    for (size_t i = alert.buttons.size(); i-- > 0;) {
        // The loop counts down but each button answers with its own index in alert.buttons. With
        // two buttons the row reads 1, 0, and the one at the edge still answers 0.
        View b = BorderedButton(
            alert.buttons[i], [w, i] { w->answer(i); }, i == 0);
        // With a single button this branch wins, so it gets Return and nothing is bound to Escape.
        if (i == 0)
            b = b.keyboardShortcut(KeyboardShortcut{"", platform::Keysym::returnKey, 0});
        else if (i + 1 == alert.buttons.size())
            b = b.keyboardShortcut(KeyboardShortcut{"", platform::Keysym::escape, 0});
        buttons.push_back(b);
    }
    // The card's width is fixed at 420 while the explanation takes the height its text needs, so a
    // longer text makes the card taller instead of being cut off.
    View card =
        VStack(10, HorizontalAlignment::leading,
               {Text(alert.message).font(Font::system(13, FontWeight::bold)).foregroundStyle(ui::Color::primary),
                Text(alert.informative)
                    .font(Font::system(11))
                    .foregroundStyle(ui::Color::primary)
                    .multilineTextAlignment(TextAlignment::leading)
                    .fixedSize(false, true),
                HStack(8, std::move(buttons)).padding(Edges(Edge::top), 6)})
            .padding(20)
            .frame(420, std::nullopt)
            .background(RoundedRectangle(12).fill(ui::Color::level(0.21)))
            .overlay(RoundedRectangle(12).strokeBorder(ui::Color::white.opacity(0.12), 1).allowsHitTesting(false))
            .shadow(ui::Color::black.opacity(0.5), 20, 0, 8);
    return ZStack({View(ui::Color::black.opacity(0.4)), card}).transition(Transition::opacity());
}

}  // namespace

SectionLook lookOf(Section section) {
    switch (section) {
        case Section::notch:
            return {"Notch", "rectangle.topthird.inset.filled", ui::Color::orange};
        case Section::addOns:
            return {"Add-ons", "square.grid.2x2.fill", ui::Color::indigo};
        case Section::moments:
            return {"Moments", "sparkles", ui::Color::pink};
        case Section::clock:
            return {"Clock", "clock.fill", ui::Color::blue};
        case Section::general:
            return {"General", "gearshape.fill", ui::Color::gray};
        case Section::about:
            return {"About Pelko", "info.circle.fill", ui::Color::gray};
    }
    // Reached only by a value outside the listed sections; each of those returns above.
    return {"", "", ui::Color::gray};
}

void setSettingsPane(Kind kind, SettingsPane pane) {
    // A second pane for the same kind replaces the first. Registering an empty function brings the
    // built-in pane back, since SettingsDetail checks for that.
    panes()[kind] = std::move(pane);
}

View SettingsSidebar(SettingsWindow& window) {
    Views entries;
    // Read once, so exactly the entry for this section is drawn as selected. Each entry's identity
    // is its section's raw name and doesn't change with the selection.
    const Section current = window.section();
    for (Section s : allSettingsSections())
        entries.push_back(sidebarEntry(window, s, s == current).id(std::string(rawName(s))));
    return VStack(2, HorizontalAlignment::leading, std::move(entries))
        .padding(Edges::horizontal(), 10)
        .padding(Edges(Edge::top), 12)
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
        .background(ui::Color::level(0.13));
}

View SettingsDetail(SettingsWindow& window) {
    const Place place = window.place.get();
    Views column;
    // The header, and with it the Back button, needs both a subpage and a title for the place.
    if (window.isSubpage())
        if (auto title = place.title()) column.push_back(header(window, *title));
    auto it = panes().find(place.kind);
    // A registered pane wins over the built-in one. The second test matters because calling an
    // empty std::function throws.
    View pane = it != panes().end() && it->second ? it->second(window, place) : builtInPane(window, place);
    // The pane fills the space below the header and keeps to the top when it is shorter. A new id
    // makes it a different view, which is what sets off the fade.
    column.push_back(pane.frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
                         .id(paneId(place))
                         .transition(Transition::opacity()));
    return VStack(0, std::move(column)).frame(FlexFrame{.minWidth = 640, .minHeight = 640});
}

View SettingsView(SettingsWindow& window) {
    View columns = HStack(
        0, {SettingsSidebar(window).frame(kSettingsSidebarWidth, std::nullopt), Divider(), SettingsDetail(window)});
    // The alert is laid over sidebar and pane together, before the frame is set, so its cover
    // spans the whole window and the window keeps its size.
    if (const auto& alert = window.alert.get()) columns = ZStack({columns, alertOverlay(window, *alert)});
    return columns.frame(kSettingsWidth, kSettingsHeight)
        .background(ui::Color::level(0.16))
        .colorScheme(ColorScheme::dark);
}

View MoreRow(std::string title, std::optional<std::string> detail, std::function<void()> action) {
    // Without a detail the row is just the title and the chevron. Assistive technology is given
    // the title alone, with or without a detail.
    Views items{Text(title).foregroundStyle(ui::Color::primary), Spacer()};
    if (detail) items.push_back(Text(*detail).foregroundStyle(ui::Color::secondary));
    items.push_back(
        SystemImage("chevron.right").font(Font::system(11, FontWeight::semibold)).foregroundStyle(ui::Color::tertiary));
    return Button(std::move(action), HStack(6, std::move(items)).contentShape(Rectangle()))
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel(title);
}

}  // namespace pelko
