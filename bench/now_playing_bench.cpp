// A report carrying a 1 MB cover: the helper's side (hash, base64, encoding, write), the
// application's side (splitting the pipe's chunks into lines and decoding), and the model's
// (decoding the picture and taking its accent, up to the published artwork).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "media/now_playing.h"
#include "media/system_now_playing.h"
#include "media_stream/media_stream.h"
#include "media_stream/scripted_source.h"
#include "platform/files.h"
#include "platform/run_loop.h"
#include "platform/ui/bitmap.h"

using namespace pelko;

namespace {

// Shared by the made cover, the throughput figures, the decoded-size check and the least size of
// the JPEG: 1 << 20 is 1,048,576 bytes.
constexpr size_t coverSize = 1 << 20;

ScriptedSource::Script coverScript() {
    // The fixed seed gives the same bytes on every run, so timings stay comparable.
    std::mt19937 random(7);
    platform::Bytes cover(coverSize);
    for (auto& b : cover) b = static_cast<uint8_t>(random());
    NowPlayingSource::Info info{{info_key::title, "Song"}, {info_key::artist, "Artist"},
                                {info_key::duration, 215.0}, {info_key::elapsed, 12.5},
                                {info_key::artworkData, std::move(cover)}};
    return {.pid = 4242, .playing = true, .tracks = {info}};
}

std::string reportLine() {
    ScriptedSource source(coverScript());
    std::string line;
    MediaStream stream(source, [&](std::string_view l) {
        // Copied into the string, because the view belongs to the stream and the line is returned
        // after the stream is gone.
        line = l;
        return true;
    });
    stream.emit();
    return line;
}

void BM_ReportWithNewCover(benchmark::State& state) {
    ScriptedSource source(coverScript());
    int null = open("/dev/null", O_WRONLY);
    MediaStream stream(source, [null](std::string_view line) {
        // A short write counts as a failure too; the cast keeps the comparison signed, since write
        // returns -1 on error.
        return ::write(null, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    });
    for (auto _ : state) stream.refresh();  // forgets the cover, so every report sends it
    // Counts the cover's raw bytes, while the decoding benchmarks count the longer base64 line, so
    // the two rates differ in base.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coverSize));
    close(null);
}
BENCHMARK(BM_ReportWithNewCover)->Unit(benchmark::kMillisecond);

void BM_ReportWithUnchangedCover(benchmark::State& state) {
    ScriptedSource source(coverScript());
    MediaStream stream(source, [](std::string_view line) { return !line.empty(); });
    // The first report carries the cover outside the timing, so the timed ones find it already
    // sent.
    stream.emit();
    for (auto _ : state) stream.emit();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coverSize));
}
BENCHMARK(BM_ReportWithUnchangedCover)->Unit(benchmark::kMillisecond);

void BM_DecodeReportWithCover(benchmark::State& state) {
    std::string line = reportLine();
    // Decoding takes a line without its newline, which the client's splitter takes off in the
    // chunked benchmarks.
    line.pop_back();
    for (auto _ : state) benchmark::DoNotOptimize(SystemNowPlaying::decode(line));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_DecodeReportWithCover)->Unit(benchmark::kMillisecond);

// The whole client path: the line arrives in the pipe's 64 KB chunks.
struct SilentHelper final : SystemNowPlaying::Helper {
    // Accepts whatever the client sends and drops it, so no process runs and the benchmark itself
    // plays the output.
    bool write(std::string_view) override { return true; }
};

void BM_IngestReportWithCoverInChunks(benchmark::State& state) {
    std::string line = reportLine();
    platform::ManualRunLoop loop;
    SystemNowPlaying::HelperEvents events;
    SystemNowPlaying client(loop,
                            [&](const std::string&, const std::vector<std::string>&, SystemNowPlaying::HelperEvents e) {
                                // Keeps the client's callbacks, through which the loop below feeds
                                // the chunks; they are set only once the client has asked for its
                                // helper.
                                events = std::move(e);
                                return std::make_unique<SilentHelper>();
                            },
                            std::filesystem::path("/unused"));
    benchmark::IterationCount covers = 0;
    // Adds 1 for an update with a cover of the full size and 0 for others, so the total must equal
    // the iterations exactly.
    client.onUpdate = [&](const SystemNowPlaying::Update& u) { covers += u.artwork.bytes.size() == coverSize; };
    client.start();
    constexpr size_t chunk = 65536;
    for (auto _ : state) {
        // substr shortens the last piece. The cover's base64 is 1,398,104 characters, so a line
        // goes in as 22 chunks, the last one partly filled.
        for (size_t at = 0; at < line.size(); at += chunk) events.onOutput(std::string_view(line).substr(at, chunk));
    }
    if (covers != state.iterations()) state.SkipWithError("a report was not decoded");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_IngestReportWithCoverInChunks)->Unit(benchmark::kMillisecond);

// A photograph-like cover of about 1 MB as JPEG: smooth colour with grain, which compresses
// as real covers do.
std::string jpegCover() {
    std::mt19937 random(11);
    // The side grows by 100 until the file reaches coverSize; past 3000, at 3100, the result is
    // returned whatever its size, even empty when the file can't be read.
    for (int side = 1000;; side += 100) {
        pelko::ui::Bitmap b(side, side);
        auto* data = cairo_image_surface_get_data(b.surface());
        const int stride = cairo_image_surface_get_stride(b.surface());
        for (int y = 0; y < side; ++y) {
            // The stride is in bytes and may exceed side * 4, so the row is found before the cast
            // to pixels.
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < side; ++x) {
                // Shifts the base by -24 to 23 and clamps it: base 250 with a draw of 40 gives
                // 266, stored as 255, which can't spill into the next channel.
                auto grain = [&](int base) { return uint32_t(std::clamp(base + int(random() % 48) - 24, 0, 255)); };
                row[x] = 0xff000000 | grain(x * 255 / side) << 16 | grain(y * 255 / side) << 8 | grain(128);
            }
        }
        // Cairo has to be told of pixels written behind its back before the surface is used again.
        cairo_surface_mark_dirty(b.surface());
        auto file = std::filesystem::temp_directory_path() / "pelko-bench-cover.jpg";
        b.writeJPEG(file, 90);
        auto bytes = pelko::platform::readFile(file).value_or("");
        std::filesystem::remove(file);
        if (bytes.size() >= coverSize || side > 3000) return bytes;
    }
}

// From the helper's line to the model's published artwork, on the main thread.
void BM_ReportWithCoverToPublishedArtwork(benchmark::State& state) {
    const std::string cover = jpegCover();
    // Base64 has no character that JSON must escape, so the cover can be joined in as it is.
    const std::string line = R"({"pid":)" + std::to_string(getpid()) +
                             R"(,"playing":true,"title":"Song","artist":"Artist","duration":215,"artwork":")" +
                             platform::base64Encode(cover) + "\"}\n";
    platform::ManualRunLoop loop;
    SystemNowPlaying::HelperEvents events;
    auto client = std::make_unique<SystemNowPlaying>(
        loop,
        [&](const std::string&, const std::vector<std::string>&, SystemNowPlaying::HelperEvents e) {
            events = std::move(e);
            return std::make_unique<SilentHelper>();
        },
        std::filesystem::path("/unused"));
    NowPlaying np(loop, std::move(client));
    loop.runUntilIdle();  // the helper starts
    constexpr size_t chunk = 65536;
    for (auto _ : state) {
        for (size_t at = 0; at < line.size(); at += chunk) events.onOutput(std::string_view(line).substr(at, chunk));
        // Read without turning the loop, so the cover has to be published within the onOutput
        // calls.
        if (!np.hasCover.get()) state.SkipWithError("the cover was not published");
    }
    state.counters["cover_kB"] = double(cover.size()) / 1024;
    state.counters["pixels"] = np.artwork.get() ? double(np.artwork.get()->width) * np.artwork.get()->height : 0;
}
BENCHMARK(BM_ReportWithCoverToPublishedArtwork)->Unit(benchmark::kMillisecond);

}  // namespace
