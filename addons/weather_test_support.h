// Small forecast replies for the weather tests, in the service's shape, and the saved
// fixtures of real-shaped replies under addons/testdata.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace pelko::testing {

// One step: its time text, its temperature and the codes of its next hour and next six hours
// (nullptr leaves that period out).
struct ReplyStep {
    std::string time;
    double celsius = 0;
    const char* next1 = nullptr;
    const char* next6 = nullptr;
};

// The date in UTC, in a strftime format.
inline std::string utcText(Date date, const char* format) {
    time_t t = static_cast<time_t>(date);
    tm parts;
    gmtime_r(&t, &parts);
    char text[64];
    strftime(text, sizeof text, format, &parts);
    return text;
}
inline std::string isoTime(Date date) { return utcText(date, "%Y-%m-%dT%H:%M:%SZ"); }
inline std::string httpTime(Date date) { return utcText(date, "%a, %d %b %Y %H:%M:%S GMT"); }

inline std::string forecastReply(const std::vector<ReplyStep>& steps) {
    std::ostringstream out;
    out << R"({"type":"Feature","geometry":{"type":"Point","coordinates":[10.75,59.91,14]},)"
        << R"("properties":{"meta":{"updated_at":"2026-12-16T10:51:00Z","units":{"air_temperature":"celsius"}},)"
        << R"("timeseries":[)";
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto& s = steps[i];
        if (i) out << ",";
        out << R"({"time":")" << s.time << R"(","data":{"instant":{"details":{"air_pressure_at_sea_level":1012.5,)"
            << R"("air_temperature":)" << s.celsius << R"(,"wind_speed":3.2}})";
        if (s.next1)
            out << R"(,"next_1_hours":{"summary":{"symbol_code":")" << s.next1
                << R"("},"details":{"precipitation_amount":0}})";
        if (s.next6) out << R"(,"next_6_hours":{"summary":{"symbol_code":")" << s.next6 << R"("},"details":{}})";
        out << "}}";
    }
    out << "]}}";
    return out.str();
}

// Hourly steps from `start`, each with the code as its next hour.
inline std::string hourlyReply(Date start, int count, double celsius = 7, const char* code = "partlycloudy_day") {
    std::vector<ReplyStep> steps;
    for (int i = 0; i < count; ++i) steps.push_back({isoTime(start + i * 3600.0), celsius + i * 0.1, code, "cloudy"});
    return forecastReply(steps);
}

inline std::filesystem::path weatherFixture(const std::string& name) {
    const char* source = std::getenv("PELKO_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "addons" / "testdata" / name;
}

inline std::string readWeatherFixture(const std::string& name) {
    std::ifstream in(weatherFixture(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace pelko::testing
