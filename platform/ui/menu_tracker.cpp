/*
 * Tracks an open pop-up menu as a stack of levels, root first, and turns pointer and key input
 * into an Outcome for the host. Pointer events find their row through hit(), while key presses act
 * on the deepest level. Both change highlights and open or close levels, and a pick stores the
 * item in chosen_. The stack is never empty: the constructor pushes the root and closeAfter keeps
 * at least one level. Drawing uses the same row heights as hit testing, so the two must change
 * together.
 */
#include "platform/ui/menu_tracker.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/text_engine.h"

namespace pelko::ui {

namespace {

namespace keys {
constexpr uint32_t space = 0x20, home = 0xff50, left = 0xff51, up = 0xff52, right = 0xff53, down = 0xff54, end = 0xff57,
                   ret = 0xff0d, enter = 0xff8d, escape = 0xff1b, altLeft = 0xffe9, altRight = 0xffea;
}

// Column widths in points, used by width() to size a level and by row() to lay it out, so both
// have to count the same columns.
constexpr double checkColumn = 22, symbolColumn = 20, trailingInset = 14, submenuColumn = 18, maximumWidth = 420;

const Font& menuFont() {
    static const Font font = Font::system(13);
    return font;
}

// Alternates count too, so the symbol column does not come and go when Alt swaps the items of an
// open level.
bool anySymbol(const std::vector<MenuItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const MenuItem& i) {
        return !i.symbol.empty() || (i.alternate && !i.alternate->symbol.empty());
    });
}

// Keeps a frame of the given size inside the bounds, moving it as little as it can.
Rect inside(Rect frame, const Rect& bounds) {
    // The minimum is applied last, so a frame larger than the bounds sticks to their left and
    // bottom edges.
    frame.origin.x = std::max(bounds.minX(), std::min(frame.minX(), bounds.maxX() - frame.width()));
    frame.origin.y = std::max(bounds.minY(), std::min(frame.minY(), bounds.maxY() - frame.height()));
    return frame;
}

}  // namespace

// Measures alternates along with the items, so Alt never needs a wider level. A 60.4 point title
// with a submenu and no symbols gives 22 + 61 + 14 + 18 = 115, which the clamp raises to 140.
double MenuTracker::width(const std::vector<MenuItem>& items) {
    TextStyle style;
    style.font = menuFont();
    double title = 0;
    bool submenus = false;
    auto measure = [&](const MenuItem& item) {
        if (item.divider) return;
        title = std::max(title, TextEngine::shared().measure(item.title, style, std::nullopt).size.width);
        if (!item.submenu.empty()) submenus = true;
    };
    for (const auto& item : items) {
        measure(item);
        if (item.alternate) measure(*item.alternate);
    }
    double w = checkColumn + (anySymbol(items) ? symbolColumn : 0) + std::ceil(title) + trailingInset +
               (submenus ? submenuColumn : 0);
    return std::clamp(w, minimumWidth, maximumWidth);
}

// Stacks the rows down from the top inset and leaves the frame at the origin for the caller to
// place. Dividers get a rectangle too, so rows[i] belongs to items[i]. An item, a divider and an
// item have tops 5, 27 and 36 and a level height of 63.
MenuTracker::Level MenuTracker::makeLevel(std::vector<MenuItem> items) const {
    Level level;
    double w = width(items);
    double y = verticalInset;
    for (const auto& item : items) {
        double h = item.divider ? dividerHeight : rowHeight;
        level.rows.push_back({0, y, w, h});
        y += h;
    }
    level.frame = {0, 0, w, y + verticalInset};
    level.items = std::move(items);
    return level;
}

MenuTracker::MenuTracker(std::vector<MenuItem> items, MenuPresenter::Anchor anchor, Rect bounds) : bounds_(bounds) {
    Level level = makeLevel(std::move(items));
    const double w = level.frame.width(), h = level.frame.height();
    Rect frame;
    if (auto* p = std::get_if<Point>(&anchor)) {
        // Just off the pointer, so the release of the press that opened it lands on no item.
        double x = p->x + 1 + w <= bounds.maxX() ? p->x + 1 : p->x - 1 - w;
        // The menu hangs from one point below the pointer if it fits. At y = 50 with h = 129 and
        // bounds starting at 0, 49 - 129 is too low, so top becomes 180 and the menu stands on y =
        // 51.
        double top = p->y - 1 - h >= bounds.minY() ? p->y - 1 : p->y + 1 + h;
        frame = {x, top - h, w, h};
    } else {
        const Rect& r = std::get<Rect>(anchor);
        double width = std::max(w, r.width());
        double bottom = r.minY() - h >= bounds.minY() ? r.minY() - h : r.maxY();
        frame = {r.minX(), bottom, width, h};
        // The rows must follow the stretched frame, or the added strip would neither highlight nor
        // pick.
        for (auto& row : level.rows) row.size.width = width;
    }
    level.frame = inside(frame, bounds);
    levels_.push_back(std::move(level));
}

// Pointer handling, picking and drawing ask here, so the alternate on display is the one acted on.
// The reference is into the item or its alternate.
const MenuItem& MenuTracker::shown(const MenuItem& item) const {
    return alternates_ && item.alternate ? *item.alternate : item;
}

void MenuTracker::openSubmenu(size_t parent) {
    // Runs before the early returns, so a row without a submenu still closes the one a previous
    // row left open.
    closeAfter(parent);
    const Level& from = levels_[parent];
    if (!from.highlighted) return;
    const MenuItem& item = shown(from.items[*from.highlighted]);
    if (item.submenu.empty() || item.disabled) return;
    Level level = makeLevel(item.submenu);
    const Rect& row = from.rows[*from.highlighted];
    double rowTop = from.frame.maxY() - row.minY();
    double w = level.frame.width(), h = level.frame.height();
    // Beside the parent, its first row level with the parent's row; to the left where the
    // screen ends on the right.
    double x = from.frame.maxX() - 3 + w <= bounds_.maxX() ? from.frame.maxX() - 3 : from.frame.minX() + 3 - w;
    // The frame's top sits one inset above the row's top. With a parent top of 699 and a row at
    // 58, rowTop is 641 and the submenu's top 646, so its first row starts at 641 unless the
    // bounds push it.
    level.frame = inside(Rect(x, rowTop + verticalInset - h, w, h), bounds_);
    levels_.push_back(std::move(level));
}

void MenuTracker::closeAfter(size_t depth) {
    if (levels_.size() > depth + 1) levels_.resize(depth + 1);
}

std::optional<std::pair<size_t, size_t>> MenuTracker::hit(Point p) const {
    // Deepest level first, because a submenu overlaps its parent by 3 points or more and has to
    // win there.
    for (size_t l = levels_.size(); l-- > 0;) {
        const Level& level = levels_[l];
        if (!level.frame.contains(p)) continue;
        Point local{p.x - level.frame.minX(), level.frame.maxY() - p.y};
        for (size_t r = 0; r < level.rows.size(); ++r)
            if (level.rows[r].contains(local)) return std::pair{l, r};
        // A point on the inset ends the search, so a parent row covered by this level is not hit.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<size_t> MenuTracker::step(const Level& level, std::optional<size_t> from, int direction) const {
    const long n = long(level.items.size());
    // With nothing highlighted the walk starts one place outside the list, so the first step lands
    // on item 0 or n - 1. The index is signed because it can reach -1.
    long i = from ? long(*from) : (direction > 0 ? -1 : n);
    for (i += direction; i >= 0 && i < n; i += direction)
        if (level.items[size_t(i)].isSelectable()) return size_t(i);
    // There is no wrapping: with nothing selectable further on, the old position stays.
    return from;
}

MenuTracker::Outcome MenuTracker::pointerMoved(Point p) {
    auto h = hit(p);
    if (h) {
        auto [l, r] = *h;
        Level& level = levels_[l];
        if (!shown(level.items[r]).isSelectable()) {
            // Only a lost highlight or a closed level needs a redraw; moving on over a disabled
            // row reports none.
            bool changed = level.highlighted || levels_.size() > l + 1;
            level.highlighted.reset();
            closeAfter(l);
            return changed ? Outcome::redraw : Outcome::none;
        }
        if (level.highlighted == r) {
            // Back onto the parent row: the submenu's own highlight goes.
            if (levels_.size() > l + 1 && levels_[l + 1].highlighted) {
                levels_[l + 1].highlighted.reset();
                // Keeps the submenu itself open and closes what hangs below it.
                closeAfter(l + 1);
                return Outcome::redraw;
            }
            return Outcome::none;
        }
        level.highlighted = r;
        openSubmenu(l);
        return Outcome::redraw;
    }
    // Off every row: the deepest level loses its highlight; its parents keep theirs, which
    // hold the path to it open.
    Level& deepest = levels_.back();
    if (!deepest.highlighted) return Outcome::none;
    deepest.highlighted.reset();
    return Outcome::redraw;
}

MenuTracker::Outcome MenuTracker::pointerDown(Point p) {
    bool inside = std::any_of(levels_.begin(), levels_.end(), [&](const Level& l) { return l.frame.contains(p); });
    // Insets and dividers count as inside, so a press there does not dismiss. A press acts like a
    // hover; picking waits for the release.
    if (!inside) return Outcome::dismissed;
    return pointerMoved(p);
}

MenuTracker::Outcome MenuTracker::pointerUp(Point p) {
    auto h = hit(p);
    if (!h) return Outcome::none;
    const MenuItem& item = shown(levels_[h->first].items[h->second]);
    if (!item.isSelectable() || !item.submenu.empty()) return Outcome::none;
    return pick(h->first, h->second);
}

MenuTracker::Outcome MenuTracker::pick(size_t l, size_t r) {
    const MenuItem& item = shown(levels_[l].items[r]);
    if (!item.isSelectable()) return Outcome::none;
    if (!item.submenu.empty()) {
        levels_[l].highlighted = r;
        openSubmenu(l);
        Level& sub = levels_.back();
        // Gives the keys a starting point in the new level. A submenu opened by hover has no
        // highlight yet.
        sub.highlighted = step(sub, std::nullopt, 1);
        return Outcome::redraw;
    }
    chosen_ = item;
    return Outcome::chosen;
}

MenuTracker::Outcome MenuTracker::key(uint32_t keysym, bool down) {
    if (keysym == keys::altLeft || keysym == keys::altRight) {
        // Alt is handled before releases are dropped, since its release matters too. A repeated
        // press changes nothing and needs no redraw.
        if (alternates_ == down) return Outcome::none;
        alternates_ = down;
        return Outcome::redraw;
    }
    if (!down) return Outcome::none;
    const size_t d = levels_.size() - 1;
    Level& level = levels_[d];
    auto highlight = [&](std::optional<size_t> to) {
        if (to == level.highlighted) return Outcome::none;
        level.highlighted = to;
        return Outcome::redraw;
    };
    switch (keysym) {
        case keys::escape:
            return Outcome::dismissed;
        case keys::down:
            return highlight(step(level, level.highlighted, 1));
        case keys::up:
            return highlight(step(level, level.highlighted, -1));
        case keys::home:
            return highlight(step(level, std::nullopt, 1));
        case keys::end:
            return highlight(step(level, std::nullopt, -1));
        case keys::right:
            if (level.highlighted && !shown(level.items[*level.highlighted]).submenu.empty())
                return pick(d, *level.highlighted);
            return Outcome::none;
        case keys::left:
            if (d == 0) return Outcome::none;
            // The parent keeps its highlight, so the arrows go on from the submenu's row. The
            // check for the root also keeps d - 1 from wrapping round.
            closeAfter(d - 1);
            return Outcome::redraw;
        case keys::ret:
        case keys::enter:
        case keys::space:
            if (!level.highlighted) return Outcome::none;
            return pick(d, *level.highlighted);
        default:
            return Outcome::none;
    }
}

// MARK: Drawing

namespace {

View row(const MenuItem& item, bool highlighted, bool symbols, double width) {
    if (item.divider)
        return Rectangle()
            .fill(Color::white.opacity(0.14))
            .frame(width - 20, 1)
            .frame(width, MenuTracker::dividerHeight);
    const bool enabled = item.isSelectable();
    // The order matters: a disabled row stays dim whatever else it is, and a highlighted
    // destructive row is white because its fill is red.
    Color ink = !enabled           ? Color::white.opacity(0.32)
                : highlighted      ? Color::white
                : item.destructive ? Color::red
                                   : Color::white.opacity(0.92);
    Views parts;
    parts.push_back(item.checked ? SystemImage("checkmark")
                                       .font(Font::system(11, FontWeight::semibold))
                                       .frame(checkColumn, MenuTracker::rowHeight)
                                 : Spacer(0).frame(checkColumn, MenuTracker::rowHeight));
    if (symbols)
        parts.push_back(item.symbol.empty() ? Spacer(0).frame(symbolColumn, MenuTracker::rowHeight)
                                            : SystemImage(item.symbol)
                                                  .font(Font::system(12))
                                                  .frame(symbolColumn, MenuTracker::rowHeight, Alignment::leading));
    parts.push_back(Text(item.title).font(menuFont()).lineLimit(1));
    parts.push_back(Spacer(0));
    if (!item.submenu.empty())
        parts.push_back(SystemImage("chevron.right")
                            .font(Font::system(10, FontWeight::semibold))
                            .frame(submenuColumn, MenuTracker::rowHeight));
    View line = HStack(VerticalAlignment::center, 0, std::move(parts))
                    .padding(Edges(Edge::trailing), trailingInset - (item.submenu.empty() ? 0 : 6))
                    .foregroundStyle(ink)
                    .frame(width, MenuTracker::rowHeight);
    if (!highlighted) return line;
    Color fill = item.destructive ? Color::red : Color::blue;
    return line.background(RoundedRectangle(5).fill(fill).padding(Edges::horizontal(), 5));
}

}  // namespace

View MenuLevelView(const MenuTracker::Level& level, const MenuTracker& tracker) {
    // Taken from the frame, not from width(), since a wide anchor may have stretched the level.
    const double w = level.frame.width();
    const bool symbols = anySymbol(level.items);
    Views rows;
    for (size_t i = 0; i < level.items.size(); ++i)
        rows.push_back(row(tracker.shown(level.items[i]), level.highlighted == i, symbols, w).id(std::to_string(i)));
    return VStack(0, std::move(rows))
        .padding(Edges::vertical(), MenuTracker::verticalInset)
        .frame(w, level.frame.height(), Alignment::top)
        .background(RoundedRectangle(MenuTracker::cornerRadius).fill(Color(0.16, 0.16, 0.17, 0.97)))
        .overlay(RoundedRectangle(MenuTracker::cornerRadius).strokeBorder(Color::white.opacity(0.16), 1));
}

}  // namespace pelko::ui
