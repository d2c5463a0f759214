// The film mode: "pelko-20s" recorded and written in full (goal: at most 10 s, twice as fast
// as the film plays), with the process's peak memory after it and after "pelko-60s" (goal:
// the same, as the recorder keeps one capture and the writer a few pictures however long the
// film). The drawing alone is measured too, with a checksum of every picture it drew, which
// is the same on every run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/film_writer.h"
#include "render/film_recorder.h"
#include "render/films.h"
#include "render/private_world.h"

using namespace pelko;

namespace {

constexpr Date kStart = 1'792'512'720;

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

std::vector<Scene> scenesOf(const std::string& name) {
    for (const Film& film : films())
        if (film.name == name) return film.scenes;
    return {};
}

void recordFilm(benchmark::State& state, const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() / "pelko-bench-films";
    std::filesystem::create_directories(folder);
    const auto scenes = scenesOf(name);
    for (auto _ : state) {
        PrivateWorld world(kStart);
        record(name, scenes, folder);
    }
    state.counters["peak_MB"] = peakMegabytes();
    std::filesystem::remove_all(folder);
}

// A writer that only sums up the pictures it is given.
struct SummingWriters final : platform::FilmWriters {
    uint64_t sum = 0xcbf29ce484222325ull;
    struct Writer final : platform::FilmWriter {
        uint64_t& sum;
        explicit Writer(uint64_t& s) : sum(s) {}
        bool append(const uint8_t* bgra, int width, int height, int stride, int64_t) override {
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = bgra + size_t(y) * size_t(stride);
                for (int x = 0; x < width * 4; x += 8) {
                    uint64_t v;
                    std::memcpy(&v, row + x, 8);
                    sum = (sum ^ v) * 0x100000001b3ull;
                }
            }
            return true;
        }
        void finish(int64_t) override {}
        Status status() const override { return Status::completed; }
        std::string error() const override { return {}; }
    };
    std::unique_ptr<platform::FilmWriter> start(const std::filesystem::path&, const platform::FilmFormat&,
                                                std::string&) override {
        return std::make_unique<Writer>(sum);
    }
};

void BM_Pelko20s(benchmark::State& state) {
    recordFilm(state, "pelko-20s");
}
BENCHMARK(BM_Pelko20s)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Pelko60s(benchmark::State& state) {
    recordFilm(state, "pelko-60s");
}
BENCHMARK(BM_Pelko60s)->Unit(benchmark::kMillisecond)->Iterations(1);

// "pelko-20s" drawn but not encoded: the drawing's share of the film.
void BM_Pelko20sDrawing(benchmark::State& state) {
    SummingWriters writers;
    platform::FilmWriters::setShared(&writers);
    const auto scenes = scenesOf("pelko-20s");
    for (auto _ : state) {
        PrivateWorld world(kStart);
        record("pelko-20s", scenes, std::filesystem::temp_directory_path());
    }
    platform::FilmWriters::setShared(nullptr);
    char label[32];
    std::snprintf(label, sizeof label, "pixels %016llx", static_cast<unsigned long long>(writers.sum));
    state.SetLabel(label);
}
BENCHMARK(BM_Pelko20sDrawing)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
