// Reading the forecast service's replies and the texts that show weather: the real-shaped
// fixtures, the time window of the current step, broken replies, and the symbol, summary,
// rain and temperature rules.
#include <gtest/gtest.h>

#include <cmath>

#include "addons/weather.h"
#include "addons/weather_test_support.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using testing::forecastReply;
using testing::hourlyReply;
using testing::isoTime;
using testing::readWeatherFixture;
using testing::ReplyStep;

// Feeds reply texts to Weather::parse(), and codes, image names and dates to the functions around
// it, with no network and the time passed in. Replies come from stored fixtures, from helpers that
// build one out of short step lists, and from JSON written out where a member must be missing or
// of the wrong type. Many times are offsets from kNow, so a limit can be tested one second to
// either side. The table tests print the case that fails.
constexpr Date kNow = 1'797'420'000;  // 2026-12-16 11:20 UTC

TEST(WeatherForecastTest, ARealReplyGivesTheCurrentStepItsDayAndTheNextSixHours) {
    auto body = readWeatherFixture("forecast_oslo.json");
    // An empty body would also give no forecast, so a fixture that was not read is caught here
    // first.
    ASSERT_FALSE(body.empty());
    auto f = Weather::parse(body, kNow);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->celsius, 7);
    EXPECT_EQ(f->symbol, "cloud.sun.fill");
    EXPECT_EQ(f->summary, "Partly cloudy");
    EXPECT_EQ(f->high, 8.0);
    EXPECT_EQ(f->low, 4.3);
    ASSERT_EQ(f->hours.size(), 6u);
    // The current step is 11:00, 1200 s before kNow, and is not in hours; hours[0] is therefore
    // 12:00, kNow + 2400, and the rest follow hourly.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(f->hours[i].date, kNow - 1200 + 3600.0 * double(i + 1)) << i;
    EXPECT_EQ(f->hours[0], (Weather::Hour{kNow + 2400, 7.9, "cloud.sun.fill"}));
    EXPECT_EQ(f->hours[1].symbol, "cloud.fill");
    EXPECT_EQ(f->hours[2].symbol, "cloud.rain.fill");

    // Read again later, the same reply moves along; a month later it gives nothing.
    auto later = Weather::parse(body, kNow + 3600);
    ASSERT_TRUE(later);
    // At 12:20 the 11:00 step is more than an hour old, so the 12:00 step with its 7.9 is current.
    EXPECT_EQ(later->celsius, 7.9);
    EXPECT_FALSE(Weather::parse(body, kNow + 30 * 86400));
}

TEST(WeatherForecastTest, PolarTwilightIsDaytimeAndStepsInThePastAreSkipped) {
    // Tromsø in the polar night: the reply starts 08:00, read at 10:30.
    Date tromsoNow = 1'797'762'600;  // 2026-12-20 10:30 UTC
    // At 10:30 the 08:00 and 09:00 steps are over an hour old, so 10:00 is current and hours[0] is
    // 11:00.
    auto night = Weather::parse(readWeatherFixture("forecast_tromso_polar.json"), tromsoNow);
    ASSERT_TRUE(night);
    EXPECT_EQ(night->summary, "Clear");
    EXPECT_EQ(night->symbol, "sun.max.fill");  // clearsky_polartwilight at 10:00
    EXPECT_EQ(night->hours[0].symbol, "sun.max.fill");
    EXPECT_EQ(night->hours[2].symbol, "cloud.snow.fill");  // lightsnowshowers_polartwilight at 13:00
    EXPECT_EQ(night->hours[3].symbol, "moon.stars.fill");  // clearsky_night at 14:00
    EXPECT_EQ(night->hours[4].symbol, "cloud.moon.fill");  // fair_night at 15:00

    // Svalbard at midsummer: day codes at midnight.
    auto day = Weather::parse(readWeatherFixture("forecast_longyearbyen_polar_day.json"), 1'782'000'000 + 1800);
    // The time is 2026-06-21 00:30 UTC. The images follow the ending of the code and not the
    // clock, so a sun is right at midnight.
    ASSERT_TRUE(day);
    EXPECT_EQ(day->symbol, "cloud.sun.fill");
    EXPECT_EQ(day->hours[0].symbol, "sun.max.fill");
}

TEST(WeatherForecastTest, TheCurrentStepLiesWithinTheLastHourAndTheNextSix) {
    struct Case {
        double firstStepFromNow;
        bool forecast;
    };
    // Both limits are exclusive: a step exactly 3600 s old or exactly 21600 s ahead gives nothing,
    // while one a second inside either limit does.
    for (auto [offset, expected] : {Case{-3600, false}, Case{-3599, true}, Case{0, true}, Case{21599, true},
                                    Case{21600, false}, Case{-40 * 86400.0, false}}) {
        std::vector<ReplyStep> steps{{isoTime(kNow + offset), 3, "fog", nullptr}};
        EXPECT_EQ(Weather::parse(forecastReply(steps), kNow).has_value(), expected) << offset;
    }
    // An hour-old step is dropped and the next one is current.
    auto f = Weather::parse(forecastReply({{isoTime(kNow - 3600), 1, "rain"}, {isoTime(kNow), 2, "fog"}}), kNow);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->celsius, 2);
    // The current step counts in high and low but not in hours.
    EXPECT_TRUE(f->hours.empty());
    EXPECT_EQ(f->high, 2);
    EXPECT_EQ(f->low, 2);
}

TEST(WeatherForecastTest, HighAndLowCoverTheLeadingRunOfTheNextDay) {
    // The step at 86399 s is the last inside 24 hours. The one at 86400 ends the run, so neither
    // its 30 nor the later -20, though only two hours ahead, counts.
    auto f = Weather::parse(forecastReply({{isoTime(kNow), 5, "cloudy"},
                                           {isoTime(kNow + 3600), 9, "cloudy"},
                                           {isoTime(kNow + 86399), -2, "cloudy"},
                                           {isoTime(kNow + 86400), 30, "cloudy"},
                                           {isoTime(kNow + 7200), -20, "cloudy"}}),
                            kNow);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->high, 9);
    EXPECT_EQ(f->low, -2);  // the run stops at the first step a day away, whatever follows
    // hours has no 24-hour limit: all four steps after the current one are in it, as six are not
    // yet reached.
    EXPECT_EQ(f->hours.size(), 4u);
}

TEST(WeatherForecastTest, TheCodeComesFromTheNextHourElseTheNextSixElseCloudy) {
    // The last two members of a step are its one-hour and six-hour codes. The first step has only
    // the six-hour one, the next has neither, and in the third heavysnow wins over fog.
    auto f = Weather::parse(forecastReply({{isoTime(kNow), 5, nullptr, "lightrainshowers_day"},
                                           {isoTime(kNow + 3600), 5, nullptr, nullptr},
                                           {isoTime(kNow + 7200), 5, "heavysnow", "fog"}}),
                            kNow);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->symbol, "cloud.sun.rain.fill");
    EXPECT_EQ(f->summary, "Light rain showers");
    EXPECT_EQ(f->hours[0].symbol, "cloud.fill");
    EXPECT_EQ(f->hours[1].symbol, "cloud.snow.fill");

    // Here next_1_hours is present with a null value, which is no object, so it counts as absent
    // and the code falls back to cloudy.
    std::string nulls = R"({"properties":{"timeseries":[{"time":")" + isoTime(kNow) +
                        R"(","data":{"instant":{"details":{"air_temperature":1}},"next_1_hours":null}}]}})";
    auto bare = Weather::parse(nulls, kNow);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->symbol, "cloud.fill");
    EXPECT_EQ(bare->summary, "Cloudy");
}

TEST(WeatherForecastTest, BrokenRepliesGiveNoForecast) {
    auto entry = [](const std::string& data, const std::string& time = isoTime(kNow)) {
        return R"({"properties":{"timeseries":[{"time":")" + time + R"(","data":)" + data + "}]}}";
    };
    const std::string good = R"({"instant":{"details":{"air_temperature":4}}})";
    // The unchanged entry parses, so a refusal in the table comes from the part a case alters.
    ASSERT_TRUE(Weather::parse(entry(good), kNow));
    // The cases go roughly from the outside in: text that is no JSON object, a series that is
    // missing or no list, unreadable times, then temperatures. A time without a zone is 19
    // characters, one short; .5Z is no zone; 30 February fails the calendar check.
    const std::string cases[] = {
        "",
        "<html>Service unavailable</html>",
        "[]",
        R"({"properties":{}})",
        R"({"properties":{"timeseries":{}}})",
        R"({"properties":{"timeseries":[7]}})",
        entry(good, "2026-12-16T11:00:00.5Z"),
        entry(good, "2026-12-16T11:00:00"),
        entry(good, "2026-02-30T11:00:00Z"),
        entry(good, "16 Dec 2026 11:00"),
        R"({"properties":{"timeseries":[{"time":17,"data":{}}]}})",
        entry(R"({"instant":{"details":{"air_temperature":"NaN"}}})"),
        entry(R"({"instant":{"details":{"air_temperature":1e400}}})"),
        entry(R"({"instant":{"details":{}}})"),
        entry(R"({"instant":{}})"),
        entry(R"({})"),
        R"({"properties":{"timeseries":[]}})",
        // Only steps without a time or a temperature: nothing is left.
        R"({"properties":{"timeseries":[{"time":")" + isoTime(kNow) +
            R"(","data":{"instant":{}}},{"time":"x","data":{}}]}})",
    };
    for (const auto& body : cases) EXPECT_FALSE(Weather::parse(body, kNow)) << body;
}

TEST(WeatherForecastTest, StepsThatLackAMemberAreLeftOutAndAPeriodWithoutItsSummaryCountsAsAbsent) {
    // The service drops parameters from single steps: here a step without a temperature (and one
    // without a time) among good ones, periods without a summary or a code, one that is no object.
    auto step = [](Date time, const std::string& data) {
        return R"({"time":")" + isoTime(time) + R"(","data":)" + data + "}";
    };
    auto temperature = [](double celsius) {
        return R"("instant":{"details":{"air_pressure_at_sea_level":1012.5,"air_temperature":)" +
               std::to_string(celsius) + "}}";
    };
    // Of the seven entries four survive: 4 at kNow, 6 at +7200, 2 at +10800 and 9 at +21600. The
    // entries at +3600 and +200000 lack a temperature, and the one with -30 lacks its time.
    std::string body =
        R"({"type":"Feature","properties":{"meta":{},"timeseries":[)" +
        step(kNow, "{" + temperature(4) +
                       R"(,"next_1_hours":{"details":{"precipitation_amount":0}},)"
                       R"("next_6_hours":{"summary":{"symbol_code":"lightrain"}}})") +
        "," +
        step(kNow + 3600, R"({"instant":{"details":{"wind_speed":3}},"next_1_hours":)"
                          R"({"summary":{"symbol_code":"heavysnow"}}})") +
        R"(,{"data":{"instant":{"details":{"air_temperature":-30}}}},)" +
        step(kNow + 7200, "{" + temperature(6) + R"(,"next_1_hours":{"summary":{}},"next_6_hours":{"details":{}}})") +
        "," +
        step(kNow + 10800, "{" + temperature(2) +
                               R"(,"next_1_hours":"rain",)"
                               R"("next_6_hours":{"summary":{"symbol_code":3}}})") +
        "," + step(kNow + 21600, "{" + temperature(9) + R"(,"next_6_hours":{"summary":{"symbol_code":"fog"}}})") + "," +
        step(kNow + 200'000, R"({"instant":{"details":{}}})") + "]}}";
    auto f = Weather::parse(body, kNow);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->celsius, 4);
    EXPECT_EQ(f->summary, "Light rain");  // next_1_hours without a summary: next_6_hours speaks
    EXPECT_EQ(f->high, 9);
    EXPECT_EQ(f->low, 2);  // the step of -30 has no time, the snowy one no temperature
    ASSERT_EQ(f->hours.size(), 3u);
    EXPECT_EQ(f->hours[0], (Weather::Hour{kNow + 7200, 6, "cloud.fill"}));
    // next_1_hours is a string and the six-hour code a number, so neither gives a code and the
    // step reads as cloudy.
    EXPECT_EQ(f->hours[1], (Weather::Hour{kNow + 10800, 2, "cloud.fill"}));
    EXPECT_EQ(f->hours[2], (Weather::Hour{kNow + 21600, 9, "cloud.fog.fill"}));

    // A real reply's far steps: six-hourly, without a next hour, the last without a temperature.
    auto fixture = readWeatherFixture("forecast_oslo.json");
    // The last closing bracket is taken as the end of the series, so the new step goes in as its
    // final entry.
    auto tail = fixture.rfind("]");
    ASSERT_NE(tail, std::string::npos);
    fixture.insert(tail, "," + step(kNow + 9 * 86400, R"({"instant":{"details":{"wind_speed":2}}})"));
    auto real = Weather::parse(fixture, kNow);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->celsius, 7);
    EXPECT_EQ(real->hours.size(), 6u);
}

TEST(WeatherForecastTest, ALongSeriesAndZoneOffsetsReadAsUsual) {
    // The series runs far past a day; forecast() stops once it has six hours and the 24-hour run
    // is over.
    auto f = Weather::parse(hourlyReply(kNow - 1200, 10'000), kNow);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->hours.size(), 6u);
    EXPECT_EQ(Weather::internetDate("2026-12-16T12:20:00+01:00"), kNow);
    // 06:20 at five hours behind UTC is 11:20 UTC, so a negative offset is added.
    EXPECT_EQ(Weather::internetDate("2026-12-16T06:20:00-0500"), kNow);
    EXPECT_EQ(Weather::internetDate("2026-12-16T11:20:00Z"), kNow);
    // +1:00 is five characters long, so it is read like +0100, and 1: fails as two digits.
    EXPECT_FALSE(Weather::internetDate("2026-12-16T11:20:00+1:00"));
    EXPECT_FALSE(Weather::internetDate("2026-12-16T24:00:00Z"));
}

TEST(WeatherForecastTest, HttpDates) {
    EXPECT_EQ(Weather::httpDate("Wed, 16 Dec 2026 11:36:52 GMT"), 1'797'421'012);
    EXPECT_EQ(Weather::httpDate("Wed, 16 Dec 2026 12:36:52 GMT+01:00"), 1'797'421'012);
    EXPECT_EQ(Weather::httpDate("Thu, 29 Feb 2024 00:00:00 GMT"), 1'709'164'800);
    // The first two are older HTTP date forms, refused because characters four and five are not a
    // comma and a space. The one without a zone ends at its seconds, and 31 November fails the
    // calendar check. The empty text, 0 and -1 are under five characters.
    for (const char* other : {"Wednesday, 16-Dec-26 11:36:52 GMT", "Wed Dec 16 11:36:52 2026", "2026-12-16T11:36:52Z",
                              "Wed, 16 Dec 2026 11:36:52", "Wed, 31 Nov 2026 11:36:52 GMT", "", "0", "-1"})
        EXPECT_FALSE(Weather::httpDate(other)) << other;
}

TEST(WeatherForecastTest, SymbolsForCodes) {
    // Some codes fit more than one rule and so fix their order: thunder beats rain in
    // heavyrainandthunder, and heavyrain is tested before plain rain. Rain showers lose the sun
    // only at night. An unknown code gets the plain cloud.
    const std::pair<const char*, const char*> cases[] = {
        {"clearsky_night", "moon.stars.fill"},
        {"clearsky_day", "sun.max.fill"},
        {"partlycloudy_day", "cloud.sun.fill"},
        {"lightrainshowers_day", "cloud.sun.rain.fill"},
        {"heavysnow", "cloud.snow.fill"},
        {"heavyrainandthunder", "cloud.bolt.rain.fill"},
        {"rainshowers_night", "cloud.rain.fill"},
        {"fair_night", "cloud.moon.fill"},
        {"fog", "cloud.fog.fill"},
        {"cloudy", "cloud.fill"},
        {"heavyrain", "cloud.heavyrain.fill"},
        {"sleet", "cloud.sleet.fill"},
        {"lightsleetshowers_day", "cloud.sleet.fill"},
        {"rain", "cloud.rain.fill"},
        {"clearsky_polartwilight", "sun.max.fill"},
        {"something_new", "cloud.fill"},
    };
    for (auto [code, symbol] : cases) EXPECT_EQ(Weather::symbol(code), symbol) << code;
}

TEST(WeatherForecastTest, SummariesForCodes) {
    // lightsnowandsleet has two wet words and sleet wins. Thunder drops the intensity, so
    // heavyrainandthunder is not called heavy.
    const std::pair<const char*, const char*> cases[] = {
        {"lightrainshowers_day", "Light rain showers"},
        {"rain", "Rain"},
        {"heavyrainandthunder", "Thunderstorms"},
        {"fair_night", "Mostly clear"},
        {"clearsky_night", "Clear"},
        {"fog", "Fog"},
        {"partlycloudy_day", "Partly cloudy"},
        {"heavysnow", "Heavy snow"},
        {"sleetshowers_night", "Sleet showers"},
        {"lightsnowandsleet", "Light sleet"},
        {"something_new", "Cloudy"},
    };
    for (auto [code, text] : cases) EXPECT_EQ(Weather::summary(code), text) << code;
}

TEST(WeatherForecastTest, SixImagesAreWetAndSixDry) {
    // The twelve names in these two lists are all that symbol() can return, so a new image there
    // needs a place in one of them.
    for (const char* wet : {"cloud.bolt.rain.fill", "cloud.sleet.fill", "cloud.snow.fill", "cloud.heavyrain.fill",
                            "cloud.sun.rain.fill", "cloud.rain.fill"})
        EXPECT_TRUE(Weather::isWet(wet)) << wet;
    for (const char* dry :
         {"cloud.fog.fill", "moon.stars.fill", "sun.max.fill", "cloud.moon.fill", "cloud.sun.fill", "cloud.fill"})
        EXPECT_FALSE(Weather::isWet(dry)) << dry;
}

TEST(WeatherForecastTest, RainIsAnnouncedOnlyWhenItIsNearAndNotYetFalling) {
    struct Case {
        const char* now;
        const char* hour;
        double minutesAhead;
        bool announced;
    };
    // 119.9 minutes is inside the two-hour limit and 120 is not; 0 fails because the hour must lie
    // after now. In the third case it is raining already, so nothing is announced.
    for (auto [current, hour, minutes, announced] :
         {Case{"cloud.fill", "cloud.rain.fill", 50, true}, Case{"cloud.fill", "cloud.rain.fill", 200, false},
          Case{"cloud.rain.fill", "cloud.rain.fill", 50, false}, Case{"cloud.fill", "cloud.sun.fill", 50, false},
          Case{"cloud.fill", "cloud.snow.fill", 119.9, true}, Case{"cloud.fill", "cloud.rain.fill", 120, false},
          Case{"cloud.fill", "cloud.rain.fill", 0, false}}) {
        // rain() reads only the current symbol and the hour's symbol and date; the temperatures
        // and the empty text are filler.
        Weather::Forecast f{5, current, "", 5, 5, {{kNow + minutes * 60, 5, hour}}};
        EXPECT_EQ(Weather::rain(f, kNow).has_value(), announced) << current << " " << hour << " " << minutes;
    }
}

TEST(WeatherForecastTest, TemperatureTexts) {
    using U = Weather::TemperatureUnit;
    struct Case {
        double celsius;
        U unit;
        const char* text;
    };
    // -0.4 rounds to a negative zero, whose sign is lost in the whole number. -40 is the same on
    // both scales, and 1e300 is finite but beyond the range.
    for (auto [celsius, unit, text] :
         {Case{21.5, U::celsius, "22°"}, Case{-0.5, U::celsius, "-1°"}, Case{-0.4, U::celsius, "0°"},
          Case{20, U::fahrenheit, "68°"}, Case{-40, U::fahrenheit, "-40°"}, Case{NAN, U::celsius, "–°"},
          Case{1e300, U::celsius, "–°"}, Case{INFINITY, U::fahrenheit, "–°"}})
        EXPECT_EQ(Weather::temperature(celsius, unit), text) << celsius;
}

// The first of LC_ALL, LC_MEASUREMENT and LANG that is set and not empty names the region.
TEST(WeatherForecastTest, TheUnitIsThatOfTheRegionTheFirstSetLocaleVariableNames) {
    using U = Weather::TemperatureUnit;
    struct Case {
        const char *all, *measurement, *lang;
        U unit;
    };
    // nullptr stands for a variable that is not set. With LC_ALL empty the search moves on to
    // en_BZ, but with C it ends there: C names no region, so the en_US in LANG is not read.
    for (auto [all, measurement, lang, unit] :
         {Case{nullptr, nullptr, "en_US.UTF-8", U::fahrenheit}, Case{nullptr, nullptr, "en_GB.UTF-8", U::celsius},
          Case{nullptr, "es_PR.UTF-8", "en_GB.UTF-8", U::fahrenheit}, Case{"de_DE.UTF-8", "en_US", "en_US", U::celsius},
          Case{"", "en_BZ", nullptr, U::fahrenheit}, Case{"C", nullptr, "en_US.UTF-8", U::celsius},
          Case{nullptr, nullptr, nullptr, U::celsius}}) {
        pelko::testing::ScopedEnv a("LC_ALL", all), m("LC_MEASUREMENT", measurement), l("LANG", lang);
        EXPECT_EQ(Weather::preferredUnit(), unit)
            << (all ? all : "-") << " " << (measurement ? measurement : "-") << " " << (lang ? lang : "-");
    }
}

TEST(WeatherForecastTest, PlaceKeysAreTheShortestNumberTexts) {
    // Whole numbers keep one decimal, and -0.0 keeps its sign, so 0.0 and -0.0 make different
    // keys. 0.1 + 0.2 needs all 17 digits to read back as the same value.
    const std::tuple<double, double, const char*> cases[] = {
        {10, -3.25, "10.0,-3.25"}, {59.91, 10.75, "59.91,10.75"},     {0, -0.0, "0.0,-0.0"},
        {1, 0, "1.0,0.0"},         {-33.87, 151.21, "-33.87,151.21"}, {0.1 + 0.2, 180, "0.30000000000000004,180.0"},
    };
    for (auto [latitude, longitude, key] : cases)
        EXPECT_EQ((Weather::Place{"x", latitude, longitude, "UTC"}.id()), key);
}

}  // namespace
}  // namespace pelko
