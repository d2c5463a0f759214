/*
 * Keeps typed settings by key in memory, backed by one JSON file per suite. Construction loads the
 * file; reads look at the stored values and then at the registered fallbacks. A change updates
 * memory, marks the store dirty and posts one flush to the run loop, so a burst of changes costs
 * one write. The destructor and a hook at exit flush what is still waiting. A file that cannot be
 * read is moved aside rather than overwritten.
 */
#include "platform/defaults.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace fs = std::filesystem;
using nlohmann::json;

// --- file form ---
// JSON keeps booleans, integers, reals, strings, arrays and objects apart; data and dates are
// tagged objects ({"$data": base64}, {"$date": seconds}); a dictionary whose only key is a tag
// is wrapped as {"$dict": {...}} so that it reads back as a dictionary.

namespace {
bool isTagObject(const PropertyDictionary& d) {
    return d.size() == 1 && (d.count("$data") || d.count("$date") || d.count("$dict"));
}

json toJson(const PropertyValue& v) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> || std::is_same_v<T, std::string>) {
                return json(x);
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no infinities; they read back as none rather than corrupting the file.
                return std::isfinite(x) ? json(x) : json(nullptr);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return json{{"$data", base64Encode(std::string_view(reinterpret_cast<const char*>(x.data()), x.size()))}};
            } else if constexpr (std::is_same_v<T, DateValue>) {
                return json{{"$date", x.seconds}};
            } else if constexpr (std::is_same_v<T, PropertyArray>) {
                json a = json::array();
                for (auto& e : x) a.push_back(toJson(e));
                return a;
            } else {
                json o = json::object();
                for (auto& [k, e] : x) o[k] = toJson(e);
                // Without the wrapper a dictionary {"$date": 5} would read back as a date; it is
                // written as {"$dict": {"$date": 5}}.
                if (isTagObject(x)) return json{{"$dict", o}};
                return o;
            }
        },
        v.value);
}

std::optional<PropertyValue> fromJson(const json& j) {
    switch (j.type()) {
        case json::value_t::boolean: return PropertyValue(j.get<bool>());
        case json::value_t::number_integer: return PropertyValue(j.get<int64_t>());
        // The parser types non-negative integers as unsigned, so a stored 5 arrives here and only
        // negative numbers take the case above.
        case json::value_t::number_unsigned: return PropertyValue(static_cast<int64_t>(j.get<uint64_t>()));
        case json::value_t::number_float: return PropertyValue(j.get<double>());
        case json::value_t::string: return PropertyValue(j.get<std::string>());
        case json::value_t::array: {
            PropertyArray a;
            for (auto& e : j) {
                // Elements that cannot be read are dropped and the later ones move up: [1, null,
                // 2] reads as [1, 2].
                if (auto v = fromJson(e)) a.push_back(std::move(*v));
            }
            return PropertyValue(std::move(a));
        }
        case json::value_t::object: {
            if (j.size() == 1) {
                if (auto it = j.find("$data"); it != j.end() && it->is_string()) {
                    auto raw = base64Decode(it->get<std::string>());
                    if (!raw) return std::nullopt;
                    return PropertyValue(Bytes(raw->begin(), raw->end()));
                }
                if (auto it = j.find("$date"); it != j.end() && it->is_number()) return PropertyValue(DateValue{it->get<double>()});
            }
            // Only one wrapper is taken off, and its members are read as plain keys, so a key
            // spelled like a tag survives. A tag holding the wrong type of value also ends here,
            // as an ordinary dictionary.
            const json& members = (j.size() == 1 && j.contains("$dict") && j["$dict"].is_object()) ? j["$dict"] : j;
            PropertyDictionary d;
            for (auto it = members.begin(); it != members.end(); ++it) {
                if (auto v = fromJson(it.value())) d[it.key()] = std::move(*v);
            }
            return PropertyValue(std::move(d));
        }
        default: return std::nullopt;
    }
}

// Guards the set of stores below, not the values inside each store.
std::mutex registryMutex;
std::set<Defaults*>& registry() {
    static std::set<Defaults*> r;
    return r;
}

void flushAllAtExit() {
    std::lock_guard lock(registryMutex);
    for (auto* d : registry()) d->flush();
}

Defaults* standardOverride = nullptr;
}  // namespace

std::string encodePropertyDictionary(const PropertyDictionary& values) {
    json o = json::object();
    for (auto& [k, v] : values) o[k] = toJson(v);
    // A string that is not UTF-8 (a file name on Linux may be any bytes) is written repaired,
    // never thrown over.
    return o.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Text that is not a JSON object, an empty file included, gives none, while a single unreadable
// value only loses its own key. Tags are not looked for at the top level, which is why encoding
// does not wrap it either.
std::optional<PropertyDictionary> decodePropertyDictionary(const std::string& text) {
    auto j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    PropertyDictionary d;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (auto v = fromJson(it.value())) d[it.key()] = std::move(*v);
    }
    return d;
}

// --- Defaults ---

std::string Defaults::standardSuiteName() { return Bundle::identifier(); }

Defaults& Defaults::standard() {
    if (standardOverride) return *standardOverride;
    // Built on the first call that finds no override, so a test that sets its own store beforehand
    // does not load the real file.
    static Defaults* shared = new Defaults(standardSuiteName());  // lives to exit; flushed by the exit hook
    return *shared;
}

// Keeps only the pointer: the caller owns the store and must keep it alive until another, or null
// for the shared one, is set.
void Defaults::setStandard(Defaults* defaults) { standardOverride = defaults; }

Defaults::Defaults(std::string suite, std::optional<fs::path> folder, RunLoop* loop)
    : suite_(std::move(suite)), folder_(folder ? folder : std::optional<fs::path>(paths::preferences())), loop_(loop) {
    // Must be set before loading, which reads through it. The suite local.pelko.app gives
    // local.pelko.app.json.
    file_ = *folder_ / (suite_ + ".json");
    load();
    static bool hooked = [] {
        registry();  // built before the exit hook, so it outlives it
        return std::atexit(flushAllAtExit) == 0;
    }();
    (void)hooked;
    std::lock_guard lock(registryMutex);
    registry().insert(this);
}

std::unique_ptr<Defaults> Defaults::inMemory(std::string suite) {
    std::unique_ptr<Defaults> d(new Defaults());
    d->suite_ = std::move(suite);
    return d;
}

// Clears the flag that posted writes check, so one still waiting in the run loop does nothing, and
// makes the pending write here instead.
Defaults::~Defaults() {
    *alive_ = false;
    if (file_) {
        flush();
        std::lock_guard lock(registryMutex);
        registry().erase(this);
    }
}

void Defaults::load() {
    removeStaleTemporaries(*file_);
    std::error_code ec;
    // No file yet is the ordinary first run: the store starts empty and nothing is logged.
    if (!fs::exists(*file_, ec)) return;
    auto text = readFile(*file_);
    std::optional<PropertyDictionary> values;
    if (text) values = decodePropertyDictionary(*text);
    if (values) {
        stored_ = std::move(*values);
        return;
    }
    // Keep the bytes: move the file aside under a name that says when, and start empty.
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
    fs::path aside = file_->string() + ".corrupt-" + stamp;
    // Renaming onto an existing name would replace that file on Linux, so a second one set aside
    // within the same second gets -1, the next -2.
    for (int i = 1; fs::exists(aside, ec); ++i) aside = file_->string() + ".corrupt-" + stamp + "-" + std::to_string(i);
    fs::rename(*file_, aside, ec);
    if (ec) {
        // Could not move it: leave it where it is and never write over it in this run.
        platformNotice("defaults file " + file_->string() + " could not be read or moved aside (" + ec.message() +
                       "); its settings are ignored and it is left untouched");
        // With no file name, scheduling and flushing both stop before the disk, so changes last
        // only as long as this object.
        file_.reset();
        return;
    }
    // The original name stays in use, so the next change writes a fresh file there.
    setAside_ = aside;
    platformNotice("defaults file " + file_->string() + " could not be read; kept as " + aside.string() +
                   " and starting with defaults");
}

// A stored value hides the registered one: registered 5 and stored 7 read as 7, and as 5 again
// once the key is removed.
std::optional<PropertyValue> Defaults::object(const std::string& key) const {
    if (auto it = stored_.find(key); it != stored_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

bool Defaults::hasStoredValue(const std::string& key) const { return stored_.count(key) > 0; }

// A missing key and a value that does not convert both read as false; the integer and real reads
// give 0 in the same way.
bool Defaults::boolForKey(const std::string& key) const {
    auto v = object(key);
    return v ? v->asBool().value_or(false) : false;
}

int64_t Defaults::integerForKey(const std::string& key) const {
    auto v = object(key);
    return v ? v->asInteger().value_or(0) : 0;
}

double Defaults::doubleForKey(const std::string& key) const {
    auto v = object(key);
    return v ? v->asDouble().value_or(0.0) : 0.0;
}

std::optional<std::string> Defaults::stringForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto s = v->asString()) return s;
    // Numbers read as their text, as the platform's string read does.
    if (auto i = v->get<int64_t>()) return std::to_string(*i);
    // JSON's number text is the short form that reads back exactly: 0.1 gives "0.1", where
    // std::to_string would give "0.100000".
    if (auto d = v->get<double>()) return json(*d).dump();
    return std::nullopt;
}

std::optional<std::vector<std::string>> Defaults::stringArrayForKey(const std::string& key) const {
    auto v = object(key);
    return v ? v->asStringArray() : std::nullopt;
}

std::optional<PropertyDictionary> Defaults::dictionaryForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto d = v->get<PropertyDictionary>()) return *d;
    return std::nullopt;
}

void Defaults::set(const std::string& key, PropertyValue value) {
    stored_[key] = std::move(value);
    scheduleWrite();
}

void Defaults::remove(const std::string& key) {
    stored_.erase(key);
    scheduleWrite();
}

// Fallbacks stay in memory and out of the file, since flushing encodes only the stored values.
// Registering a key again replaces its earlier fallback.
void Defaults::registerDefaults(const PropertyDictionary& values) {
    for (auto& [k, v] : values) registered_[k] = v;
}

std::optional<PropertyDictionary> Defaults::persistentDomain(const std::string& suite) const {
    // The store's own suite is answered from memory, so changes not yet flushed are included;
    // another suite is read from its file on each call.
    if (suite == suite_) return stored_;
    fs::path folder = folder_ ? *folder_ : paths::preferences();
    auto text = readFile(folder / (suite + ".json"));
    if (!text) return std::nullopt;
    return decodePropertyDictionary(*text);
}

void Defaults::scheduleWrite() {
    // Told of every change, even in a store without a file; three changes in one turn call this
    // three times but post one write.
    if (onWrite) onWrite();
    if (!file_) return;
    dirty_ = true;
    if (writeQueued_) return;
    writeQueued_ = true;
    // The task can outlive the store, so it holds a weak pointer and checks it before touching any
    // member.
    std::weak_ptr<bool> alive = alive_;
    (loop_ ? *loop_ : RunLoop::main()).post([this, alive] {
        if (auto a = alive.lock(); a && *a) {
            // Cleared before the flush, so that a change made from its callback can queue another
            // write.
            writeQueued_ = false;
            flush();
        }
    });
}

bool Defaults::flush() {
    if (!file_ || !dirty_) return true;
    std::error_code error;
    // On failure the store stays dirty but no retry is posted; the next change, the destructor or
    // the exit hook tries again.
    if (!writeFileAtomically(*file_, encodePropertyDictionary(stored_), &error)) {
        platformNotice("could not write defaults file " + file_->string() + " (" + error.message() +
                       "); it keeps its earlier contents, and the change is written again with the next one");
        return false;
    }
    // Cleared before the callback, so a change made inside it marks the store dirty again and is
    // not lost.
    dirty_ = false;
    if (onFileWritten) onFileWritten();
    return true;
}

}  // namespace pelko::platform
