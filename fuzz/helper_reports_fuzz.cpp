// The application's reading of the helper's report lines: its shortcut past the JSON reader for
// the artwork must read every line as the JSON reader does, and the client must turn exactly
// the lines that are objects into updates, however the pipe cuts them.
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "media/system_now_playing.h"

using namespace pelko;

namespace {

struct Helper final : SystemNowPlaying::Helper {
    bool write(std::string_view) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    auto chunks = input.chunks(4096);
    std::string text;
    for (auto chunk : chunks) text += chunk;

    // Each line alone.
    size_t objects = 0;
    for (size_t start = 0, feed; (feed = text.find('\n', start)) != std::string_view::npos; start = feed + 1) {
        std::string_view line = std::string_view(text).substr(start, feed - start);
        auto decoded = SystemNowPlaying::decode(line);
        // The JSON reader takes a NUL byte for the end of its text, which no JSON text holds.
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        bool object = parsed.is_object() && line.find('\0') == std::string_view::npos;
        if (decoded.has_value() != object) std::abort();
        if (decoded && *decoded != SystemNowPlaying::update(parsed)) std::abort();
        objects += decoded.has_value();
    }

    // The same lines through the client, in the pipe's chunks.
    platform::ManualRunLoop loop;
    SystemNowPlaying::HelperEvents events;
    SystemNowPlaying client(
        loop,
        [&](const std::string&, const std::vector<std::string>&, SystemNowPlaying::HelperEvents given) {
            events = std::move(given);
            return std::make_unique<Helper>();
        },
        std::filesystem::path("/nonexistent/libPelkoMedia.so"));
    size_t updates = 0;
    client.onUpdate = [&](const SystemNowPlaying::Update&) { ++updates; };
    client.start();
    for (auto chunk : chunks) events.onOutput(chunk);
    if (updates != objects) std::abort();
    if (objects > 0 && client.failures() != 0) std::abort();
    return 0;
}
