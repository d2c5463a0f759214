/*
 * Drives the weather model with made-up forecasts and a throwaway store, reporting through the
 * reporter's checker. testWeather is the entry: the fixed cases come first, then testSavedReply
 * and testLive, which return at once unless their environment variables are set. The place cases
 * share one in-memory suite between two Weather objects, while the live case works on the standard
 * defaults and so has to put back the list it found. The order of the checks matters, as the unit
 * test compares the printed lines word for word.
 */
#include "selftest/weather_cases.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "addons/add_on.h"
#include "platform/ui/symbols.h"
#include "platform/uuid.h"

namespace pelko {

namespace {

// A forecast that is dry now, with one hour m minutes ahead.
Weather::Forecast dry(const std::string& symbol, double minutes, Date now) {
    // Dates count in seconds, so 50 minutes ahead becomes now + 3000.
    return {5, "cloud.fill", "", 5, 5, {{now + minutes * 60, 5, symbol}}};
}

// For reading in the live case's information line, not for parsing: a quote inside a name isn't
// escaped.
std::string placeRecord(const Weather::Place& p) {
    return "Place(name: \"" + p.name + "\", latitude: " + Weather::numberText(p.latitude) +
           ", longitude: " + Weather::numberText(p.longitude) + ", timeZone: \"" + p.timeZone + "\")";
}

void testSavedReply(const Check& check) {
    const char* path = std::getenv("PELKO_TEST_WEATHER");
    if (!path) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return;
    // The fallback is the same instant in seconds, so the case runs against one fixed time, never
    // the real clock.
    auto now = Weather::internetDate("2026-12-16T11:20:00Z").value_or(1'797'420'000);
    auto f = Weather::parse(body, now);
    check("a real forecast is read", f && f->celsius == 7 && f->summary == "Partly cloudy" && f->hours.size() == 6 &&
                                         f->high >= 7.4 && f->low <= 7);
    // 2,592,000 s is 30 days: the same body that was just read must give nothing once its hours
    // are long past.
    check("an out-of-date forecast isn't shown", !Weather::parse(body, now + 2'592'000));
}

void testLive(SelfTestReporter& reporter, platform::RunLoop& loop, const Wait& wait, std::string_view host) {
    if (!std::getenv("PELKO_TEST_LIVE")) return;
    auto& standard = platform::Defaults::standard();
    // Kept as an optional, so that "nothing stored" can be told from a stored empty list when it
    // is put back.
    auto kept = standard.object("weatherPlaces");
    {
        // The scope destroys the model before the old list is restored below, so it can't write
        // its own list over it.
        Weather weather{loop, standard};
        weather.forecastHost = std::string(host);
        loop.post([&weather] { weather.add("Dublin, Ireland"); });
        // Ends early on success or on a failure; when neither comes, the time limit lets the lines
        // below report what there is.
        wait(25, [&] { return (weather.place() && weather.forecast()) || weather.failure.get(); });
        auto place = weather.place();
        auto f = weather.forecast();
        // Printed whatever the outcome, with "-" for a part that didn't arrive. Without a failure
        // the line ends in a space, which the unit test expects.
        reporter.reportLine("live weather: " + (place ? placeRecord(*place) : "-") + " " +
                            (f ? Weather::numberText(f->celsius) + " " + f->summary : "-") + " " +
                            weather.failure.get().value_or(""));
        reporter.check("a typed place gets a live forecast", place && place->name == "Dublin" && f);
    }
    if (kept)
        standard.set("weatherPlaces", *kept);
    else
        standard.remove("weatherPlaces");
}

}  // namespace

void testWeather(SelfTestReporter& reporter, platform::RunLoop& loop, const Wait& wait, std::string_view forecastHost) {
    Check check = reporter.checker();
    check("weather symbols", Weather::symbol("clearsky_night") == "moon.stars.fill" &&
                                 Weather::symbol("partlycloudy_day") == "cloud.sun.fill" &&
                                 Weather::symbol("lightrainshowers_day") == "cloud.sun.rain.fill" &&
                                 Weather::symbol("heavysnow") == "cloud.snow.fill");

    // A private suite of its own, never written to a file, gone when the place cases end.
    auto suite = platform::Defaults::inMemory("pelko-test-" + Uuid::make().text());
    {
        // The latitudes differ so that each place has a key of its own: Tokyo's is "1.0,0.0", used
        // below to choose it.
        const std::vector<Weather::Place> list{{"Dublin", 0, 0, "UTC"}, {"Tokyo", 1, 0, "UTC"}, {"Lima", 2, 0, "UTC"}};
        Weather first{loop, *suite};
        // The second round adds the same three again; a list that kept duplicates would hold six
        // names and fail the comparison.
        for (int round = 0; round < 2; ++round)
            for (const auto& p : list) first.add(p);
        // Moves Lima one step up: Dublin, Tokyo, Lima becomes Dublin, Lima, Tokyo.
        first.move(list[2], -1);
        std::vector<std::string> names;
        for (const auto& p : first.places.get()) names.push_back(p.name);
        check("several places, each once, in any order", names == std::vector<std::string>{"Dublin", "Lima", "Tokyo"});
        Weather second{loop, *suite};
        check("places are remembered", second.places.get() == first.places.get());
        first.chosen = std::string("1.0,0.0");
        // Taken before the removal, to prove that Tokyo was really showing; otherwise Dublin could
        // pass without the choice having worked.
        auto noted = first.place();
        first.remove(list[1]);
        check("removing the one showing goes back to the first",
              noted && noted->name == "Tokyo" && first.place() && first.place()->name == "Dublin");
    }
    // Both models refer to the suite, so it goes only after their scope has closed.
    suite.reset();

    Date now = loop.now();
    // The three calls vary one thing at a time: rain 50 minutes ahead counts, rain 200 minutes
    // ahead is too far off, and a near hour without rain is no reason either.
    check("rain is announced only when it's near", Weather::rain(dry("cloud.rain.fill", 50, now), now) &&
                                                       !Weather::rain(dry("cloud.rain.fill", 200, now), now) &&
                                                       !Weather::rain(dry("cloud.sun.fill", 50, now), now));
    check("weather words", Weather::summary("lightrainshowers_day") == "Light rain showers" &&
                               Weather::summary("rain") == "Rain" &&
                               Weather::summary("heavyrainandthunder") == "Thunderstorms");

    // Only a missing symbol prints a line.
    for (const char* code : {"clearsky_day", "fair_night", "rain", "heavyrain", "fog", "sleet", "snow",
                             "rainandthunder", "lightrainshowers_day", "cloudy"})
        if (!ui::symbolGlyph(Weather::symbol(code))) reporter.reportLine("FAIL symbol exists for " + std::string(code));
    // AddOnPicture::view draws this symbol where an add-on has no picture, so each one needs a
    // glyph.
    for (AddOn addOn : AddOn::allCases())
        if (!ui::symbolGlyph(addOn.symbol()))
            reporter.reportLine("FAIL symbol exists for " + std::string(addOn.rawName()));

    check("weather expiry dates", Weather::httpDate("Wed, 16 Dec 2026 11:36:52 GMT") == Date(1'797'421'012));

    testSavedReply(check);
    testLive(reporter, loop, wait, forecastHost);
}

}  // namespace pelko
