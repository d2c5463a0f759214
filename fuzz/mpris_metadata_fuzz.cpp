// The MPRIS properties of a player as the stream reads them: variants of every D-Bus type where
// MPRIS names one, nested, empty or missing. Whatever a player sends gives a report that the
// application reads back, and its cover address a path or none.
#include <sdbus-c++/sdbus-c++.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "media/system_now_playing.h"
#include "media_stream/artwork_loader.h"
#include "media_stream/media_stream.h"
#include "media_stream/mpris_source.h"

using namespace pelko;
using Properties = std::map<std::string, sdbus::Variant>;

namespace {

// Player properties and the track keys found inside Metadata share one list, so a key can also
// turn up at the wrong level of the dictionary.
const char* const knownKeys[] = {"PlaybackStatus", "Metadata",    "Position",     "Rate",         "xesam:title",
                                 "xesam:artist",   "xesam:album", "mpris:length", "mpris:artUrl", "mpris:trackid"};

std::string key(fuzz::FuzzInput& in) {
    // 200 of the 256 byte values pick a listed key, 20 for each of the ten: byte 57 gives 57 % 10
    // = 7, "mpris:length". Bytes from 200 up give free text instead.
    uint8_t pick = in.byte();
    if (pick < 200) return knownKeys[pick % std::size(knownKeys)];
    return in.text(24);
}

// Declared ahead because variant and dictionary call each other.
Properties dictionary(fuzz::FuzzInput& in, int depth);

sdbus::Variant variant(fuzz::FuzzInput& in, int depth) {
    // Cases 13 to 15 recurse with depth - 1. At depth 0 the range stops at 12, where no case holds
    // further variants, so the recursion ends whatever the input says.
    switch (in.number(0, depth > 0 ? 16 : 12)) {
        case 0:
            return sdbus::Variant(in.flag());
        case 1:
            return sdbus::Variant(in.raw<uint8_t>());
        case 2:
            return sdbus::Variant(in.raw<int16_t>());
        case 3:
            return sdbus::Variant(in.raw<uint16_t>());
        case 4:
            return sdbus::Variant(in.raw<int32_t>());
        case 5:
            return sdbus::Variant(in.raw<uint32_t>());
        case 6:
            return sdbus::Variant(in.raw<int64_t>());
        case 7:
            return sdbus::Variant(in.raw<uint64_t>());
        case 8:
            // Raw bits, so NaN and the infinities occur; the finiteness check at the end of the
            // run depends on such values getting in.
            return sdbus::Variant(in.raw<double>());
        case 9:
            return sdbus::Variant(in.text());
        case 10:
            // Text that is no valid object path makes sdbus throw here. The nearest enclosing
            // dictionary catches it and loses only that one entry.
            return sdbus::Variant(sdbus::ObjectPath(in.text()));
        case 11: {
            std::vector<std::string> items(in.number(0, 4));
            for (auto& item : items) item = in.text(16);
            return sdbus::Variant(items);
        }
        case 12:
            return sdbus::Variant(sdbus::Signature(in.text(8)));
        case 13:
            return sdbus::Variant(dictionary(in, depth - 1));
        case 14:
            return sdbus::Variant(variant(in, depth - 1));
        case 15: {
            std::vector<sdbus::Variant> items(in.number(0, 3));
            for (auto& item : items) item = variant(in, depth - 1);
            return sdbus::Variant(items);
        }
        default: {
            std::vector<int32_t> items(in.number(0, 4));
            for (auto& item : items) item = in.raw<int32_t>();
            return sdbus::Variant(items);
        }
    }
}

Properties dictionary(fuzz::FuzzInput& in, int depth) {
    Properties d;
    // Up to eight entries, fewer once the input runs out. A repeated key overwrites the earlier
    // value, so the map can be smaller than the count.
    for (uint32_t n = in.number(0, 8); n > 0 && !in.empty(); --n) {
        try {
            // The right side of the assignment is evaluated first: the value's bytes precede the
            // key's in the input, and a value that throws leaves no empty entry behind.
            d[key(in)] = variant(in, depth);
        } catch (const sdbus::Error&) {
            // not a value D-Bus can carry (text that is not UTF-8, a malformed path): no player sends it
        }
    }
    return d;
}

// Answers each question at once from the stored reading. The process number is a fixed marker to
// look for in the decoded report, and playing is true whatever the reading said.
struct InfoSource final : NowPlayingSource {
    explicit InfoSource(Info i) : info(std::move(i)) {}
    void getInfo(std::function<void(std::optional<Info>)> completion) override { completion(info); }
    void getPID(std::function<void(int32_t)> completion) override { completion(4242); }
    void getPlaying(std::function<void(bool)> completion) override { completion(true); }
    void sendCommand(MediaCommand) override {}
    void setElapsed(double) override {}
    void registerForNotifications(std::function<void()>) override {}
    Info info;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    bool wasPlaying = in.flag();
    Properties properties = dictionary(in, 3);

    // The last argument is a constant rather than the clock, so replaying an input repeats the
    // same reading.
    auto reading = MprisSource::read(properties, wasPlaying, 1'767'225'600);
    (void)ArtworkLoader::localPath(reading.artUrl);
    // Only the presence of Position matters here; both numbers passed on come fresh from the
    // input, not from the property.
    if (auto position = properties.find("Position"); position != properties.end())
        (void)MprisSource::seekOffset(in.raw<int64_t>(), in.raw<double>());

    // The report for it, read back by the application.
    InfoSource source(reading.info);
    // Declared before the stream because its callback appends here by reference. Each line is
    // copied, as the view need not outlive the call.
    std::vector<std::string> lines;
    MediaStream stream(source, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    // The loop below sees only lines that were written before this returns; with none, it checks
    // nothing.
    stream.emit();
    for (auto& line : lines) {
        if (line.empty() || line.back() != '\n') std::abort();
        // The decoder gets the line without its newline, which the check above has just proved to
        // be there.
        auto update = SystemNowPlaying::decode(std::string_view(line).substr(0, line.size() - 1));
        if (!update || update->pid != 4242) std::abort();
        if (!std::isfinite(update->duration) || !std::isfinite(update->elapsed)) std::abort();
    }
    return 0;
}
