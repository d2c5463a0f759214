/*
 * Builds the pane where notch pages are reordered, by dragging tiles, by menu or by an
 * accessibility action, and where two built-in pages are switched on or off. The saved pageOrder
 * holds hidden pages as well; pages() filters it to the visible ones, positions on screen are
 * indices into that filtered list, and moving() translates a change there back to the full order.
 * A drag writes the new order to the settings while it is under way, so the drag state holds just
 * what is needed to draw the tile under the pointer.
 */
#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "settings/settings_panes.h"

namespace pelko {

using namespace ui;

namespace {

// The label is the short text under a tile; the title serves the tooltip and the accessibility
// label.
struct TileText {
    std::string label, title, symbol;
};

// Built-in pages are named here, add-on pages describe themselves, and a page that is neither
// falls back to its raw name with a plain circle.
TileText textOf(NotchPage page) {
    switch (page) {
        case NotchPage::media:
            return {"Music", "Now Playing", "music.note"};
        case NotchPage::clock:
            return {"Clock", "Clock", "timer"};
        case NotchPage::mirror:
            return {"Mirror", "Mirror", "person.crop.square"};
        case NotchPage::gallery:
            return {"Add-ons", "Add-ons", "plus"};
        default:
            break;
    }
    if (auto addOn = page.addOn())
        return {std::string(addOn->shortTitle()), std::string(addOn->title()), std::string(addOn->symbol())};
    return {std::string(page.rawName()), std::string(page.rawName()), "circle"};
}

// The tile being dragged, how far from its slot, and where it stood when the drag began.
struct DragState : ObservableObject {
    Published<std::optional<NotchPage>> dragging{this};
    Published<double> offset{this, 0};
    // An index among the shown pages, not in pageOrder.
    int start = 0;
};

std::optional<int> indexOf(const std::vector<NotchPage>& pages, NotchPage page) {
    auto it = std::find(pages.begin(), pages.end(), page);
    if (it == pages.end()) return std::nullopt;
    return int(it - pages.begin());
}

Animation settle() {
    return Animation::spring(0.3, 0.8, 0);
}

}  // namespace

// Keeps the saved order. An add-on page is shown when its add-on is in the addOns set, a built-in
// one unless it is in hiddenPages.
std::vector<NotchPage> LayoutEditor::pages(const Settings& settings) {
    std::vector<NotchPage> shown;
    for (NotchPage page : settings.pageOrder.get()) {
        bool on =
            page.addOn() ? settings.addOns.get().count(*page.addOn()) > 0 : !settings.hiddenPages.get().count(page);
        if (on) shown.push_back(page);
    }
    return shown;
}

// Reorders the shown pages and deals them back into the slots that shown pages held, so a hidden
// page keeps its place. With order media, mirror, clock, gallery, mirror hidden and gallery moved
// to 0, the queue is gallery, media, clock and the result gallery, mirror, media, clock. The page
// has to be one of those shown; otherwise the queue has one entry more than there are slots and
// its last page drops out.
std::vector<NotchPage> LayoutEditor::moving(NotchPage page, int to, const std::vector<NotchPage>& shown,
                                            const std::vector<NotchPage>& order) {
    std::vector<NotchPage> q;
    for (NotchPage p : shown)
        if (p != page) q.push_back(p);
    // The page has already been taken out, so the queue's size is a valid target and means the
    // end.
    q.insert(q.begin() + std::clamp(to, 0, int(q.size())), page);
    std::vector<NotchPage> result;
    size_t cursor = 0;
    for (NotchPage p : order) {
        bool isShown = std::find(shown.begin(), shown.end(), p) != shown.end();
        result.push_back(isShown && cursor < q.size() ? q[cursor++] : p);
    }
    return result;
}

// A step past either end is ignored, as is a page that isn't shown.
void LayoutEditor::shift(Settings& settings, NotchPage page, int by) {
    auto shown = pages(settings);
    auto i = indexOf(shown, page);
    if (!i) return;
    int t = *i + by;
    if (t < 0 || t >= int(shown.size())) return;
    settings.pageOrder = moving(page, t, shown, settings.pageOrder.get());
}

// Up to ten tiles get the full 44 points; eleven share 460 at about 41.8 each. The lower bound of
// 1 avoids a division by zero when no page is shown.
double LayoutEditor::tileWidth(size_t shown) {
    return std::min(460.0 / double(std::max<size_t>(shown, 1)), 44.0);
}

View LayoutEditor::view(Settings& settings) {
    return Stateful<DragState>(
        "layout-editor", [] { return std::make_shared<DragState>(); },
        [&settings](const std::shared_ptr<DragState>& state) {
            Settings* s = &settings;
            const auto shown = pages(settings);
            const double w = tileWidth(shown.size());
            // The gesture handlers hold the state weakly, so they don't keep it alive and do
            // nothing once it has gone.
            std::weak_ptr<DragState> weak = state;
            Views tiles;
            for (size_t i = 0; i < shown.size(); ++i) {
                NotchPage page = shown[i];
                TileText text = textOf(page);
                const bool dragged = state->dragging.get() == page;
                DragGesture drag;
                drag.minimumDistance = 2;
                // The tile moves during the drag, so the distance is measured against something
                // that doesn't move with it.
                drag.coordinateSpace = CoordinateSpace::global;
                drag.onChanged = [s, weak, page](const DragValue& v) {
                    auto st = weak.lock();
                    if (!st) return;
                    // Read afresh for each event, since an earlier one in the same drag may have
                    // changed the order.
                    auto now = pages(*s);
                    if (!st->dragging.get()) {
                        st->dragging = page;
                        st->start = indexOf(now, page).value_or(0);
                    }
                    const double tw = tileWidth(now.size());
                    const double dx = v.translation().x;
                    int steps = int(std::lround(dx / tw));
                    int target = std::clamp(st->start + steps, 0, std::max(0, int(now.size()) - 1));
                    if (auto at = indexOf(now, page); at && *at != target) {
                        s->pageOrder = moving(page, target, now, s->pageOrder.get());
                        // Without this second read the offset below would be worked out from the
                        // slot the tile has just left.
                        now = pages(*s);
                    }
                    int current = indexOf(now, page).value_or(st->start);
                    // The part of the drag not yet covered by changing slots. With tiles of 44, a
                    // start at 1 and a drag of 100, the steps round to 2, the tile sits in slot 3
                    // and is drawn 100 - 88 = 12 to the right of it.
                    st->offset = dx - tw * (current - st->start);
                };
                // The order is already saved by now; what remains is to let the tile spring back
                // into its slot.
                drag.onEnded = [weak](const DragValue&) {
                    if (auto st = weak.lock())
                        withAnimation(settle(), [&] {
                            st->dragging = std::nullopt;
                            st->offset = 0;
                        });
                };
                // The id is the page's raw name, not its index, so a tile keeps its identity when
                // it changes places. Labels are hidden below a width of 36, which happens from
                // thirteen tiles on (460 / 13 is about 35.4).
                View tile =
                    VStack(3, HorizontalAlignment::center,
                           {SystemImage(text.symbol)
                                .font(Font::system(15, FontWeight::semibold))
                                .foregroundStyle(ui::Color::white)
                                .frame(std::min(w - 3, 34.0), 30)
                                .background(RoundedRectangle(9).fill(ui::Color::white.opacity(i == 0 ? 0.28 : 0.12))),
                            Text(text.label)
                                .font(Font::system(8, FontWeight::medium))
                                .foregroundStyle(ui::Color::white.opacity(0.7))
                                .lineLimit(1)
                                .minimumScaleFactor(0.7)
                                .opacity(w < 36 ? 0 : 1)})
                        .frame(w, std::nullopt)
                        .scaleEffect(dragged ? 1.12 : 1.0)
                        .offset(dragged ? state->offset.get() : 0, 0)
                        .zIndex(dragged ? 1 : 0)  // over the tiles it passes
                        .contentShape(Rectangle())
                        .gesture(drag)
                        .contextMenu({MenuItem{"Put First", [s, page] { s->placeFirst(page); }},
                                      MenuItem{"Move Left", [s, page] { shift(*s, page, -1); }},
                                      MenuItem{"Move Right", [s, page] { shift(*s, page, 1); }}})
                        .help(text.title)
                        .accessibilityElementIgnoringChildren()
                        .accessibilityAdjustableAction([s, page](bool up) { shift(*s, page, up ? 1 : -1); })
                        .accessibilityLabel(text.title + ", page " + std::to_string(i + 1))
                        .id(std::string(page.rawName()));
                tiles.push_back(std::move(tile));
            }
            // The animation is tied to the list of names, so a change of order makes the tiles
            // glide.
            std::vector<std::string> order;
            for (NotchPage p : settings.pageOrder.get()) order.emplace_back(p.rawName());
            View strip = HStack(0, VerticalAlignment::center, std::move(tiles))
                             .animation(settle(), AnimationValue(order))
                             .padding(EdgeInsets{10, 12, 10, 12})
                             .background(UnevenRoundedRectangle({0, 20, 20, 0}).fill(ui::Color::black));
            return strip.frame(FlexFrame{.maxWidth = infinity});
        });
}

View ArrangePane(Settings& settings) {
    Settings* s = &settings;
    // Hiding a page leaves pageOrder alone, so a page switched on again returns to its old place.
    // The set is copied, edited and assigned back whole, so the setting sees one change.
    auto builtIn = [s](NotchPage page) {
        return Binding<bool>{[s, page] { return !s->hiddenPages.get().count(page); },
                             [s, page](const bool& shown) {
                                 auto hidden = s->hiddenPages.get();
                                 if (shown)
                                     hidden.erase(page);
                                 else
                                     hidden.insert(page);
                                 s->hiddenPages = hidden;
                             }};
    };
    return Form(
        "arrange-pane",
        {FormSection{std::nullopt,
                     {LayoutEditor::view(settings).padding(Edges::vertical(), 6)},
                     "Drag to change the order. In the notch, swipe sideways to move between them."},
         FormSection{std::nullopt,
                     {Picker("Open on", {"The first page", "The last page I used"},
                             settings.opensOnFirstPage.get() ? 0 : 1, [s](int i) { s->opensOnFirstPage = i == 0; }),
                      Toggle("Music page", builtIn(NotchPage::media)), Toggle("Clock page", builtIn(NotchPage::clock))},
                     std::nullopt}});
}

}  // namespace pelko
