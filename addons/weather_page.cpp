/*
 * Turns the weather model into a view tree, rebuilt on timeline ticks from what the model holds at
 * that moment. body() picks the outcome: a card when the shown place has a forecast, with a
 * scrolling column of tiles beside it from two places up; a prompt when the list is empty;
 * otherwise a waiting or failure message. A tile click writes the model's chosen key, and a later
 * build makes that place the card. Card and tiles share sky() and time(), so both follow the
 * place's own zone. The scroll position is a static outside the page, because page values are
 * temporary.
 */
#include "addons/weather_page.h"

#include <algorithm>

#include "addons/empty_page.h"
#include "addons/small_button.h"
#include "clock/clock_state.h"
#include "platform/locale_text.h"
#include "settings/settings_window.h"

namespace pelko {

using namespace ui;

namespace {

// body() works out the column's full height from these numbers instead of measuring it, so a tile
// must really be tileHeight tall and the stack must use tileSpacing.
constexpr double tileHeight = 41, tileSpacing = 6, tilesWidth = 138;

// A zone name the platform doesn't know falls back to the system's zone, so a place with a bad
// name still gets a time and a sky.
platform::TimeZone zoneOf(const Weather::Place& place) {
    if (auto zone = platform::TimeZone::named(place.timeZone)) return *zone;
    return platform::TimeZone::current();
}

// The height is fixed and the width left free, so symbols of different shapes don't shift the text
// above and below them.
View multicolorSymbol(const std::string& name, double size, double height) {
    return SystemImage(name)
        .symbolRenderingMode(SymbolRenderingMode::multicolor)
        .font(Font::system(size))
        .frame(std::nullopt, height);
}

// How far the tiles column is scrolled, kept across rebuilds of the page; the wheel moves it.
struct TilesScroll {
    // limit is the largest useful offset. It stays 0 until a column has been laid out, so
    // scrolling before then does nothing.
    double offset = 0, limit = 0;
    // limit must not be negative, since std::clamp needs its bounds in order. scroll(0) moves
    // nothing but pulls an offset that has become too large back into range.
    void scroll(double by) { offset = std::clamp(offset + by, 0.0, limit); }
};
// One instance serves the whole process, so two pages shown at once would share their scroll
// position.
TilesScroll& tilesScroll() {
    static TilesScroll scroll;
    return scroll;
}

}  // namespace

LinearGradient WeatherPage::sky(const std::string& symbol, const Weather::Place& place, Date now) {
    const bool day = ClockState::isDaytime(zoneOf(place), now);
    // Plain cloud and fog are named here because they count as grey without being wet; partly
    // cloudy symbols such as cloud.sun.fill stay on the clear colours.
    const bool grey = Weather::isWet(symbol) || symbol == "cloud.fill" || symbol == "cloud.fog.fill";
    ui::Color top, bottom;
    if (grey) {
        top = day ? ui::Color(0.30, 0.37, 0.46) : ui::Color(0.11, 0.13, 0.19);
        bottom = day ? ui::Color(0.44, 0.51, 0.59) : ui::Color(0.23, 0.26, 0.34);
    } else {
        top = day ? ui::Color(0.16, 0.45, 0.82) : ui::Color(0.05, 0.07, 0.20);
        bottom = day ? ui::Color(0.36, 0.62, 0.90) : ui::Color(0.17, 0.20, 0.42);
    }
    return LinearGradient{Gradient::colors({top, bottom}), UnitPoint::top(), UnitPoint::bottom()};
}

std::string WeatherPage::time(Date date, const Weather::Place& place, bool minutes) {
    return platform::hourText(date, zoneOf(place), minutes);
}

View WeatherPage::main(const Weather::Place& place, const Weather::Forecast& f, bool withTiles, Date now) const {
    View conditions = VStack(HorizontalAlignment::leading, -2,
                             {Text(place.name).font(Font::system(14, FontWeight::semibold)).lineLimit(1),
                              Text(Weather::temperature(f.celsius)).font(Font::system(36, FontWeight::light))});
    View outlook = VStack(HorizontalAlignment::trailing, 2,
                          {multicolorSymbol(f.symbol, 15, 18), Text(f.summary).lineLimit(1).minimumScaleFactor(0.8),
                           Text("H:" + Weather::temperature(f.high) + " L:" + Weather::temperature(f.low))
                               .help("Over the next 24 hours")})
                       .font(Font::system(11, FontWeight::medium));
    // The card's top reads as one accessibility element, for example "London, 8°, Mostly clear".
    // The high and low are left out of that label.
    View top = HStack(VerticalAlignment::top, std::nullopt, {conditions, Spacer(4), outlook})
                   .accessibilityElementIgnoringChildren()
                   .accessibilityLabel(place.name + ", " + Weather::temperature(f.celsius) + ", " + f.summary);

    Views cells;
    // Tiles take width from the card, so it has room for one cell fewer. Eight forecast hours give
    // 6 cells alone and 5 beside tiles; two hours give 2 either way.
    size_t shown = std::min(f.hours.size(), size_t(withTiles ? 5 : 6));
    for (size_t i = 0; i < shown; ++i) {
        const auto& hour = f.hours[i];
        // The unlimited maximum width makes the cells share the row evenly. The id comes from the
        // hour's date, not its index, so a cell keeps its identity when the first hour drops off
        // and the rest move left.
        cells.push_back(
            VStack(HorizontalAlignment::center, 2,
                   {Text(time(hour.date, place, false))
                        .font(Font::system(10, FontWeight::medium))
                        .opacity(0.7)
                        .lineLimit(1),
                    multicolorSymbol(hour.symbol, 13, 16),
                    Text(Weather::temperature(hour.celsius)).font(Font::system(12, FontWeight::semibold))})
                .frame(FlexFrame{.maxWidth = infinity})
                .accessibilityElementIgnoringChildren()
                .accessibilityLabel(time(hour.date, place, false) + ", " + Weather::temperature(hour.celsius))
                .id(Weather::numberText(hour.date)));
    }
    View hours = HStack(VerticalAlignment::center, 0, std::move(cells));
    View attribution = Text("MET Norway").font(Font::system(8)).opacity(0.5).padding(Edges(Edge::top), 1);

    // The background comes after the padding, so the sky also fills the margins around the text.
    return VStack(HorizontalAlignment::center, 0, {top, Spacer(2), hours, attribution})
        .padding(EdgeInsets{9, 12, 4, 12})
        .background(RoundedRectangle(16, RoundedCornerStyle::continuous).fill(sky(f.symbol, place, now)));
}

View WeatherPage::tile(const Weather::Place& place, Date now) const {
    // Can be empty for a place not fetched yet; the tile then shows a dash on the grey cloud sky
    // and stays clickable.
    auto f = weather.forecast(place);
    View names = VStack(HorizontalAlignment::leading, 0,
                        {Text(place.name).font(Font::system(12, FontWeight::semibold)).lineLimit(1),
                         Text(time(now, place, true)).font(Font::system(10)).opacity(0.75).lineLimit(1)});
    View temperature = Text(f ? Weather::temperature(f->celsius) : "\u2013").font(Font::system(20, FontWeight::light));
    View label = HStack(VerticalAlignment::center, 4, {names, Spacer(2), temperature})
                     .padding(Edges::horizontal(), 10)
                     .frame(std::nullopt, tileHeight)
                     .background(RoundedRectangle(12, RoundedCornerStyle::continuous)
                                     .fill(sky(f ? f->symbol : "cloud.fill", place, now)))
                     .contentShape(Rectangle());
    // The click handler runs long after this page value is gone, so it captures the model's
    // address and a copy of the key, never this. The model must outlive the view.
    Weather* model = &weather;
    std::string key = place.id();
    return Button([model, key] { withAnimation(Animation::spring(0.35, 0.85), [&] { model->chosen = key; }); }, label)
        .buttonStyle(ButtonStyle::plain())
        .accessibilityLabel(place.name + ", " + (f ? Weather::temperature(f->celsius) : "no forecast yet"));
}

View WeatherPage::body() const {
    // Captured by pointer for the same reason as in tile(): the closure is called again on later
    // ticks and makes its own page each time.
    Weather* model = &weather;
    // Day and night, and the tiles' local times, move on the minute.
    return TimelineView(
               TimelineSchedule::periodic(60, 0.0),
               [model](Date now) {
                   WeatherPage page{*model};
                   const auto& w = *model;
                   auto place = w.place();
                   auto f = place ? w.forecast(*place) : std::nullopt;
                   // Both are needed for the card. If only the shown place lacks a forecast, the
                   // message below replaces the whole page, tiles included, even when other places
                   // have theirs.
                   if (place && f) {
                       const bool withTiles = w.places->size() >= 2;
                       Views parts{page.main(*place, *f, withTiles, now)};
                       if (withTiles) {
                           Views tiles;
                           for (const auto& other : w.places.get())
                               if (other.id() != place->id()) tiles.push_back(page.tile(other, now).id(other.id()));
                           // There is a gap between tiles but none after the last: five tiles give
                           // 5 * 47 - 6 = 229. This must be read before the next line moves tiles
                           // away.
                           double content = double(tiles.size()) * (tileHeight + tileSpacing) - tileSpacing;
                           View column = VStack(HorizontalAlignment::center, tileSpacing, std::move(tiles));
                           parts.push_back(GeometryReader([column, content](Size size) {
                                               auto& scroll = tilesScroll();
                                               // The visible height is known only here. With 229 of
                                               // content in a height of 138 the limit is 91;
                                               // content that fits gives 0. The scroll(0) that
                                               // follows corrects an offset kept from a longer
                                               // column or a shorter page.
                                               scroll.limit = std::max(0.0, content - size.height);
                                               scroll.scroll(0);
                                               return ScrollView(Axis::vertical, column, scroll.offset);
                                           })
                                               .onScrollWheel([](const ScrollEvent& e) {
                                                   // A negative deltaY moves down the list, hence the
                                                   // minus. Events that aren't precise count steps
                                                   // rather than points and are multiplied by 10, so
                                                   // -30 asks for 300 before clamping.
                                                   tilesScroll().scroll(-(e.precise ? e.deltaY : e.deltaY * 10));
                                               })
                                               .frame(tilesWidth, std::nullopt)
                                               .clipShape(RoundedRectangle(14, RoundedCornerStyle::continuous)));
                       }
                       return HStack(VerticalAlignment::center, 8, std::move(parts));
                   }
                   if (w.places->empty())
                       return EmptyPage{
                           "mappin.and.ellipse", "Where are you?",
                           "Add towns and cities in Settings. Pelko doesn't track your location.",
                           SmallButton{"Add a Place", std::nullopt, true, ui::Color::orange,
                                       [] { SettingsWindow::shared().show(SettingsWindow::Place::of(AddOn::weather)); }}
                               .body()}
                           .body();
                   // Reached with places listed but no forecast for the shown one. The failure
                   // belongs to the model, not to a place, and its text stands in for the waiting
                   // message.
                   const auto& failure = w.failure.get();
                   return EmptyPage{"cloud", failure ? "No forecast yet" : "Getting the forecast\u2026",
                                    failure ? *failure : "This takes a moment."}
                       .body();
               })
        .onAppear([model] { model->refreshIfNeeded(); })
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace pelko
