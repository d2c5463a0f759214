/*
 * Checks the films at three depths: the scene table by itself, the titles as drawn, and finished
 * recordings decoded back into frames. The ClipMusic tests share one recording, made before the
 * first of them runs, and only read it. The other tests that record use a TempDir of their own and
 * steer recordFilms through environment variables. Decoded frames pass through halfSize to become
 * bitmaps that can be held against the reference pictures.
 */
#include "render/films.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "platform/testing/film_reader.h"
#include "platform/testing/test_env.h"
#include "platform/ui/testing/picture_test.h"
#include "render/film_recorder.h"
#include "render/film_view.h"
#include "render/private_world.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// A file that can't be opened gives an empty string, so the comparison fails instead of throwing.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A decoded frame at half size, as a picture to compare with a reference.
ui::Bitmap halfSize(const testing::FilmFrame& frame) {
    ui::Bitmap full(frame.width, frame.height);
    // Borrowed from `full`, which owns it, so it isn't destroyed here.
    cairo_surface_t* s = full.surface();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // Rows are stepped by cairo's stride, which may be more than four bytes times the width; the
    // decoded frame is packed, three bytes a pixel.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // In a frame 1920 wide, the pixel at x = 2, y = 1 starts at byte (1920 + 2) × 3 =
            // 5766.
            const uint8_t* p = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
            uint8_t* q = data + size_t(y) * size_t(stride) + size_t(x) * 4;
            // Red and blue change places: cairo's 32-bit pixel is a native-endian word with alpha
            // on top, so on a little-endian machine blue comes first in memory. Full alpha leaves
            // the premultiplied colours as they are.
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
        }
    // Cairo has to be told of pixels written directly, or it may draw from what it had cached.
    cairo_surface_mark_dirty(s);
    ui::Bitmap half(frame.width / 2, frame.height / 2);
    cairo_t* cr = cairo_create(half.surface());
    // The scale comes before the source is set, because cairo fixes a source to the coordinates in
    // force at that moment; scaled afterwards, the frame would be painted at full size.
    cairo_scale(cr, 0.5, 0.5);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return half;
}

TEST(FilmsTest, TheFilmsLastAsLongAsTheirScenes) {
    std::vector<std::pair<std::string, double>> lengths;
    for (const Film& film : films()) {
        double total = 0;
        for (const Scene& s : film.scenes) total += s.length;
        // Sums of decimal fractions carry a small binary error. Rounding to tenths gives 96 / 10,
        // the same double as the literal 9.6, so the lengths can be compared exactly.
        lengths.push_back({film.name, std::round(total * 10) / 10});
    }
    const std::vector<std::pair<std::string, double>> want{
        {"pelko-20s", 20.0},  {"pelko-60s", 60.0},   {"clip-clock", 8.6},   {"clip-music", 9.6},
        {"clip-mirror", 5.0}, {"clip-meeting", 5.4}, {"clip-battery", 8.6}, {"clip-spotlight", 6.4}};
    EXPECT_EQ(lengths, want);
}

// "clip-music", recorded once for the tests that read it back.
struct ClipMusic : ::testing::Test {
    static inline TempDir* dir = nullptr;
    static inline std::vector<std::string> lines;
    static void SetUpTestSuite() {
        dir = new TempDir;
        ScopedEnv only("PELKO_FILM_ONLY", "clip-music");
        // Without this, a scale set in the developer's own shell would change the 1920 × 1080
        // expected below.
        ScopedEnv scale("PELKO_FILM_SCALE", nullptr);
        lines = recordFilms(dir->path().string());
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
};

TEST_F(ClipMusic, IsAnH264HighFilmOfFullSizeAndItsLengthThatMoves) {
    ASSERT_EQ(lines.size(), 1u);
    // 9.6 seconds at 24 frames a second is 230.4, and the part frame counts as a whole one: 231.
    // The drawing time differs from run to run, so any number passes.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(clip-music: 9\.6s, 231 frames, draw \d+ ms/frame, ok)")))
        << lines[0];
    // The whole folder is listed, so a temporary file left behind or a second film fails too.
    EXPECT_EQ(std::vector<std::string>{"clip-music.mp4"}, [] {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir->path())) names.push_back(e.path().filename().string());
        return names;
    }());
    auto film = testing::readFilm(dir->path() / "clip-music.mp4");
    ASSERT_TRUE(film);
    EXPECT_EQ(film->codec, "h264");
    EXPECT_EQ(film->profile, "High");
    EXPECT_EQ(film->width, 1920);
    EXPECT_EQ(film->height, 1080);
    EXPECT_NEAR(film->frames, 9.6 * 24, 1);
    EXPECT_NEAR(film->duration, 9.6, 0.01);
    EXPECT_TRUE(film->indexFirst);
    EXPECT_GT(film->changes, 150) << "the visualiser and the scenes move it nearly every frame";
}

TEST_F(ClipMusic, FramesAtFixedTimesMatchTheirReferences) {
    // The music wings; the open media page under the pointer; the Lock Screen.
    const std::vector<double> times{1.25, 4.5, 8.5};
    // The scenes run from 0 to 2.8, to 6.2 and to 9.6 seconds, so each time falls in a different
    // one.
    auto film = testing::readFilm(dir->path() / "clip-music.mp4", times);
    ASSERT_TRUE(film);
    ASSERT_EQ(film->grabbed.size(), times.size());
    const char* names[] = {"render/testdata/film_clip_music_1.25.png", "render/testdata/film_clip_music_4.5.png",
                           "render/testdata/film_clip_music_8.5.png"};
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_TRUE(ui::testing::matchesReference(halfSize(film->grabbed[i]), names[i]));
}

TEST(FilmModeTest, OnlyTheFilmNamedExactlyIsRecorded) {
    for (const char* value : {"", "Clip-Music", "clip-music ", "no-such-film"}) {
        TempDir dir;
        ScopedEnv only("PELKO_FILM_ONLY", value);
        EXPECT_TRUE(recordFilms(dir.path().string()).empty()) << value;
        EXPECT_TRUE(fs::is_empty(dir.path())) << value;
    }
}

// "0" and "100" count as numbers here; whether a film can be made at that scale is decided when it
// starts, as the next test shows.
TEST(FilmModeTest, TheScaleIsAFiniteNumberOrNone) {
    EXPECT_EQ(filmScale(nullptr), std::nullopt);
    EXPECT_EQ(filmScale(""), std::nullopt);
    EXPECT_EQ(filmScale("abc"), std::nullopt);
    EXPECT_EQ(filmScale("1.5x"), std::nullopt);
    EXPECT_EQ(filmScale("nan"), std::nullopt);
    EXPECT_EQ(filmScale("inf"), std::nullopt);
    EXPECT_EQ(filmScale("0.5"), 0.5);
    EXPECT_EQ(filmScale("0"), 0.0);
    EXPECT_EQ(filmScale("100"), 100.0);
}

TEST(FilmModeTest, AFilmThatCannotStartSaysSoAndLeavesTheOlderFilm) {
    // A scale of 0 or 100 gives no picture to film; a folder in a file's place takes no film.
    for (const char* scale : {"0", "100", "-1"}) {
        TempDir dir;
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the recording begins.
        std::ofstream(dir / "clip-mirror.mp4") << "the older film";
        ScopedEnv only("PELKO_FILM_ONLY", "clip-mirror");
        ScopedEnv env("PELKO_FILM_SCALE", scale);
        EXPECT_EQ(recordFilms(dir.path().string()), std::vector<std::string>{"could not start clip-mirror"}) << scale;
        EXPECT_EQ(contents(dir / "clip-mirror.mp4"), "the older film");
    }
    TempDir dir;
    std::ofstream(dir / "taken") << "a file";
    ScopedEnv only("PELKO_FILM_ONLY", "clip-meeting");
    EXPECT_EQ(recordFilms((dir / "taken").string()), std::vector<std::string>{"could not start clip-meeting"});
}

// No frames leave nothing to divide the drawing time by; the average is expected as 0.
TEST(FilmModeTest, AFilmOfNoLengthHasNoFramesAndStillFinishes) {
    TempDir dir;
    PrivateWorld world(1'792'512'720);
    EXPECT_EQ(record("nothing", {}, dir.path()), "nothing: 0.0s, 0 frames, draw 0 ms/frame, ok");
}

TEST(FilmViewTest, ACaptionWiderThanTheTitlesWrapsCentredWithinThem) {
    PrivateWorld world(1'792'512'720);
    FilmStage stage;
    // Returns where the caption lands in a band the width of the film. With nothing drawn it gives
    // an empty rectangle, so the test fails without reading past the end.
    auto caption = [&](const std::string& text) {
        stage.caption = text;
        const auto frames = ui::testing::drawnFrames(FilmView::titles(stage), {960, 154});
        EXPECT_EQ(frames.size(), 1u) << "the caption is one text";
        return frames.empty() ? Rect{} : frames.front();
    };
    const Rect oneLine = caption("Never late to *a call.*");
    const Rect wrapped = caption("On battery, the notch shows what is draining it and *how long you have left.*");
    EXPECT_LE(wrapped.width(), 860);
    EXPECT_GT(wrapped.width(), 600);
    EXPECT_NEAR(wrapped.height(), 2 * oneLine.height(), 4) << "two lines";
    EXPECT_NEAR(wrapped.midX(), 480, 0.5);
    EXPECT_NEAR(wrapped.maxY(), oneLine.maxY(), 0.5) << "it grows upwards from the foot of the band";
}

}  // namespace
}  // namespace pelko
