// The film mode as a user starts it: `PELKO_FILM=<folder> pelko`, one film at a time through
// PELKO_FILM_ONLY (so the eight run side by side), each film read back with libavformat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/film_reader.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

struct FilmCase {
    const char* name;
    double length;  // seconds
};

void PrintTo(const FilmCase& film, std::ostream* out) {
    *out << film.name;
}

// How many of the pixels differ by more than a little between the two pictures: the
// encoder's noise stays well under it, a moved view or a new scene far over it.
double changedShare(const testing::FilmFrame& a, const testing::FilmFrame& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
    size_t changed = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 24) {
                ++changed;
                break;
            }
    return double(changed) / double(a.rgb.size() / 3);
}

class EveryFilm : public ::testing::TestWithParam<FilmCase> {};

TEST_P(EveryFilm, IsWrittenByTheProgramAsAnH264HighFilmOfFullSizeAndItsLengthThatMoves) {
    const FilmCase& film = GetParam();
    testing::TempDir dir;
    platform::SystemRunLoop loop;
    platform::Process::Options options;
    options.pipeInput = false;
    // Ours, without a scale of the caller's; an empty debug folder is none, so nothing but the
    // film lands in the folder it runs in.
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; ++e)
        if (const char* eq = std::strchr(*e, '=')) environment[std::string(*e, size_t(eq - *e))] = eq + 1;
    environment.erase("PELKO_FILM_SCALE");
    environment["PELKO_FILM_DEBUG"] = "";
    options.workingDirectory = dir.path();
    environment["PELKO_FILM"] = dir.path().string();
    environment["PELKO_FILM_ONLY"] = film.name;
    options.environment = environment;
    std::string error;
    auto pelko = platform::Process::start(loop, PELKO_PROGRAM, {}, options, &error);
    ASSERT_TRUE(pelko) << error;
    std::string output;
    std::optional<int> exit;
    pelko->onOutput = [&](std::string_view bytes) { output += bytes; };
    pelko->onExit = [&](int status) { exit = status; };
    ASSERT_TRUE(loop.runWhileWaiting([&] { return exit.has_value(); }, 280)) << "still recording";
    EXPECT_EQ(*exit, 0);

    // The summary line: the length in tenths, a frame for every 1/24 s begun, and "ok".
    const int frames = int(std::ceil(film.length * 24 - 1e-9));
    std::ostringstream summary;
    summary << film.name << ": " << std::fixed << std::setprecision(1) << film.length << "s, " << frames
            << R"( frames, draw \d+ ms/frame, ok\n)";
    EXPECT_TRUE(std::regex_match(output, std::regex(summary.str()))) << output;

    const fs::path file = dir / (std::string(film.name) + ".mp4");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{file.filename().string()});

    const std::vector<double> times{film.length * 0.25, film.length * 0.5, film.length * 0.75};
    auto read = testing::readFilm(file, times);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->codec, "h264");
    EXPECT_EQ(read->profile, "High");
    EXPECT_EQ(read->width, 1920);
    EXPECT_EQ(read->height, 1080);
    EXPECT_NEAR(read->frames, film.length * 24, 1);
    EXPECT_NEAR(read->duration, film.length, 0.01);
    EXPECT_TRUE(read->indexFirst);
    // Over time the pictures change: each quarter differs from the next in more than the
    // encoder's noise would ever make (a still film: none at all).
    ASSERT_EQ(read->grabbed.size(), times.size());
    for (size_t i = 0; i + 1 < times.size(); ++i)
        EXPECT_GT(changedShare(read->grabbed[i], read->grabbed[i + 1]), 0.005) << "at " << times[i] << " s";
}

INSTANTIATE_TEST_SUITE_P(Films, EveryFilm,
                         ::testing::Values(FilmCase{"pelko-20s", 20.0}, FilmCase{"pelko-60s", 60.0},
                                           FilmCase{"clip-clock", 8.6}, FilmCase{"clip-music", 9.6},
                                           FilmCase{"clip-mirror", 5.0}, FilmCase{"clip-meeting", 5.4},
                                           FilmCase{"clip-battery", 8.6}, FilmCase{"clip-spotlight", 6.4}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace pelko
