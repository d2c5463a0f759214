// The file tray's archive of 200 files of 1 MB each, against `zip -0` (which only stores) on the
// same files: random bytes, which deflate cannot shrink and so are stored (as photos and films
// are), and text-like bytes, which are compressed. Goal: within 1.5 × of zip -0 for the first.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "addons/file_tray.h"
#include "platform/process.h"

using namespace pelko;
namespace fs = std::filesystem;

namespace {

struct Files {
    fs::path folder;
    std::vector<fs::path> list;
    Files(bool random) {
        folder = fs::temp_directory_path() / ("pelko-zip-bench-" + std::string(random ? "random" : "text"));
        fs::remove_all(folder);
        fs::create_directories(folder / "in");
        std::mt19937 engine(7);
        std::string bytes(1 << 20, '\0');
        for (int i = 0; i < 200; ++i) {
            if (random) {
                for (auto& b : bytes) b = char(engine());
            } else {
                // Words drawn at random from a small vocabulary: as compressible as prose.
                static const char* words[] = {"the ",    "notch ", "file ",    "tray ",   "holds ", "what ",
                                              "you ",    "drop ",  "onto ",    "it, ",    "and ",   "zips ",
                                              "them.\n", "Pelko ", "keeps ",   "a ",      "list ",  "of ",
                                              "paths ",  "only; ", "nothing ", "moves.\n"};
                bytes.clear();
                while (bytes.size() < (1u << 20)) bytes += words[engine() % 22];
                bytes.resize(1u << 20);
            }
            fs::path file = folder / "in" / ("file-" + std::to_string(i) + ".bin");
            std::ofstream(file, std::ios::binary) << bytes;
            list.push_back(file);
        }
    }
    ~Files() { fs::remove_all(folder); }
};

void BM_TrayArchive(benchmark::State& state) {
    Files files(state.range(0) == 0);
    for (auto _ : state) {
        auto archive = FileTray::makeArchive(files.list, files.folder / "out");
        if (!archive) state.SkipWithError("no archive");
        state.PauseTiming();
        fs::remove_all(files.folder / "out");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 200 * (1 << 20));
}
BENCHMARK(BM_TrayArchive)->Arg(0)->Arg(1)->ArgName("text")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZipStoring(benchmark::State& state) {
    if (!fs::exists("/usr/bin/zip")) {
        state.SkipWithError("zip is not installed");
        return;
    }
    Files files(true);
    std::vector<std::string> arguments{"-0", "-q", "-j", (files.folder / "plain.zip").string()};
    for (const auto& f : files.list) arguments.push_back(f.string());
    for (auto _ : state) {
        platform::Process::runToEnd("/usr/bin/zip", arguments);
        state.PauseTiming();
        fs::remove(files.folder / "plain.zip");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 200 * (1 << 20));
}
BENCHMARK(BM_ZipStoring)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
