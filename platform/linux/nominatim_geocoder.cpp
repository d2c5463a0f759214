/*
 * Turns addresses into placemarks by asking a Nominatim server over https. Searches queue in
 * waiting_, and pump() starts them in order, spaced by lastStart_ and the timer in turn_. start()
 * builds the request and turns the outcome into either an error text or the places from
 * parseReply(), adding time zones through the owner's function. The reply handler holds only a
 * weak reference to alive_, so after destruction it drops the answer without calling the
 * completion.
 */
#include "platform/linux/nominatim_geocoder.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace pelko::platform {

namespace {

// Keeps only the unreserved URL characters and writes each other byte as two hex digits, so UTF-8
// text is escaped byte by byte: "ø" (C3 B8) becomes "%C3%B8".
std::string percentEscaped(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Nominatim writes coordinates as strings ("59.9133301"); numbers are taken as well.
std::optional<double> degrees(const nlohmann::json& value, double limit) {
    double d = 0;
    if (value.is_number()) {
        d = value.get<double>();
    } else if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // The whole string has to be the number: "1.5x" stops before the "x" and is refused.
        if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // from_chars accepts "nan" and "inf", so finiteness is tested as well as the range.
    if (!std::isfinite(d) || std::fabs(d) > limit) return std::nullopt;
    return d;
}

// A missing key, a value of another type and an empty string all count as no text.
std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace

NominatimGeocoder::NominatimGeocoder(RunLoop& loop, HttpClient& http, Options options)
    : loop_(loop), http_(http), options_(std::move(options)) {}

NominatimGeocoder::~NominatimGeocoder() {
    *alive_ = false;
}

void NominatimGeocoder::geocode(const std::string& address, Completion done) {
    waiting_.push_back({address, std::move(done)});
    pump();
}

void NominatimGeocoder::pump() {
    // An active turn_ means that a pump is already scheduled, and it will take the search just
    // queued.
    if (waiting_.empty() || turn_.isActive()) return;
    if (lastStart_) {
        // If the last search started at uptime 10.0 and it is now 10.4, the next waits 0.6
        // seconds.
        double wait = *lastStart_ + minimumGap - loop_.uptime();
        if (wait > 0) {
            turn_ = loop_.schedule(wait, [this] { pump(); });
            return;
        }
    }
    Search next = std::move(waiting_.front());
    waiting_.pop_front();
    lastStart_ = loop_.uptime();
    start(std::move(next));
    // With lastStart_ just set, this call does not send at once but schedules the turn for the
    // next search, if one is waiting.
    pump();
}

void NominatimGeocoder::start(Search search) {
    HttpRequest request;
    // The address is escaped so that an "&" in it cannot begin another query parameter.
    request.url = "https://" + options_.host +
                  "/search?format=jsonv2&addressdetails=1&limit=1&q=" + percentEscaped(search.address);
    request.headers.emplace_back("User-Agent", options_.userAgent);
    if (!options_.acceptLanguage.empty()) request.headers.emplace_back("Accept-Language", options_.acceptLanguage);
    request.timeout = options_.timeout;
    request.maxBytes = 1024 * 1024;
    std::weak_ptr<bool> alive = alive_;
    http_.send(std::move(request), [this, alive, done = std::move(search.done)](HttpResult result) {
        if (alive.expired()) return;
        GeocodeResult answer;
        if (!result.response) {
            answer.error = result.error;
        } else if (result.response->status != 200) {
            answer.error = "The search service answered " + std::to_string(result.response->status);
        } else {
            const auto& body = result.response->body;
            auto places = parseReply(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
            if (!places) {
                answer.error = "The search service's reply could not be read";
            } else {
                // The zone function is asked only where a location was read, and gets "" for an
                // unknown country.
                for (auto& place : *places)
                    if (place.location && options_.timeZoneNear)
                        place.timeZone = options_.timeZoneNear(*place.location, place.countryCode.value_or(""));
                answer.placemarks = std::move(*places);
            }
        }
        done(std::move(answer));
    });
}

std::optional<std::vector<Placemark>> NominatimGeocoder::parseReply(std::string_view body) {
    // With exceptions turned off, broken JSON comes back as a discarded value, which is refused
    // together with anything but an array. An empty array is a readable reply with no places.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<Placemark> places;
    for (const auto& item : json) {
        // One element that is not an object refuses the whole reply, while a bad field inside an
        // object only leaves that field unset.
        if (!item.is_object()) return std::nullopt;
        Placemark place;
        place.name = text(item, "name");
        if (auto address = item.find("address"); address != item.end() && address->is_object()) {
            // The first key with text wins, so a city is preferred to a village when both are
            // given.
            for (const char* key : {"city", "town", "village", "municipality", "hamlet"})
                if ((place.locality = text(*address, key))) break;
            if (auto code = text(*address, "country_code"); code && code->size() == 2) {
                for (char& c : *code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                place.countryCode = code;
            }
        }
        auto lat = item.find("lat"), lon = item.find("lon");
        if (lat != item.end() && lon != item.end()) {
            // Both coordinates must hold, or the place gets no location.
            auto latitude = degrees(*lat, 90), longitude = degrees(*lon, 180);
            if (latitude && longitude) place.location = Coordinate{*latitude, *longitude};
        }
        places.push_back(std::move(place));
    }
    return places;
}

std::string NominatimGeocoder::acceptLanguageFor(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    auto underscore = locale.find('_');
    std::string language(locale.substr(0, underscore));
    // Only lowercase ASCII letters pass, which also keeps control characters out of the header
    // value.
    for (char c : language)
        if (!(c >= 'a' && c <= 'z')) return {};
    if (underscore == std::string_view::npos) return language;
    std::string region(locale.substr(underscore + 1));
    // An odd region is dropped and the language kept: "en_gb" gives "en".
    for (char c : region)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return language;
    return language + "-" + region + "," + language + ";q=0.9";
}

std::string NominatimGeocoder::userLocale() {
    // The first variable that is set and not empty decides, so LC_ALL overrides the others.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

}  // namespace pelko::platform
