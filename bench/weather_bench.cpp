// The weather model: reading a 200 KB reply of the forecast service (goal: under 2 ms), and a
// refresh with ten places whose stored replies are re-read and none due (goal: under 50 µs).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "addons/weather.h"
#include "addons/weather_test_support.h"
#include "platform/memory/memory_http_client.h"

using namespace pelko;

namespace {

constexpr Date kNow = 1'797'420'000;  // 2026-12-16 11:20 UTC

// The saved reply, its steps repeated at later hours until the whole is 200 KB.
std::string bigReply() {
    auto json = nlohmann::json::parse(testing::readWeatherFixture("forecast_oslo.json"));
    auto& series = json["properties"]["timeseries"];
    auto first = series;
    Date at = kNow + 30 * 86400;
    while (json.dump().size() < 200 * 1024)
        for (auto entry : first) {
            entry["time"] = testing::isoTime(at += 3600);
            series.push_back(entry);
        }
    return json.dump();
}

void ParseCompactReply(benchmark::State& state) {
    std::string body = bigReply();
    for (auto _ : state) benchmark::DoNotOptimize(Weather::parse(body, kNow));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(ParseCompactReply)->Unit(benchmark::kMillisecond);

void RefreshTenPlacesNothingDue(benchmark::State& state) {
    platform::ManualRunLoop loop{kNow};
    platform::MemoryHttpClient http{loop};
    platform::HttpClient::setShared(&http);
    auto defaults = platform::Defaults::inMemory("bench");
    Weather weather{loop, *defaults};
    std::string body = testing::readWeatherFixture("forecast_oslo.json");
    for (int i = 0; i < 10; ++i) weather.add(Weather::Place{"P" + std::to_string(i), 50.0 + i, 10, "UTC"});
    weather.refreshIfNeeded();
    loop.runUntilIdle();
    while (http.answer(200, {{"Expires", "Thu, 17 Dec 2026 11:20:00 GMT"}}, body)) {
    }
    loop.runUntilIdle();
    loop.advance(600);
    for (auto _ : state) weather.refreshIfNeeded();
    if (http.requests.size() != 10) state.SkipWithError("a place was fetched again");
    platform::HttpClient::setShared(nullptr);
}
BENCHMARK(RefreshTenPlacesNothingDue)->Unit(benchmark::kMicrosecond);

}  // namespace
