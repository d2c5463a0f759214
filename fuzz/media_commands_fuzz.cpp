// The helper's command reader: the application's lines as the helper's 512-byte reads cut them,
// the command words and the seek numbers. A line cut across reads acts once, as when it came
// whole, unless a cut falls inside a character (that chunk is dropped whole, by design).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "media_stream/media_stream.h"

using namespace pelko;

namespace {

class RecordingSource final : public NowPlayingSource {
public:
    std::vector<std::string> acts;

    void getInfo(std::function<void(std::optional<Info>)> completion) override { completion(std::nullopt); }
    void getPID(std::function<void(int32_t)> completion) override { completion(7); }
    void getPlaying(std::function<void(bool)> completion) override { completion(false); }
    void sendCommand(MediaCommand command) override { acts.push_back("command " + std::to_string(int(command))); }
    void setElapsed(double seconds) override {
        if (std::isnan(seconds)) std::abort();  // a seek always moves somewhere
        acts.push_back("seek " + std::to_string(seconds));
    }
    void registerForNotifications(std::function<void()>) override {}
};

std::vector<std::string> run(const std::vector<std::string_view>& chunks) {
    RecordingSource source;
    MediaStream stream(source, [&](std::string_view line) {
        if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
        source.acts.push_back("report");
        return true;
    });
    for (auto chunk : chunks) stream.ingest(chunk);
    return source.acts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    auto chunks = input.chunks(512);
    std::string text;
    bool allValid = true;
    for (auto chunk : chunks) {
        text += chunk;
        allValid = allValid && isValidUtf8(chunk);
    }
    auto acts = run(chunks);
    if (allValid && run({text}) != acts) std::abort();
    return 0;
}
