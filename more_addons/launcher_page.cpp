/*
 * Builds the launcher's page from the model's published state and turns clicks and menu choices
 * into calls on that model. `body()` wraps `content()` in an observer, so a change in the launcher
 * builds the grid anew, and it asks for the shortcuts when the page appears. `content()` lays out
 * one `tile()` per item and then `addTile()`, whose menu comes from `addMenu()`. The click and
 * menu handlers outlive the page value that made them, so they hold copies and a pointer to the
 * launcher, which must outlive the views.
 */
#include "more_addons/launcher_page.h"

#include <filesystem>

#include "core/platform_words.h"
#include "notch/activity_views.h"
#include "platform/ui/progress_view.h"

namespace pelko {

using namespace ui;
using Item = Launcher::Item;

namespace {

View tileLabel(View icon, const std::string& title) {
    return VStack(HorizontalAlignment::center, 4,
                  {icon.frame(42, 42),
                   Text(title).font(Font::system(10)).foregroundStyle(ui::Color::white.opacity(0.85)).lineLimit(1)})
        .frame(FlexFrame{.maxWidth = infinity})
        .contentShape(Rectangle());
}

// Looks the icon up by the file name without its last extension:
// `/usr/share/applications/org.gnome.TextEditor.desktop` asks for `org.gnome.TextEditor`. With no
// lookup installed, no result or a null image, a drawn placeholder takes its place.
View appIcon(const std::string& path) {
    const std::string id = std::filesystem::path(path).stem().string();
    if (const auto& lookup = appIconLookup())
        if (auto icon = lookup(id); icon && !icon->isNull()) return Image(*icon).resizable();
    // `tileLabel()` frames the icon at 42 by 42, so a padding of 3 leaves a square of 36, the size
    // the add tile gives its own.
    return RoundedRectangle(10)
        .fill(ui::Color::white.opacity(0.14))
        .overlay(SystemImage("square.grid.2x2.fill")
                     .font(Font::system(16, FontWeight::semibold))
                     .foregroundStyle(ui::Color::white.opacity(0.7)))
        .padding(3);
}

}  // namespace

View LauncherPage::tile(const Item& item) const {
    const std::string title = Launcher::title(item);
    View icon;
    if (item.kind == Item::Kind::app) {
        icon = appIcon(item.text);
    } else {
        // The running set holds shortcut names, so the spinner shows on the tile whose name is in
        // it and goes when the name is removed.
        View mark = launcher.running->contains(item.text)
                        ? ProgressView(ControlSize::small).foregroundStyle(ui::Color::white)
                        : SystemImage("square.2.layers.3d.fill")
                              .font(Font::system(16, FontWeight::semibold))
                              .foregroundStyle(ui::Color::white);
        icon = RoundedRectangle(10)
                   .fill(LinearGradient{Gradient::colors({ui::Color::indigo, ui::Color::blue}), UnitPoint::topLeading(),
                                        UnitPoint::bottomTrailing()})
                   .padding(3)
                   .overlay(mark);
    }
    // Taken out of the page because the handlers below run later, when this `LauncherPage` value
    // may be gone; capturing `this` would dangle.
    Launcher* model = &launcher;
    std::function<void()> close = requestClose;
    return Button(
               [model, item, close] {
                   // The model is told first, then the notch closes. `close` may be empty, and
                   // calling an empty `std::function` throws, hence the check.
                   model->open(item);
                   if (item.kind == Item::Kind::app && close) close();
               },
               tileLabel(icon, title))
        .buttonStyle(ButtonStyle::plain())
        .help(title)
        .accessibilityLabel(title)
        .contextMenu({MenuItem{"Put First", [model, item] { model->moveFirst(item); }},
                      MenuItem{"Remove", [model, item] { model->remove(item); }}});
}

std::vector<MenuItem> LauncherPage::addMenu() const {
    Launcher* model = &launcher;
    // Linux has no file panel of applications: the desktop's applications are listed here.
    MenuItem apps;
    apps.title = "Choose Apps\u2026";
    for (const auto& entry : applications ? applications() : platform::DesktopEntries::shared().applications()) {
        // Copied because the handler runs after the loop, when a list returned by `applications()`
        // no longer exists.
        const std::string path = entry.path.string();
        apps.submenu.push_back(MenuItem{entry.name, [model, path] { model->add(Item::app(path)); }});
    }
    if (apps.submenu.empty()) apps.disabled = true;
    MenuItem shortcut;
    shortcut.title = "Shortcut";
    // With no shortcuts the submenu gets one explanatory row without an action instead of opening
    // empty.
    if (launcher.shortcuts->empty()) shortcut.submenu.push_back(MenuItem{platformWords(noShortcuts), {}, true});
    for (const auto& name : launcher.shortcuts.get())
        shortcut.submenu.push_back(MenuItem{name, [model, name] { model->add(Item::shortcut(name)); }});
    return {apps, shortcut};
}

View LauncherPage::addTile() const {
    View icon =
        RoundedRectangle(10)
            .fill(ui::Color::white.opacity(0.14))
            .frame(36, 36)
            .overlay(
                SystemImage("plus").font(Font::system(15, FontWeight::semibold)).foregroundStyle(ui::Color::white));
    // The menu is passed as a function, so it reflects the shortcuts known when it is called. The
    // copy refers to the same launcher and keeps `applications` alive for that call.
    LauncherPage page = *this;
    return PopUpButton([page] { return page.addMenu(); }, tileLabel(icon, "Add"))
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel("Add an app or shortcut");
}

View LauncherPage::body() const {
    Launcher* model = &launcher;
    return Observing(launcher, [page = *this] { return page.content(); }).onAppear([model] { model->loadShortcuts(); });
}

View LauncherPage::content() const {
    Views cells;
    // The prefix keeps an application and a shortcut with the same text apart, and the add tile's
    // plain `add` has no colon, so it matches neither.
    for (const auto& item : launcher.items.get())
        cells.push_back(tile(item).id((item.kind == Item::Kind::app ? "app:" : "shortcut:") + item.text));
    cells.push_back(addTile().id("add"));
    std::vector<GridItem> columns(5, GridItem::flexible(10, infinity, 4));
    View grid = ScrollView("launcher.grid", Axis::vertical,
                           LazyVGrid(columns, 6, std::move(cells)).padding(Edges(Edge::top), 2), false);
    Views stack{grid};
    // A failure takes the single line under the grid before the hint does, so an empty launcher
    // with a failed run shows the failure.
    if (launcher.failed.get())
        stack.push_back(Text(*launcher.failed.get())
                            .font(Font::system(11))
                            .foregroundStyle(ui::Color::orange)
                            .lineLimit(1)
                            .accessibilityLabel(*launcher.failed.get()));
    else if (launcher.items->empty())
        stack.push_back(Text(platformWords(hint))
                            .font(Font::system(12))
                            .foregroundStyle(ui::Color::white.opacity(0.55))
                            .lineLimit(1)
                            .accessibilityLabel(platformWords(hint)));
    return VStack(HorizontalAlignment::center, 4, std::move(stack));
}

}  // namespace pelko
