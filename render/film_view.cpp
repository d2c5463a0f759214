/*
 * Builds one frame of the film from the stage, the demo view model and the time: backdrop, staged
 * screen with pointer, title band and card, stacked from back to front in `body`. The helpers
 * `moved` and `movedWhole` look up a property's last change and give its animation to the part
 * that depends on it, so one frame can hold several movements at different speeds. Titles, cards
 * and pointer carry ids made from their content or serial; a new id makes a new view that enters
 * by its transition while the old one leaves.
 */
#include "render/film_view.h"

#include <algorithm>

#include "core/platform_words.h"
#include "core/product.h"
#include "platform/url_text.h"
#include "render/demo_parts.h"
#include "render/staged_screen.h"

namespace pelko {

using namespace ui;
using Card = FilmStage::Card;

namespace {

// Moves the part of the frame that `modify` makes with the animation of the property's last
// change, and only that part: what lies inside keeps its own animations.
template <class T>
View moved(const FilmStage& stage, const Published<T>& property, View inside, const std::function<View(View)>& modify) {
    // The serial is the value watched, so two changes with equal animations still count as two.
    // The inner `animation` with none stops the outer one from reaching the content of `inside`;
    // just the effect that `modify` puts between them is animated.
    const auto change = stage.lastChange(property);
    return modify(inside.animation(std::nullopt, change.serial)).animation(change.animation, change.serial);
}

// The bounds of the whole subtree take the property's animation (titles, cards: their texts
// come and go with it).
template <class T>
View movedWhole(const FilmStage& stage, const Published<T>& property, View whole) {
    // There is no inner stop here, unlike in `moved`, so insertions, removals and layout shifts
    // inside `whole` follow the animation too.
    const auto change = stage.lastChange(property);
    return whole.animation(change.animation, change.serial);
}

// Characters, not bytes: "⌘" is one.
size_t characters(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

View keyCap(const std::string& key, bool down) {
    const bool wide = characters(key) > 1;
    return Text(key)
        .font(Font::system(14, FontWeight::semibold))
        .padding(Edges::horizontal(), wide ? 16 : 10)
        .frame(std::nullopt, 28)
        .background(RoundedRectangle(7).fill(ui::Color::white.opacity(down ? 0.3 : 0.12)))
        .overlay(RoundedRectangle(7).strokeBorder(ui::Color::white.opacity(0.25), 1))
        .scaleEffect(down ? 0.92 : 1);
}

// The program's icon as the cards show it: the window manager's, at the cards' size.
View cardIcon() {
    static const ui::Bitmap icon = programIcon(264);
    return Image(icon).resizable().frame(132, 132);
}

std::string siteDomain() {
    if (auto url = Product::string("PelkoSiteURL"))
        if (auto parts = platform::parseURL(*url); parts && !parts->host.empty()) return parts->host;
    return "pelko.local";
}

}  // namespace

View FilmView::highlighted(const std::string& caption, const Font& font) {
    // The parts between marks alternate: the text's own colour, then the accent.
    std::vector<TextRun> runs;
    size_t start = 0;
    // Parts with odd numbers are accented. "*Music.*" splits into an empty part, "Music." in the
    // accent and another empty part; "a*b", without a closing mark, accents the rest. A caption
    // without marks, even an empty one, gives one plain run.
    for (int part = 0;; ++part) {
        const size_t mark = caption.find('*', start);
        std::string text = caption.substr(start, mark == std::string::npos ? std::string::npos : mark - start);
        runs.push_back({std::move(text), part % 2 ? std::optional<Paint>(Look::accent()) : std::nullopt});
        if (mark == std::string::npos) break;
        start = mark + 1;
    }
    return Text(std::move(runs)).font(font).multilineTextAlignment(TextAlignment::center);
}

// A hidden line is still laid out, transparent and 16 points low, so showing it moves nothing else
// on the card.
View FilmView::line(const std::string& text, const Paint& paint, double size, bool shown) {
    return Text(text)
        .font(Font::system(size, FontWeight::bold))
        .tracking(size == 84 ? -2 : -0.3)
        .foregroundStyle(paint)
        .opacity(shown ? 1 : 0)
        .offset(0, shown ? 0 : 16);
}

// Drawn when the stage holds no still of the background. The three glows end in their own colour
// at zero opacity, so the hue holds while they fade; the last layer, clear up to a radius of 330,
// darkens the edges over them.
View Backdrop() {
    return ZStack({
        View(ui::Color(0.025, 0.025, 0.045)),
        View(RadialGradient{
            Gradient::colors({ui::Color(1.0, 0.5, 0.28, 0.34), ui::Color(1.0, 0.5, 0.28, 0)}), {0.12, 1.05}, 0, 560}),
        View(RadialGradient{
            Gradient::colors({ui::Color(0.32, 0.36, 1.0, 0.36), ui::Color(0.32, 0.36, 1.0, 0)}), {0.9, 0.2}, 0, 520}),
        View(RadialGradient{
            Gradient::colors({ui::Color::white.opacity(0.07), ui::Color::white.opacity(0)}), {0.5, 0.34}, 0, 420}),
        View(RadialGradient{Gradient::colors({ui::Color::black.opacity(0), ui::Color::black.opacity(0.55)}),
                            UnitPoint::center(), 330, 720}),
    });
}

View Sheen() {
    return View(LinearGradient{Gradient::colors({ui::Color::white.opacity(0.06), ui::Color::clear, ui::Color::clear}),
                               UnitPoint::topLeading(), UnitPoint::bottomTrailing()});
}

Shape PointerShape() {
    // The outline is fixed in size, its tip at the rectangle's top-left corner.
    return CustomShape([](const Rect& r) {
        Path p;
        p.move(r.origin);
        // Offsets from the tip, in order around the outline; they reach 11.8 across and 19.4 down,
        // inside the 13 by 20 frame that `pointer` gives the arrow.
        for (Point q : {Point{0, 16.2}, Point{3.9, 12.6}, Point{6.9, 19.4}, Point{9.6, 18.2}, Point{6.7, 11.6},
                        Point{11.8, 11.6}})
            p.line({r.minX() + q.x, r.minY() + q.y});
        p.close();
        return p;
    });
}

View ClickRing(int clicks, std::optional<double> lastClick, double appeared, double uptime) {
    // Small and bright until a click while the pointer is on screen; then it widens as it fades.
    double grown = 0;
    // A click older than the present appearance does not count, so a pointer that comes back does
    // not replay it.
    if (lastClick && *lastClick > appeared) grown = Animation::easeOut(0.45).fraction(uptime - *lastClick);
    const double resting = clicks > 0 ? 0.9 : 0;
    // Halfway, with `grown` at 0.5, the ring is 0.6 of 36 points wide, 21.6, at opacity 0.45 once
    // there has been a click; at 1 it is full size and gone. Before the first click `resting` is 0
    // and keeps it hidden.
    return Circle()
        .stroke(ui::Color::white.opacity(0.9), 2)
        .frame(36, 36)
        .scaleEffect(0.2 + 0.8 * grown)
        .opacity(resting * (1 - grown));
}

View FilmView::pointer(const FilmStage& stage, double uptime) {
    Views shown;
    if (const auto& at = stage.cursor.get()) {
        const auto& appearance = stage.pointerAppearance();
        // Put at (585, 250) and already at (400, 13), the pointer comes in from an offset of (185,
        // 237) times `screenScale`; if it has not moved, the offset is zero.
        const Point from = appearance.placedAt.value_or(*at);
        View arrow = PointerShape()
                         .fill(ui::Color::black)
                         .overlay(PointerShape().stroke(ui::Color::white, StrokeStyle{.lineWidth = 1.3,
                                                                                      .lineCap = LineCap::butt,
                                                                                      .lineJoin = LineJoin::round,
                                                                                      .miterLimit = 10,
                                                                                      .dash = {},
                                                                                      .dashPhase = 0}))
                         .frame(13, 20);
        // The ring's frame is 36 points square, so the shift of -18 centres it on the arrow's tip
        // at the top-left corner.
        View tip =
            ZStack(Alignment::topLeading,
                   {ClickRing(stage.clicks, stage.lastClickTime(), appearance.since, uptime).offset(-18, -18), arrow});
        // A pointer put somewhere and moved on in the same frame glides from where it was put.
        const Transition comes = Transition::offset((from.x - at->x) * screenScale, (from.y - at->y) * screenScale);
        // The id changes with the appearance alone: a glide moves the same view, while a new
        // appearance brings in a new one and fades the old one out.
        shown.push_back(tip.offset(at->x * screenScale, at->y * screenScale)
                            .transition(Transition::asymmetric(comes, Transition::opacity()))
                            .id("pointer-" + std::to_string(appearance.serial)));
    }
    // The fixed frame stays when `shown` is empty, so a pointer that has left still has a
    // container to fade out in.
    return movedWhole(stage, stage.cursor, ZStack(Alignment::topLeading, shown).frame(770, 520, Alignment::topLeading));
}

View FilmView::display(const FilmStage& stage, const std::shared_ptr<NotchViewModel>& vm, Date at, double uptime) {
    StagedScreen screen;
    screen.scale = screenScale;
    screen.menuItems = true;
    screen.lockScreen = stage.lock;
    screen.searchBarTop = stage.searchTop.get();
    screen.hasBattery = true;
    screen.backdrop = stage.wallpaper;
    View staged = screen.body(vm, at);
    staged = movedWhole(stage, stage.searchTop, staged);
    staged = movedWhole(stage, stage.lock, staged);
    const auto rim = LinearGradient{Gradient::colors({ui::Color::white.opacity(0.42), ui::Color::white.opacity(0.1)})};
    // Order matters: the light lies over the pointer too, and both are clipped to radius 13 before
    // the bezel is added. Its 8 points of padding give the outer radius, 13 + 8 = 21, and a body
    // of 786 by 536 points.
    return ZStack(Alignment::topLeading, {staged.frame(770, 520), pointer(stage, uptime)})
        .overlay(stage.sheen ? Image(*stage.sheen).resizable() : Sheen())
        .clipShape(RoundedRectangle(13))
        .padding(8)
        .background(RoundedRectangle(21).fill(ui::Color::level(0.02)))
        .overlay(RoundedRectangle(21).strokeBorder(rim, 1));
}

View FilmView::titles(const FilmStage& stage) {
    // Takes up the spare height, so the titles sit at the bottom of the band and grow upwards.
    Views items{Spacer()};
    if (!stage.tag->empty())
        items.push_back(Text(stage.tag)
                            .uppercased()
                            .font(Font::system(12, FontWeight::bold))
                            .tracking(1.6)
                            .foregroundStyle(Look::accent())
                            .transition(Transition::opacity())
                            .id("tag-" + stage.tag.get()));
    items.push_back(highlighted(stage.caption, Font::system(44, FontWeight::bold))
                        .tracking(-0.8)
                        .transition(Transition::asymmetric(Transition::opacity().combined(Transition::offset(0, 18)),
                                                           Transition::opacity()))
                        .id("caption-" + stage.caption.get()));
    Views note;
    std::string keysText;
    for (const auto& key : stage.keys.get()) {
        note.push_back(keyCap(key, stage.keysDown).id("key-" + key));
        keysText += key;
    }
    if (!stage.note->empty())
        note.push_back(
            Text(stage.note).font(Font::system(19, FontWeight::medium)).foregroundStyle(ui::Color::level(0.66)));
    // `keysDown` is not part of the id below, so a press changes the caps in place. The keys are,
    // joined in `keysText`: other keys under the same note make a new line.
    View noteLine = movedWhole(stage, stage.keysDown, HStack(10, VerticalAlignment::center, note));
    items.push_back(noteLine
                        .transition(Transition::asymmetric(Transition::opacity().combined(Transition::offset(0, 12)),
                                                           Transition::opacity()))
                        .id("note-" + stage.note.get() + keysText));
    View titles =
        VStack(HorizontalAlignment::center, 9, items).foregroundStyle(ui::Color::white).frame({.maxWidth = 860});
    // Each wrapper answers to its own property's serial. They enclose the whole stack because a
    // title that comes or goes also shifts its neighbours.
    titles = movedWhole(stage, stage.tag, titles);
    titles = movedWhole(stage, stage.keys, titles);
    titles = movedWhole(stage, stage.note, titles);
    return movedWhole(stage, stage.caption, titles);
}

View FilmView::card(const FilmStage& stage) {
    Views items;
    if (stage.card == Card::price) {
        const std::string price = Product::string("PelkoPrice").value_or("");
        items.push_back(line((price.empty() ? "$19.99" : price) + ". Once.", Look::accent(), 84, stage.cardLines > 0));
        items.push_back(line("No subscription. No account. No tracking.", ui::Color::white, 30, stage.cardLines > 1));
    } else {
        items.push_back(cardIcon());
        items.push_back(Text("Pelko").font(Font::system(84, FontWeight::bold)).tracking(-2));
        if (stage.card == Card::title) {
            items.push_back(highlighted(platformWords("Your Mac's notch, *finally useful.*"),
                                        Font::system(30, FontWeight::semibold)));
        } else {
            items.push_back(Text(siteDomain())
                                .font(Font::system(20, FontWeight::bold))
                                .foregroundStyle(ui::Color::black)
                                .padding(Edges::horizontal(), 26)
                                .frame(std::nullopt, 46)
                                .background(Capsule().fill(ui::Color::white))
                                .padding(Edge::top, 10));
            items.push_back(Text(platformWords("For MacBook Air and Pro with a notch. macOS 14.2 or later."))
                                .font(Font::system(15, FontWeight::medium))
                                .foregroundStyle(ui::Color::white.opacity(0.5))
                                .padding(Edge::top, 4));
        }
    }
    // `cardLines` going from 0 to 1 to 2 reveals the price lines in turn, with the animation of
    // that change.
    return movedWhole(stage, stage.cardLines, VStack(HorizontalAlignment::center, 16, items));
}

View FilmView::body(const FilmStage& stage, const std::shared_ptr<NotchViewModel>& vm, Date at, double uptime) {
    const bool bare = stage.card == Card::none;
    // A `drift` of 0.5 gives 1.01, and a `zoom` of 1.22 over it about 1.23. Both scale from the
    // top, and the 168 points of padding are added outside them, so the screen's top edge stays
    // put.
    const double drift = 1 + 0.02 * stage.drift;
    View back = stage.backdrop ? Image(*stage.backdrop).resizable() : Backdrop();
    View screen =
        moved(stage, stage.zoom, display(stage, vm, at, uptime).scaleEffect(drift, UnitPoint::top()), [&](View v) {
            return v.scaleEffect(stage.zoom, UnitPoint::top());
        }).padding(Edge::top, 168);
    // Screen and titles stay in the tree at opacity 0 behind a card, so they fade rather than
    // being removed and built again.
    screen = moved(stage, stage.card, screen, [&](View v) { return v.opacity(bare ? 1 : 0); });
    View titleBand = moved(stage, stage.card, titles(stage).frame(std::nullopt, 154),
                           [&](View v) { return v.opacity(bare ? 1 : 0); });
    Views cards;
    // The id holds the kind of card: going straight from one kind to another swaps two views
    // instead of altering one.
    if (!bare)
        cards.push_back(VStack(HorizontalAlignment::center, 16, {card(stage)})
                            .foregroundStyle(ui::Color::white)
                            .frame(size.width, size.height)
                            .transition(Transition::scale(0.97).combined(Transition::opacity()))
                            .id("card-" + std::to_string(int(stage.card.get()))));
    View cardLayer = movedWhole(stage, stage.card, ZStack(cards).frame(size.width, size.height));
    return ZStack(Alignment::top, {back, screen, titleBand, cardLayer})
        .frame(size.width, size.height, Alignment::top)
        .clipped();
}

}  // namespace pelko
