/*
 * Turns a JSON script into a list of tracks once, then answers from that list in memory. load()
 * passes each track value through valueFrom(), and getInfo() hands out the track at the current
 * index before it returns. Commands and seeks edit the loaded script itself, so an elapsed time
 * set on one track is still there after moving away and back. They announce the change within the
 * same call.
 */
#include "media_stream/scripted_source.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace pelko {

using platform::PropertyValue;

namespace {

PropertyValue valueFrom(const nlohmann::json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_boolean()) return j.get<bool>();
    // Must come before is_number(), which is true for whole numbers too: 240 stays an integer and
    // 12.5 becomes a double.
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number()) return j.get<double>();
    if (j.is_array()) {
        platform::PropertyArray items;
        for (auto& item : j) items.push_back(valueFrom(item));
        return items;
    }
    // Only an object with this single key is a date; with a second key beside it, it stays an
    // ordinary dictionary.
    if (j.is_object() && j.size() == 1 && j.contains("date") && j["date"].is_number()) {
        return platform::DateValue{j["date"].get<double>()};
    }
    if (j.is_object() && j.size() == 1 && j.contains("bytes") && j["bytes"].is_string()) {
        auto bytes = platform::base64Decode(j["bytes"].get<std::string>()).value_or("");
        return platform::Bytes(bytes.begin(), bytes.end());
    }
    // A JSON null also ends here and becomes an empty dictionary.
    platform::PropertyDictionary dictionary;
    if (j.is_object()) {
        for (auto& [key, value] : j.items()) dictionary[key] = valueFrom(value);
    }
    return dictionary;
}

}  // namespace

std::optional<ScriptedSource::Script> ScriptedSource::load(const std::filesystem::path& file) {
    auto text = platform::readFile(file);
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which the object check
    // below turns into none.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    static const std::pair<const char*, const char*> keys[] = {
        {"title", info_key::title},         {"artist", info_key::artist},       {"album", info_key::album},
        {"duration", info_key::duration},   {"elapsed", info_key::elapsed},     {"rate", info_key::rate},
        {"timestamp", info_key::timestamp}, {"artwork", info_key::artworkData}, {"canRaise", info_key::canRaise},
    };
    Script script;
    script.pid = j.value("pid", 0);
    script.playing = j.value("playing", false);
    for (auto& track : j.value("tracks", nlohmann::json::array())) {
        if (!track.is_object()) {
            // An entry that is not an object keeps its place in the list, so next and previous
            // still count it.
            script.tracks.emplace_back();
            continue;
        }
        Info info;
        for (auto [name, key] : keys) {
            if (track.contains(name)) info[key] = valueFrom(track[name]);
        }
        script.tracks.emplace_back(std::move(info));
    }
    return script;
}

void ScriptedSource::getInfo(std::function<void(std::optional<Info>)> completion) {
    completion(track_ < script_.tracks.size() ? script_.tracks[track_] : std::nullopt);
}

void ScriptedSource::sendCommand(MediaCommand command) {
    // With no tracks, size() - 1 would wrap to a huge index; 0 keeps track_ at 0. With three
    // tracks last is 2, and next stays there.
    size_t last = script_.tracks.empty() ? 0 : script_.tracks.size() - 1;
    switch (command) {
        case MediaCommand::play: script_.playing = true; break;
        case MediaCommand::pause: script_.playing = false; break;
        case MediaCommand::toggle: script_.playing = !script_.playing; break;
        case MediaCommand::next: track_ = std::min(track_ + 1, last); break;
        case MediaCommand::previous: track_ = track_ > 0 ? track_ - 1 : 0; break;
    }
    changed();
}

void ScriptedSource::setElapsed(double seconds) {
    if (track_ < script_.tracks.size()) {
        auto& info = script_.tracks[track_];
        // A seek on a track without info gives it a dictionary holding just the elapsed time.
        if (!info) info.emplace();
        (*info)[info_key::elapsed] = seconds;
    }
    changed();
}

}  // namespace pelko
