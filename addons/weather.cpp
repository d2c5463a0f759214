/*
 * Keeps the list of places, stores it as JSON in the defaults, and fetches and caches one report
 * per place. A place's id() is the key that ties the list, `chosen`, reports_ and fetching_
 * together. refreshIfNeeded() drives the cycle: it recomputes forecasts from decoded steps and
 * posts refresh() for places whose report has expired; the reply handler then stores the new
 * report with its next expiry. Changes to the list are followed by save(), except in load() and
 * showDemo(). Asynchronous callbacks hold a weak pointer to alive_ and do nothing once the object
 * is gone.
 */
#include "addons/weather.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/product.h"
#include "platform/geocoder.h"
#include "platform/http_client.h"
#include "platform/time_zone.h"

namespace pelko {

namespace {

constexpr const char* placesKey = "weatherPlaces";
constexpr const char* legacyPlaceKey = "weatherPlace";

}  // namespace

std::string Weather::numberText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // The fixed form of a very large number does not fit in 64 characters, and to_chars then
    // reports an error.
    if (ec != std::errc()) return "nan";
    std::string text(buffer, end);
    // 10 is written as "10" and becomes "10.0", while "-3.25" already has its point. Infinity and
    // NaN have no point either, hence the finite test.
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

namespace {

// All four fields must be there with the right type; there are no defaults for a partly filled
// place.
std::optional<Weather::Place> placeFrom(const nlohmann::json& item) {
    if (!item.is_object()) return std::nullopt;
    auto name = item.find("name"), latitude = item.find("latitude"), longitude = item.find("longitude"),
         zone = item.find("timeZone");
    if (name == item.end() || latitude == item.end() || longitude == item.end() || zone == item.end())
        return std::nullopt;
    if (!name->is_string() || !latitude->is_number() || !longitude->is_number() || !zone->is_string())
        return std::nullopt;
    // A number too large for a double reads as no place, as it would make the list unsavable.
    double lat = latitude->get<double>(), lon = longitude->get<double>();
    if (!std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
    return Weather::Place{name->get<std::string>(), lat, lon, zone->get<std::string>()};
}

std::optional<nlohmann::json> storedJSON(const platform::Defaults& defaults, const char* key) {
    auto value = defaults.object(key);
    if (!value) return std::nullopt;
    const auto* bytes = value->get<platform::Bytes>();
    if (!bytes) return std::nullopt;
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and reads as nothing stored.
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

// White space and line breaks as Unicode counts them, at either end of UTF-8 text.
std::string trimmedText(const std::string& text) {
    // Decodes the code point at `at`, sets `length` to its bytes and tells whether it is white
    // space. E2 80 83, for example, gives U+2003 with length 3. Four-byte sequences can be refused
    // outright, as no code point in the list below needs more than three bytes.
    auto spaceAt = [&](size_t at, size_t& length) -> bool {
        unsigned char c = static_cast<unsigned char>(text[at]);
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c, length = 1;
        } else if ((c & 0xE0) == 0xC0 && at + 1 < text.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu), length = 2;
        } else if ((c & 0xF0) == 0xE0 && at + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[at + 2]) & 0x3Fu),
            length = 3;
        } else {
            return false;
        }
        return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
               (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
               cp == 0x3000;
    };
    size_t first = 0, length = 0;
    while (first < text.size() && spaceAt(first, length)) first += length;
    size_t last = text.size();
    while (last > first) {
        // Step back to the start of the last code point.
        size_t start = last - 1;
        while (start > first && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // The length test stops a cut-off sequence from being completed with bytes already
        // trimmed. In C2 20 at the end of a text, the space goes first; C2 would then pair with
        // that 20, read as U+00A0 and claim a byte beyond `last`.
        if (!spaceAt(start, length) || start + length != last) break;
        last = start;
    }
    return text.substr(first, last - first);
}

// 59.9127 becomes 59.91. Search results that round to the same pair get the same id and so count
// as one place.
double rounded2(double degrees) {
    return std::round(degrees * 100) / 100;
}

// A host as an address may hold it: letters, digits, dots, hyphens, a port, an IPv6 literal.
bool validHost(std::string_view host) {
    if (host.empty()) return false;
    // A slash, question mark, at sign or space fails here, as it would change how the address
    // built in refresh() is read.
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

}  // namespace

// The name and time zone are left out, so two places with equal coordinates share one report under
// either name.
std::string Weather::Place::id() const {
    return numberText(latitude) + "," + numberText(longitude);
}

Weather::Weather(platform::RunLoop& loop, platform::Defaults& defaults) : loop_(loop), defaults_(defaults) {
    load();
}

Weather::~Weather() {
    *alive_ = false;
}

void Weather::load() {
    if (auto json = storedJSON(defaults_, placesKey); json && json->is_array()) {
        std::vector<Place> list;
        bool ok = true;
        // The list is taken whole or not at all: one bad item drops it and the older single-place
        // key is tried. An empty array is a good list and returns early, so removing every place
        // does not bring the older one back.
        for (const auto& item : *json) {
            auto p = placeFrom(item);
            if (!p) {
                ok = false;
                break;
            }
            list.push_back(std::move(*p));
        }
        if (ok) {
            places = std::move(list);
            return;
        }
    }
    if (auto json = storedJSON(defaults_, legacyPlaceKey))
        if (auto p = placeFrom(*json)) places = std::vector<Place>{*p};
}

void Weather::save() {
    auto list = nlohmann::json::array();
    for (const auto& p : places.get()) {
        // JSON has no NaN or infinity; the library would write null, which placeFrom() rejects,
        // and the whole list would fail to load.
        if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) {
            defaults_.remove(placesKey);
            return;
        }
        list.push_back(
            {{"name", p.name}, {"latitude", p.latitude}, {"longitude", p.longitude}, {"timeZone", p.timeZone}});
    }
    // With the replace handler, a name holding bytes that are not UTF-8 is stored with replacement
    // characters; the default handler would throw.
    std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    defaults_.set(placesKey, platform::Bytes(text.begin(), text.end()));
}

std::optional<Weather::Place> Weather::place() const {
    const auto& list = places.get();
    if (chosen.get())
        for (const auto& p : list)
            if (p.id() == *chosen.get()) return p;
    // Also reached when `chosen` names a place that is no longer listed; the first place then
    // stands in.
    if (list.empty()) return std::nullopt;
    return list.front();
}

std::optional<Weather::Forecast> Weather::forecast() const {
    auto p = place();
    if (!p) return std::nullopt;
    return forecast(*p);
}

std::optional<Weather::Forecast> Weather::forecast(const Place& place) const {
    auto it = reports_->find(place.id());
    if (it == reports_->end()) return std::nullopt;
    // Empty as well when a report exists but no fetch has succeeded yet, since failed fetches also
    // store a report for its expiry.
    return it->second.forecast;
}

std::optional<Weather::Hour> Weather::rain() const {
    if (places->empty()) return std::nullopt;
    auto f = forecast(places->front());
    if (!f) return std::nullopt;
    return rain(*f, loop_.now());
}

std::optional<Date> Weather::nextFetch(const Place& place) const {
    auto it = reports_->find(place.id());
    if (it == reports_->end()) return std::nullopt;
    return it->second.expires;
}

std::string Weather::notFoundText(std::string_view typed) {
    return "Couldn't find \u201c" + std::string(typed) + "\u201d. Check the spelling and your connection.";
}

const std::string& Weather::noForecastText() {
    static const std::string text = "Couldn't get the forecast. Pelko will try again shortly.";
    return text;
}

std::string Weather::userAgent() {
    std::string host = "unknown";
    if (auto site = Product::string("PelkoSiteURL"); site && parsesAsURL(*site)) {
        std::string_view s = *site;
        if (auto scheme = s.find("://"); scheme != std::string_view::npos) {
            s.remove_prefix(scheme + 3);
            // The path is cut before the user part is looked for, because an at sign may also
            // occur in a path. A bracketed IPv6 literal is kept up to its bracket, as cutting at
            // the first colon would split it. Without a closing bracket, npos + 1 wraps to 0, the
            // text is empty and "unknown" stays.
            s = s.substr(0, s.find_first_of("/?#"));
            if (auto at = s.rfind('@'); at != std::string_view::npos) s.remove_prefix(at + 1);
            if (s.starts_with("["))
                s = s.substr(0, s.find(']') + 1);
            else
                s = s.substr(0, s.find(':'));
            if (!s.empty()) host = std::string(s);
        }
    }
    return host + "/" + Product::string("CFBundleShortVersionString").value_or("\u2013");
}

void Weather::add(const std::string& typed) {
    std::string text = trimmedText(typed);
    if (text.empty() || places->size() >= maxPlaces) return;
    isLoading = true;
    if (failure.get()) failure = std::nullopt;
    std::weak_ptr<bool> alive = alive_;
    platform::Geocoder::shared().geocode(text, [this, alive, text](platform::GeocodeResult result) {
        if (alive.expired()) return;
        isLoading = false;
        if (result.error || result.placemarks.empty() || !result.placemarks.front().location) {
            failure = notFoundText(text);
            return;
        }
        const auto& mark = result.placemarks.front();
        Place found;
        // The typed text is the last resort for the name, after the locality and the placemark's
        // own name.
        found.name = mark.locality.value_or(mark.name.value_or(text));
        found.latitude = rounded2(mark.location->latitude);
        found.longitude = rounded2(mark.location->longitude);
        found.timeZone = mark.timeZone ? *mark.timeZone : platform::TimeZone::current().identifier();
        // The place must be in the list first, as refreshIfNeeded() only looks at listed places.
        add(found);
        refreshIfNeeded();
    });
}

void Weather::add(const Place& place) {
    std::string key = place.id();
    for (const auto& p : places.get())
        if (p.id() == key) return;
    places.modify([&](auto& list) { list.push_back(place); });
    save();
}

void Weather::remove(const Place& place) {
    // The key is taken before the list changes, since `place` may refer to an element of that very
    // list.
    std::string key = place.id();
    places.modify([&](auto& list) { std::erase_if(list, [&](const Place& p) { return p.id() == key; }); });
    if (reports_->contains(key)) reports_.modify([&](auto& reports) { reports.erase(key); });
    if (chosen.get() == key) chosen = std::nullopt;
    save();
}

void Weather::move(const Place& place, int offset) {
    const auto& list = places.get();
    auto it = std::find(list.begin(), list.end(), place);
    if (it == list.end()) return;
    long from = it - list.begin(), to = from + offset;
    if (to < 0 || to >= static_cast<long>(list.size())) return;
    // The two places trade positions and those between stay put: moving A by 2 in A, B, C gives C,
    // B, A. Clearing `chosen` afterwards makes place() return the new first place.
    places.modify([&](auto& l) { std::swap(l[size_t(from)], l[size_t(to)]); });
    chosen = std::nullopt;
    save();
}

void Weather::refreshIfNeeded() {
    Date now = loop_.now();
    // Changed forecasts are collected and written in one modify after the loop, so reports_ is not
    // altered while `it` points into it, and is left alone when nothing changed.
    std::vector<std::pair<std::string, Forecast>> moved;
    std::weak_ptr<bool> alive = alive_;
    for (const auto& place : places.get()) {
        std::string key = place.id();
        auto it = reports_->find(key);
        // The current conditions and the hours move along with the clock, without a fetch.
        if (it != reports_->end() && it->second.steps) {
            auto f = forecast(*it->second.steps, now);
            if (f && f != it->second.forecast) moved.emplace_back(key, std::move(*f));
        }
        if (fetching_.contains(key)) continue;
        // A place without a report counts as long expired and is due at once.
        Date expires = it == reports_->end() ? distantPast : it->second.expires;
        if (now > expires)
            loop_.post([this, alive, place] {
                if (!alive.expired()) refresh(place);
            });
    }
    if (!moved.empty())
        reports_.modify([&](auto& reports) {
            for (auto& [key, f] : moved) reports[key].forecast = std::move(f);
        });
}

void Weather::refresh(const Place& place) {
    std::string key = place.id();
    // Two calls of refreshIfNeeded() can each post a task for the same place; the one that runs
    // second stops here while the first fetch is under way.
    if (fetching_.contains(key)) return;
    if (!validHost(forecastHost)) return;
    platform::HttpRequest request;
    request.url = "https://" + forecastHost +
                  "/weatherapi/locationforecast/2.0/compact?lat=" + numberText(place.latitude) +
                  "&lon=" + numberText(place.longitude);
    request.timeout = requestTimeout;
    fetching_.insert(key);
    auto it = reports_->find(key);
    // Works on a copy of the old report, so after a 304 or a failure the last good forecast, steps
    // and Last-Modified value are kept.
    Report report = it == reports_->end() ? Report{} : it->second;
    request.headers.emplace_back("User-Agent", userAgent());
    if (report.lastModified) request.headers.emplace_back("If-Modified-Since", *report.lastModified);

    std::weak_ptr<bool> alive = alive_;
    platform::HttpClient::shared().send(
        std::move(request), [this, alive, key, report](platform::HttpResult result) mutable {
            if (alive.expired()) return;
            Date now = loop_.now();
            bool good = false;
            if (result.response) {
                const auto& reply = *result.response;
                auto expires = reply.header("Expires");
                Date stated = expires ? httpDate(*expires).value_or(distantPast) : distantPast;
                // No place is asked again before now + 600. A stated expiry of now + 300 is raised
                // to that, and a missing or unreadable one ends up there too.
                report.expires = std::max(stated, now + 600);
                if (reply.status == 200) {
                    auto body = std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size());
                    if (auto steps = decode(body))
                        if (auto f = forecast(*steps, now)) {
                            // The body is moved out only now because `body` is a view into it, and
                            // decoding had to finish first. Last-Modified is replaced together
                            // with the data, so the next conditional request speaks of the reply
                            // that is really held.
                            report.raw = std::make_shared<const platform::Bytes>(std::move(result.response->body));
                            report.steps = std::make_shared<const std::vector<Step>>(std::move(*steps));
                            report.forecast = std::move(f);
                            report.lastModified = result.response->header("Last-Modified");
                            good = true;
                        }
                } else if (reply.status == 304) {
                    good = true;
                }
            }
            if (good) {
                if (failure.get()) failure = std::nullopt;
            } else {
                // Without any response the old expiry has passed, so the next try is due after now
                // + 120. A response with an error status already has at least now + 600 from
                // above, and max keeps that.
                report.expires = std::max(report.expires, now + 120);
                if (!report.forecast) failure = noForecastText();
            }
            // A place removed during its fetch must not get its report back. The fetching mark
            // below is cleared either way, or the place could not be fetched again.
            bool listed = std::any_of(places->begin(), places->end(), [&](const Place& p) { return p.id() == key; });
            if (listed) reports_.modify([&](auto& reports) { reports[key] = std::move(report); });
            fetching_.erase(key);
        });
}

void Weather::showDemo(const std::vector<std::pair<Place, Forecast>>& pairs) {
    std::vector<Place> list;
    std::map<std::string, Report> reports;
    for (const auto& [p, f] : pairs) {
        list.push_back(p);
        Report r;
        r.forecast = f;
        // This expiry and the empty `steps` keep refreshIfNeeded() from fetching or recomputing
        // these reports.
        r.expires = distantFuture;
        reports[p.id()] = std::move(r);
    }
    places = std::move(list);
    chosen = std::nullopt;
    reports_ = std::move(reports);
}

}  // namespace pelko
