// Reading the forecast service's replies, and the texts and symbols that show weather.
#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "addons/weather.h"

namespace pelko {

namespace {

// Turns a forecast reply into what is shown. parse() runs decode(), which reads the JSON into a
// flat list of steps, and then forecast(), which picks the current step, the high and low and up
// to six following steps for a given time. The same steps can therefore be read again at a later
// time. symbol() and summary() map weather codes to an image name and a text, while isWet() and
// rain() work on the image names. Unreadable input gives an empty optional.
bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February are counted with the year before, so a leap day falls at the year's end
    // and shifts no later month.
    y -= m <= 2;
    // An era is 400 years. The -399 makes the division round down for negative years, which keeps
    // yoe in 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2026-12-16 era is 5, yoe 26, doy 290 and doe 9786, so the result is 730485 + 9786 -
    // 719468 = 20803 days.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month indexes the table directly, so it must be 1 to 12; civilDate() checks that before it
    // calls.
    return month == 2 && leap ? 29 : days[month - 1];
}

// Reads exactly n digits at s[at…].
std::optional<int> digits(std::string_view s, size_t at, size_t n) {
    // The length test comes first, so no byte past the end is read. Signs and spaces fail below,
    // so a result is never negative, which is why civilDate() tests only upper limits for the time
    // of day.
    if (at + n > s.size()) return std::nullopt;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::optional<Date> civilDate(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return static_cast<Date>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                             hour * 3600 + minute * 60 + second);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

using simdjson::dom::element;
using simdjson::dom::element_type;

std::optional<element> member(element object, const char* key) {
    element value;
    // get() returns an error code, true on failure, so a missing key and an element that is no
    // object both end here. A key whose value is null does count as found.
    if (object.at_key(key).get(value)) return std::nullopt;
    return value;
}

std::optional<element> objectMember(element object, const char* key) {
    auto value = member(object, key);
    if (!value || value->type() != element_type::OBJECT) return std::nullopt;
    return value;
}

// The code of "next_1_hours" or "next_6_hours". The service leaves parameters out of single
// steps, so a period without its summary's code counts as no period at all.
std::optional<std::string_view> periodCode(element data, const char* key) {
    auto period = objectMember(data, key);
    if (!period) return std::nullopt;
    auto summary = objectMember(*period, "summary");
    if (!summary) return std::nullopt;
    std::string_view code;
    // A code that is not a string is refused as well. The view returned points into the parser's
    // memory and lasts only until that parser's next parse.
    if (summary->at_key("symbol_code").get_string().get(code)) return std::nullopt;
    return code;
}

}  // namespace

std::optional<Date> Weather::internetDate(std::string_view s) {
    // 2026-12-16T11:00:00Z, or with an offset: +01:00 or +0100.
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    auto date = civilDate(*year, *month, *day, *hour, *minute, *second);
    if (!date) return std::nullopt;
    std::string_view zone = s.substr(19);
    if (zone == "Z") return date;
    if (zone.size() != 6 && zone.size() != 5) return std::nullopt;
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    auto zh = digits(zone, 1, 2);
    // Six characters must have the colon, as in +01:00; five are read as +0100.
    auto zm = zone.size() == 6 ? (zone[3] == ':' ? digits(zone, 4, 2) : std::nullopt) : digits(zone, 3, 2);
    if (!zh || !zm || *zh > 23 || *zm > 59) return std::nullopt;
    double offset = *zh * 3600 + *zm * 60;
    // The written time is local, so an offset ahead of UTC is taken off: 12:20+01:00 becomes 11:20
    // UTC.
    return zone[0] == '+' ? *date - offset : *date + offset;
}

std::optional<Date> Weather::httpDate(std::string_view s) {
    // "Wed, 16 Dec 2026 11:36:52 GMT": the form the service writes its Expires in.
    static const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (s.size() < 5 || s.substr(3, 2) != ", ") return std::nullopt;
    bool weekday = false;
    // The weekday must be a known name but is not compared with the date.
    for (const char* w : weekdays) weekday |= equalsIgnoringCase(s.substr(0, 3), w);
    if (!weekday) return std::nullopt;
    s.remove_prefix(5);
    size_t dayDigits = s.size() > 1 && s[1] == ' ' ? 1 : 2;
    auto day = digits(s, 0, dayDigits);
    if (!day || s.size() < dayDigits + 1 || s[dayDigits] != ' ') return std::nullopt;
    s.remove_prefix(dayDigits + 1);
    if (s.size() < 4 || s[3] != ' ') return std::nullopt;
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (equalsIgnoringCase(s.substr(0, 3), months[i])) month = i + 1;
    if (!month) return std::nullopt;
    s.remove_prefix(4);
    auto year = digits(s, 0, 4);
    if (!year || s.size() < 5 || s[4] != ' ') return std::nullopt;
    s.remove_prefix(5);
    // Nine characters are the time and the space after it, so a date that ends at its seconds
    // stops here.
    if (s.size() < 9 || s[2] != ':' || s[5] != ':' || s[8] != ' ') return std::nullopt;
    auto hour = digits(s, 0, 2), minute = digits(s, 3, 2), second = digits(s, 6, 2);
    if (!hour || !minute || !second) return std::nullopt;
    auto date = civilDate(*year, month, *day, *hour, *minute, *second);
    if (!date) return std::nullopt;
    std::string_view zone = s.substr(9);
    if (zone == "GMT" || zone == "UTC") return date;
    // "GMT+01:00", as a date formatter's zone field reads it too.
    if (zone.size() == 9 && zone.starts_with("GMT") && (zone[3] == '+' || zone[3] == '-') && zone[6] == ':') {
        auto zh = digits(zone, 4, 2), zm = digits(zone, 7, 2);
        if (!zh || !zm || *zh > 23 || *zm > 59) return std::nullopt;
        double offset = *zh * 3600 + *zm * 60;
        return zone[3] == '+' ? *date - offset : *date + offset;
    }
    return std::nullopt;
}

std::optional<std::vector<Weather::Step>> Weather::decode(std::string_view body) {
    // One parser for each thread, so its buffers are kept from reply to reply.
    static thread_local simdjson::dom::parser parser;
    element root;
    // This overload copies the body when simdjson needs padding after it, so the caller's view
    // needs none. Elements and strings read below live in the parser's memory until the next parse
    // on this thread.
    if (parser.parse(body.data(), body.size()).get(root) || root.type() != element_type::OBJECT) return std::nullopt;
    auto properties = objectMember(root, "properties");
    if (!properties) return std::nullopt;
    simdjson::dom::array series;
    if (properties->at_key("timeseries").get_array().get(series)) return std::nullopt;
    // A step that lacks its time or its temperature is left out (the service drops parameters
    // from single steps, most often far ones); the reply fails only when no step is left.
    std::vector<Step> steps;
    steps.reserve(series.size());
    for (element entry : series) {
        if (entry.type() != element_type::OBJECT) continue;
        std::string_view time;
        if (entry.at_key("time").get_string().get(time)) continue;
        auto date = internetDate(time);
        if (!date) continue;
        auto data = objectMember(entry, "data");
        if (!data) continue;
        auto instant = objectMember(*data, "instant");
        auto details = instant ? objectMember(*instant, "details") : std::nullopt;
        auto temperature = details ? member(*details, "air_temperature") : std::nullopt;
        double celsius = 0;
        if (!temperature || !temperature->is_number() || temperature->get_double().get(celsius)) continue;
        if (!std::isfinite(celsius)) continue;
        auto code = periodCode(*data, "next_1_hours");
        if (!code) code = periodCode(*data, "next_6_hours");
        // The code is copied into a string since its view ends with the next parse. A step with
        // neither period reads as cloudy.
        steps.push_back({*date, celsius, std::string(code.value_or("cloudy"))});
    }
    if (steps.empty()) return std::nullopt;
    return steps;
}

std::optional<Weather::Forecast> Weather::forecast(const std::vector<Step>& steps, Date now) {
    const Step* current = nullptr;
    Forecast f;
    bool inRun = true;
    for (const auto& step : steps) {
        // The first step less than an hour old becomes the current one, so steps are expected in
        // time order. At 11:20 the 10:00 step is skipped and the 11:00 one taken.
        if (!(step.time > now - 3600)) continue;
        if (!current) {
            current = &step;
            // If that first step is six hours or more ahead, there is no forecast, so a far step
            // is not shown as present weather.
            if (!(step.time < now + 21600)) return std::nullopt;
            f.celsius = f.high = f.low = step.celsius;
            f.symbol = symbol(step.code);
            f.summary = summary(step.code);
            continue;
        }
        // High and low over the leading run of steps within the next 24 hours.
        if (inRun && step.time < now + 86400) {
            f.high = std::max(f.high, step.celsius);
            f.low = std::min(f.low, step.celsius);
        } else {
            inRun = false;
        }
        // hours takes the first six steps after the current one, even past the run's end. Beyond
        // six the loop goes on only while high and low still need steps.
        if (f.hours.size() < 6)
            f.hours.push_back({step.time, step.celsius, symbol(step.code)});
        else if (!inRun)
            break;
    }
    if (!current) return std::nullopt;
    return f;
}

std::optional<Weather::Forecast> Weather::parse(std::string_view body, Date now) {
    auto steps = decode(body);
    if (!steps) return std::nullopt;
    return forecast(*steps, now);
}

std::optional<Weather::Forecast> Weather::parse(const platform::Bytes& body, Date now) {
    return parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), now);
}

std::string Weather::symbol(std::string_view code) {
    bool night = code.ends_with("_night");
    // Order decides for mixed codes: heavyrainandthunder is thunder, a code with both snow and
    // sleet is sleet, and heavyrainshowers_day stops at heavy rain before the showers test.
    if (contains(code, "thunder")) return "cloud.bolt.rain.fill";
    if (contains(code, "sleet")) return "cloud.sleet.fill";
    if (contains(code, "snow")) return "cloud.snow.fill";
    if (code.starts_with("heavyrain")) return "cloud.heavyrain.fill";
    if (contains(code, "rain") && contains(code, "showers") && !night) return "cloud.sun.rain.fill";
    if (contains(code, "rain")) return "cloud.rain.fill";
    if (code.starts_with("fog")) return "cloud.fog.fill";
    if (code.starts_with("clearsky")) return night ? "moon.stars.fill" : "sun.max.fill";
    if (code.starts_with("fair") || code.starts_with("partlycloudy"))
        return night ? "cloud.moon.fill" : "cloud.sun.fill";
    return "cloud.fill";
}

std::string Weather::summary(std::string_view code) {
    if (contains(code, "thunder")) return "Thunderstorms";
    std::string intensity = code.starts_with("light") ? "Light " : code.starts_with("heavy") ? "Heavy " : "";
    std::string word;
    for (const char* w : {"sleet", "snow", "rain"})
        if (contains(code, w)) {
            word = w;
            break;
        }
    if (word.empty()) {
        if (code.starts_with("fog")) return "Fog";
        if (code.starts_with("clearsky")) return "Clear";
        if (code.starts_with("fair")) return "Mostly clear";
        if (code.starts_with("partlycloudy")) return "Partly cloudy";
        return "Cloudy";
    }
    std::string phrase = word + (contains(code, "showers") ? " showers" : "");
    if (!intensity.empty()) return intensity + phrase;
    // word is not empty here, so phrase[0] exists; with no Light or Heavy before it, the phrase
    // needs its own capital.
    phrase[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(phrase[0])));
    return phrase;
}

// Takes an image name from symbol(), not a weather code.
bool Weather::isWet(std::string_view symbol) {
    for (const char* w : {"rain", "snow", "sleet", "bolt"})
        if (contains(symbol, w)) return true;
    return false;
}

// Nothing is announced while the current image is wet. Otherwise the first wet hour wins, strictly
// after now and less than two hours ahead.
std::optional<Weather::Hour> Weather::rain(const Forecast& f, Date now) {
    if (isWet(f.symbol)) return std::nullopt;
    for (const auto& h : f.hours)
        if (isWet(h.symbol) && h.date > now && h.date < now + 7200) return h;
    return std::nullopt;
}

Weather::TemperatureUnit Weather::preferredUnit() {
    // The locale's region, as the C library reads it (LC_ALL, then LC_MEASUREMENT, then LANG).
    const char* value = nullptr;
    for (const char* var : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
        value = std::getenv(var);
        // An empty variable is passed over like an unset one. The first non-empty one decides even
        // if it names no region.
        if (value && *value) break;
    }
    if (!value) return TemperatureUnit::celsius;
    std::string_view locale = value;
    auto us = locale.find('_');
    if (us == std::string_view::npos) return TemperatureUnit::celsius;
    auto region = locale.substr(us + 1, 2);
    for (const char* r : {"US", "BS", "BZ", "KY", "PR", "PW"})
        if (region == r) return TemperatureUnit::fahrenheit;
    return TemperatureUnit::celsius;
}

std::string Weather::temperature(double celsius) {
    return temperature(celsius, preferredUnit());
}

std::string Weather::temperature(double celsius, TemperatureUnit unit) {
    double v = unit == TemperatureUnit::fahrenheit ? celsius * 9 / 5 + 32 : celsius;
    // A value that is not a number, or beyond a whole number's range, is written as a dash.
    if (!std::isfinite(v) || std::fabs(v) > 9e18) return "–°";
    // std::round takes halves away from zero, so 21.5 gives 22 and -0.5 gives -1.
    auto whole = static_cast<long long>(std::round(v));
    return std::to_string(whole) + "°";
}

}  // namespace pelko
