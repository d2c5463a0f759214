// The weather page: which parts show for the places and forecasts there are (the card and its
// hour cells, the tiles, the empty states), a tile switching the shown place, the refresh when
// it appears, the sky's colours by weather and local time, and pictures of its states.
#include "addons/weather_page.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "addons/page_test_support.h"
#include "addons/weather_test_support.h"
#include "platform/memory/memory_http_client.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/settings_window.h"

namespace pelko {
namespace {

using namespace ui;
using namespace ui::testing;
using namespace pelko::testing;

constexpr Date kNow = 1'797'420'000;  // 2026-12-16 11:20 UTC: day in London, night in Tokyo
// The height matters to the scroll test: five tiles need 229, so 91 of them lie outside these 138.
const Size kPage{398, 138};

const Weather::Place london{"London", 51.51, -0.13, "Europe/London"};
const Weather::Place tokyo{"Tokyo", 35.68, 139.69, "Asia/Tokyo"};
const Weather::Place reykjavik{"Reykjavík", 64.15, -21.94, "Atlantic/Reykjavik"};

// Builds a forecast whose values can be told apart in labels: each hour is one degree colder than
// the one before, and the summary depends only on whether the symbol is fog.
Weather::Forecast forecast(double celsius, const char* symbol, size_t hours) {
    // The std::string makes this compare text; two const char pointers would compare addresses.
    const bool foggy = symbol == std::string("cloud.fog.fill");
    Weather::Forecast f{celsius, symbol, foggy ? "Fog" : "Mostly clear", celsius + 3, celsius - 4, {}};
    const char* symbols[] = {"cloud.fill", "cloud.rain.fill", "cloud.sun.fill"};
    // kNow - 1200 is 11:00 UTC, so n = 1 is 12:00. A forecast of 8 degrees therefore starts with
    // the cells "12, 7°" and "13, 6°".
    for (size_t n = 1; n <= hours; ++n) f.hours.push_back({kNow - 1200 + 3600.0 * n, celsius - n, symbols[n % 3]});
    return f;
}

class WeatherPageTest : public ::testing::Test {
protected:
    void SetUp() override { platform::HttpClient::setShared(&http); }
    // Runs before the members are destroyed, so the shared pointer never outlives http.
    void TearDown() override { platform::HttpClient::setShared(nullptr); }
    View page() { return onNotchBlack(WeatherPage{weather}.body()); }
    // Lays the page out in the fixture's host, which press() and the scroll test then send events
    // to. Showing the page also triggers its refresh.
    std::vector<AccessibilityElement> show() { return settledElements(host, loop, page(), kPage); }
    std::vector<std::string> labels() { return labelsOf(show()); }
    Bitmap renderPicture() { return settledPicture(loop, page(), kPage); }
    // Shows the page first so the frames are current, then clicks the middle of the first element
    // with that label. A missing label fails the test instead of passing silently.
    void press(const std::string& label) {
        for (auto& e : show())
            if (e.label == label) {
                host.pointerDown({e.frame.midX(), e.frame.midY()});
                host.pointerUp({e.frame.midX(), e.frame.midY()});
                return;
            }
        ADD_FAILURE() << "nothing labelled " << label;
    }

    // Members are made in this order and destroyed in reverse: the locale variable is set before
    // the model exists, and loop and defaults come before the objects that hold on to them.
    pelko::testing::ScopedEnv celsius{"LC_ALL", "en_GB.UTF-8"};
    platform::ManualRunLoop loop{kNow};
    platform::MemoryHttpClient http{loop};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("weather-page-test");
    Weather weather{loop, *defaults};
    OffscreenHost host{1, {}, &loop};
    pelko::testing::ScopedLocale uk{icu::Locale::getUK()};  // last: set once the rest is made
};

TEST_F(WeatherPageTest, OnePlaceHasSixHoursAndNoTilesTwoPlacesATileAndFiveHours) {
    // Eight hours are offered so that the limit of six, not the data, decides how many cells
    // appear.
    weather.showDemo({{london, forecast(8, "cloud.sun.fill", 8)}});
    EXPECT_EQ(labels(), (std::vector<std::string>{"London, 8°, Mostly clear", "12, 7°", "13, 6°", "14, 5°", "15, 4°",
                                                  "16, 3°", "17, 2°"}));
    // showDemo replaces the earlier list, so the same London forecast now loses its 17 o'clock
    // cell to make room for the Tokyo tile.
    weather.showDemo({{london, forecast(8, "cloud.sun.fill", 8)}, {tokyo, forecast(12, "moon.stars.fill", 6)}});
    EXPECT_EQ(labels(), (std::vector<std::string>{"London, 8°, Mostly clear", "12, 7°", "13, 6°", "14, 5°", "15, 4°",
                                                  "16, 3°", "Tokyo, 12°"}));
    // Fewer hours than cells: only the cells there are.
    weather.showDemo({{london, forecast(8, "cloud.sun.fill", 2)}});
    EXPECT_EQ(labels(), (std::vector<std::string>{"London, 8°, Mostly clear", "12, 7°", "13, 6°"}));
}

TEST_F(WeatherPageTest, TheFirstPlaceShowsUntilATileIsClickedAndEveryOtherPlaceIsATile) {
    weather.showDemo({{london, forecast(8, "cloud.sun.fill", 6)},
                      {tokyo, forecast(12, "moon.stars.fill", 6)},
                      {reykjavik, forecast(-2, "cloud.fog.fill", 6)}});
    auto before = labels();
    EXPECT_EQ(before.front(), "London, 8°, Mostly clear");
    // Tiles come after the card and its cells, so the last two labels are the tiles.
    EXPECT_EQ(std::vector<std::string>(before.end() - 2, before.end()),
              (std::vector<std::string>{"Tokyo, 12°", "Reykjavík, -2°"}));
    press("Reykjavík, -2°");
    EXPECT_EQ(weather.chosen.get(), reykjavik.id());
    // Gives the click's spring animation time to finish before the page is read again.
    loop.advance(1);
    auto after = labels();
    EXPECT_EQ(after.front(), "Reykjavík, -2°, Fog");
    // The tiles keep the list's order and skip the shown place, so London returns to the front
    // rather than taking the place of the clicked tile.
    EXPECT_EQ(std::vector<std::string>(after.end() - 2, after.end()),
              (std::vector<std::string>{"London, 8°", "Tokyo, 12°"}));
}

TEST_F(WeatherPageTest, TheTilesScrollWithTheWheelAsFarAsThereAreTiles) {
    std::vector<std::pair<Weather::Place, Weather::Forecast>> pairs;
    for (int i = 0; i < 6; ++i)
        pairs.push_back({{"P" + std::to_string(i), double(i), 0, "UTC"}, forecast(i, "sun.max.fill", 6)});
    weather.showDemo(pairs);
    // Shows the page again on each call, which also updates the scroll limit. A missing label
    // gives -1, which matches none of the positions expected below.
    auto topOf = [&](const std::string& label) {
        for (auto& e : show())
            if (e.label == label) return e.frame.minY();
        return -1.0;
    };
    const double top = topOf("P1, 1°");
    // 40 in from the right edge lies well inside the tiles column, which is 138 wide; the card has
    // no wheel handler.
    const Point overTiles{kPage.width - 40, 60};
    ASSERT_TRUE(host.scrollWheel({overTiles, 0, -50, true}));
    EXPECT_EQ(topOf("P1, 1°"), top - 50);
    // Not precise, so this asks for 300 more on top of 50; the offset stops at 229 - 138 = 91.
    host.scrollWheel({overTiles, 0, -30, false});  // wheel steps go further than a touchpad's points
    EXPECT_EQ(topOf("P1, 1°"), top - (5 * 41 + 4 * 6 - kPage.height));  // and stop at the last tile
    // Far more than needed, so it clamps at 0. The offset is static and outlives the test, so this
    // also leaves the column at the top for tests that run later in the same process.
    host.scrollWheel({overTiles, 0, 500, true});
    EXPECT_EQ(topOf("P1, 1°"), top);
}

TEST_F(WeatherPageTest, WithoutAForecastThePageSaysItIsComingThenThatItFailed) {
    weather.add(london);
    // Adding a place sends nothing by itself, so the request counted below comes from showing the
    // page.
    EXPECT_TRUE(http.requests.empty());
    auto shown = renderPicture();
    EXPECT_EQ(http.requests.size(), 1u);  // shown, it asks for what is due
    EXPECT_TRUE(matchesReference(shown, "addons/testdata/weather_page_getting.png"));
    // The request was left unanswered for the first picture. Failing it sets the model's failure
    // text, and the loop must run for that to arrive.
    http.fail();
    loop.runUntilIdle();
    EXPECT_TRUE(matchesReference(renderPicture(), "addons/testdata/weather_page_failed.png"));
}

TEST_F(WeatherPageTest, WithoutPlacesTheButtonOpensTheWeatherSettings) {
    auto& window = SettingsWindow::shared();
    // The settings window is shared by the whole process, so the count is compared with its value
    // before the click, not with zero.
    int before = window.showCount();
    EXPECT_EQ(labels(), std::vector<std::string>{"Add a Place"});
    press("Add a Place");
    EXPECT_EQ(window.showCount(), before + 1);
    EXPECT_EQ(window.place.get(), SettingsWindow::Place::of(AddOn::weather));
}

TEST_F(WeatherPageTest, TheSkyIsGreyForWetCloudyAndFoggyWeatherAndDarkAtNight) {
    // Fixes place and time to London at 11:20, so only the symbol varies.
    const auto day = [](const char* symbol) { return WeatherPage::sky(symbol, london, kNow); };
    const auto greyDay = day("cloud.fill"), clearDay = day("cloud.sun.fill");
    EXPECT_EQ(greyDay.gradient, Gradient::colors({ui::Color(0.30, 0.37, 0.46), ui::Color(0.44, 0.51, 0.59)}));
    EXPECT_EQ(clearDay.gradient, Gradient::colors({ui::Color(0.16, 0.45, 0.82), ui::Color(0.36, 0.62, 0.90)}));
    // Fog is grey by its own name, the other three because Weather::isWet accepts them.
    for (const char* grey : {"cloud.fog.fill", "cloud.snow.fill", "cloud.bolt.rain.fill", "cloud.sun.rain.fill"})
        EXPECT_EQ(day(grey), greyDay) << grey;
    // The moon symbols get day colours here: the place's clock decides between day and night, not
    // the symbol.
    for (const char* clear : {"sun.max.fill", "moon.stars.fill", "cloud.moon.fill"})
        EXPECT_EQ(day(clear), clearDay) << clear;

    // 05:59 in Tokyo is night, 06:00 day; a zone that does not exist is the system's.
    Date tokyo559 = 1'797'454'740;  // 2026-12-16 20:59 UTC
    EXPECT_EQ(WeatherPage::sky("sun.max.fill", tokyo, tokyo559).gradient,
              Gradient::colors({ui::Color(0.05, 0.07, 0.20), ui::Color(0.17, 0.20, 0.42)}));
    EXPECT_EQ(WeatherPage::sky("sun.max.fill", tokyo, tokyo559 + 60), clearDay);
    // Fixes the system zone, which the unknown zone name falls back to, so the result doesn't
    // depend on the machine.
    pelko::testing::ScopedEnv utc("TZ", "UTC");
    Weather::Place nowhere{"Nowhere", 0, 0, "Mars/Olympus"};
    EXPECT_EQ(WeatherPage::sky("sun.max.fill", nowhere, kNow), clearDay);
    // Twelve hours on it is 23:20 in UTC. The night sky shows that the fallback zone's clock is
    // really used, not a constant day.
    EXPECT_NE(WeatherPage::sky("sun.max.fill", nowhere, kNow + 12 * 3600), clearDay);
}

TEST_F(WeatherPageTest, Pictures) {
    // The card with two tiles, one of a place whose forecast has not come: a dash on the grey sky.
    weather.showDemo({{london, forecast(8, "cloud.sun.fill", 6)}, {tokyo, forecast(12, "moon.stars.fill", 6)}});
    // Must follow showDemo, which would replace the list. Added on its own, this place has no
    // forecast.
    weather.add(reykjavik);
    EXPECT_TRUE(matchesReference(renderPicture(), "addons/testdata/weather_page_places.png"));
}

}  // namespace
}  // namespace pelko
