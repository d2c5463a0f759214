/*
 * Warms displays by scaling their gamma ramps, and puts the first ramps back afterwards. scale()
 * reads each active display, decides whether its ramps are our own or a new base, saves the first
 * ones to disk and then writes the scaled tables. restore() undoes this within the run, and
 * recover() does so from the file after a run that ended warmed. recover() has to come before the
 * first scale(), which would otherwise take left-over warmed ramps for originals and overwrite the
 * file.
 */
#include "monitors/screen_tables.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/paths.h"

namespace pelko {

std::vector<uint32_t> ScreenTables::active() {
    return platform::GammaRamps::shared().active();
}

std::optional<ScreenTables::Table> ScreenTables::read(uint32_t id) {
    return platform::GammaRamps::shared().read(id);
}

ScreenTables::Table ScreenTables::scaled(const Table& t, ChannelFactors f) {
    Table out = t;
    for (auto& v : out.red) v *= f.red;
    for (auto& v : out.green) v *= f.green;
    for (auto& v : out.blue) v *= f.blue;
    return out;
}

// Compares three points instead of whole tables, with a tolerance for ramps that come back
// slightly rounded. Empty tables never match.
bool ScreenTables::matches(const Table& a, const Table& b) {
    const size_t n = a.size();
    if (n == 0 || n != b.size() || a.green.size() != n || a.blue.size() != n || b.green.size() != n ||
        b.blue.size() != n)
        return false;
    for (double f : {0.25, 0.5, 1.0}) {
        // For 256 entries the points are 63, 127 and 255.
        size_t i = size_t(double(n - 1) * f);
        // Written as a negated "less than" so that NaN counts as a difference.
        if (!(std::fabs(a.red[i] - b.red[i]) < 0.02f && std::fabs(a.green[i] - b.green[i]) < 0.02f &&
              std::fabs(a.blue[i] - b.blue[i]) < 0.02f))
            return false;
    }
    return true;
}

void ScreenTables::scale(ChannelFactors factors) {
    auto& ramps = platform::GammaRamps::shared();
    const auto ids = ramps.active();
    bool newFirst = false;
    for (uint32_t id : ids) {
        auto cur = ramps.read(id);
        // A display that cannot be read now keeps the base it had, if there is one, and is still
        // written below.
        if (!cur) continue;
        auto g = given.find(id);
        auto w = written_.find(id);
        if (g != given.end() && matches(*cur, g->second)) {
            // still what was last written: the base stays
        } else if (w != written_.end() && matches(*cur, w->second) && first_.contains(id)) {
            own[id] = first_[id];  // our own ramps, seen again after forget(): never a base
        } else {
            own[id] = *cur;  // changed by someone else, or seen for the first time
            // emplace leaves an existing entry alone, so ramps changed by another program become
            // the new base while restore() still returns to the first ones.
            if (first_.emplace(id, *cur).second) newFirst = true;
        }
    }
    // The first ramps are on disk before any display shows ours, so a kill between the two
    // never leaves a warmed display without its record.
    if (!own.empty() && (newFirst || !kept_)) kept_ = keep();
    for (uint32_t id : ids) {
        auto base = own.find(id);
        if (base == own.end()) continue;
        Table s = scaled(base->second, factors);
        // After a failed write, given and written_ keep describing the last table the display
        // took.
        if (!ramps.write(id, s)) continue;
        given[id] = s;
        written_[id] = s;
    }
}

void ScreenTables::restore() {
    auto& ramps = platform::GammaRamps::shared();
    bool back = true;
    // The write stands before the && so that one failed display does not stop the others from
    // being written.
    for (auto& [id, table] : first_) back = ramps.write(id, table) && back;
    own.clear();
    given.clear();
    first_.clear();
    written_.clear();
    kept_ = false;
    // A display that did not take its ramps back (its server gone) is put right by the next start.
    if (!back) return;
    std::error_code ec;
    std::filesystem::remove(recoveryFile(), ec);
}

// first_ and written_ stay, which lets the next scale() recognise our own ramps and go back to the
// first ones.
void ScreenTables::forget() {
    own.clear();
    given.clear();
}

std::filesystem::path ScreenTables::recoveryFile() {
    return platform::paths::stateHome() / "pelko" / "warm-ramps.json";
}

bool ScreenTables::keep() {
    nlohmann::json crtcs = nlohmann::json::object();
    auto channel = [](const std::vector<float>& v) {
        std::vector<int> out;
        // Stored as 16-bit whole numbers: 0.5 becomes 32768, and parseRecovery() divides by 65535
        // again.
        for (float f : v) out.push_back(int(std::lround(std::clamp(double(f), 0.0, 1.0) * 65535)));
        return out;
    };
    for (auto& [id, t] : first_)
        crtcs[std::to_string(id)] = {{"red", channel(t.red)}, {"green", channel(t.green)}, {"blue", channel(t.blue)}};
    std::error_code ec;
    std::filesystem::create_directories(recoveryFile().parent_path(), ec);
    return platform::writeFileAtomically(recoveryFile(), nlohmann::json{{"crtcs", crtcs}}.dump());
}

std::optional<std::map<uint32_t, ScreenTables::Table>> ScreenTables::parseRecovery(std::string_view text) {
    // With exceptions off, broken text gives a discarded value, which fails the object check
    // below.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("crtcs") || !json["crtcs"].is_object()) return std::nullopt;
    std::map<uint32_t, Table> out;
    for (auto& [key, value] : json["crtcs"].items()) {
        uint32_t id = 0;
        try {
            size_t used = 0;
            unsigned long n = std::stoul(key, &used);
            // stoul stops at the first character that is no digit, so "12x" uses 2 of 3 characters
            // and is skipped.
            if (used != key.size() || n > UINT32_MAX) continue;
            id = uint32_t(n);
        } catch (const std::exception&) {
            continue;
        }
        if (!value.is_object()) continue;
        Table t;
        bool ok = true;
        for (auto [name, channel] : {std::pair{"red", &t.red}, {"green", &t.green}, {"blue", &t.blue}}) {
            auto it = value.find(name);
            if (it == value.end() || !it->is_array()) {
                ok = false;
                break;
            }
            for (auto& v : *it) {
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 65535) {
                    ok = false;
                    break;
                }
                channel->push_back(float(v.get<int64_t>() / 65535.0));
            }
        }
        // A bad entry costs just its own display; the others are still returned.
        if (ok && t.size() >= 2 && t.green.size() == t.size() && t.blue.size() == t.size()) out[id] = std::move(t);
    }
    return out;
}

void ScreenTables::recover() {
    auto text = platform::readFile(recoveryFile());
    if (!text) return;
    if (auto tables = parseRecovery(*text)) {
        auto& ramps = platform::GammaRamps::shared();
        for (auto& [id, t] : *tables) ramps.write(id, t);
    }
    // The file goes even when its text could not be parsed, so it is not tried again at each
    // start.
    std::error_code ec;
    std::filesystem::remove(recoveryFile(), ec);
}

}  // namespace pelko
