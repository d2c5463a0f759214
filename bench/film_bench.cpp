// The film mode: "pelko-20s" recorded and written in full (goal: at most 10 s, twice as fast
// as the film plays), with the process's peak memory after it and after "pelko-60s" (goal:
// the same, as the recorder keeps one capture and one frame however long the film).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "render/film_recorder.h"
#include "render/films.h"
#include "render/private_world.h"

using namespace pelko;

namespace {

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

void recordFilm(benchmark::State& state, const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() / "pelko-bench-films";
    std::filesystem::create_directories(folder);
    std::vector<Scene> scenes;
    for (const Film& film : films())
        if (film.name == name) scenes = film.scenes;
    for (auto _ : state) {
        PrivateWorld world(1'792'512'720);
        record(name, scenes, folder);
    }
    state.counters["peak_MB"] = peakMegabytes();
    std::filesystem::remove_all(folder);
}

void BM_Pelko20s(benchmark::State& state) {
    recordFilm(state, "pelko-20s");
}
BENCHMARK(BM_Pelko20s)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Pelko60s(benchmark::State& state) {
    recordFilm(state, "pelko-60s");
}
BENCHMARK(BM_Pelko60s)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
