/*
 * Films of flat colours are written through FFmpegFilmWriters and checked by reading the finished
 * file back with readFilm, or by looking at what the folder holds. A film goes through start, then
 * append with rising times, then finish with its end time. Times are ticks of 1/600 s, so at 24
 * frames a second frame n is appended at n * 25. The encoder works on its own thread, so an
 * encoding failure may show only in a later append or in the status after finish.
 */
#include "platform/linux/ffmpeg_film_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/testing/film_reader.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFilm;
using testing::TempDir;

// A picture of one colour, as the kit's bitmaps hold it (BGRA in memory, opaque).
struct Picture {
    int width, height;
    std::vector<uint8_t> pixels;
    // Bytes go in as blue, green, red, alpha: 0xd02020 is stored as 20 20 d0 ff.
    Picture(int w, int h, uint32_t rgb) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(rgb);
            pixels[i + 1] = uint8_t(rgb >> 8);
            pixels[i + 2] = uint8_t(rgb >> 16);
            pixels[i + 3] = 255;
        }
    }
    int stride() const { return width * 4; }
};

int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); }

// Compares channel by channel, since 4:2:0 YUV and lossy encoding shift colours slightly: 0xc82424
// passes for 0xd02020, its channels being 8, 4 and 4 away.
void expectNear(uint32_t got, uint32_t want, int tolerance = 10) {
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(channel(got, shift), channel(want, shift), tolerance) << std::hex << got << " for " << want;
}

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// proves that the file exists.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FFmpegFilmWriterTest, WritesAnH264HighFilmWithTheFramesAtTheirTimesAndTheWholeLength) {
    TempDir dir;
    FilmFormat format;  // 1920 × 1080, 24 frames a second in 1/600 s
    std::string error;
    auto writer = FFmpegFilmWriters().start(dir / "short.mp4", format, error);
    ASSERT_TRUE(writer) << error;
    EXPECT_FALSE(fs::exists(dir / "short.mp4")) << "the film appears only once it is finished";
    // A film of 0.5 s: red, then green, then blue, then half-size pictures that are scaled up.
    const Picture red(1920, 1080, 0xd02020), green(1920, 1080, 0x20c040), blue(1920, 1080, 0x3050e0),
        small(960, 540, 0xe0a020);
    // The colours change at ticks 75, 150 and 225, that is at 0.125, 0.25 and 0.375 s.
    for (int n = 0; n < 12; ++n) {
        const Picture& p = n < 3 ? red : n < 6 ? green : n < 9 ? blue : small;
        EXPECT_TRUE(writer->append(p.pixels.data(), p.width, p.height, p.stride(), n * 25)) << n;
    }
    // 275 is the time of the last picture taken, and append wants a strictly later one. The
    // refusal leaves the writer's status alone, so the film can still be finished.
    EXPECT_FALSE(writer->append(red.pixels.data(), red.width, red.height, red.stride(), 11 * 25))
        << "a time that does not move on appends nothing";
    // The last frame starts at 275 and takes 25 ticks, so this end leaves its length as it is.
    writer->finish(300);
    ASSERT_EQ(writer->status(), FilmWriter::Status::completed) << writer->error();
    EXPECT_TRUE(writer->error().empty());
    EXPECT_FALSE(fs::exists(FFmpegFilmWriters::partialPath(dir / "short.mp4")));

    // One time for each colour: 0.125 is exactly the first green frame, while 0.26 and 0.4 fall
    // inside frames 6 and 9, the first blue and the first scaled one.
    auto film = readFilm(dir / "short.mp4", {0, 0.125, 0.26, 0.4});
    ASSERT_TRUE(film);
    EXPECT_EQ(film->codec, "h264");
    EXPECT_EQ(film->profile, "High");
    EXPECT_NE(film->format.find("mp4"), std::string::npos);
    EXPECT_EQ(film->width, 1920);
    EXPECT_EQ(film->height, 1080);
    EXPECT_EQ(film->pixelFormat, "yuv420p");
    EXPECT_EQ(film->colorSpace, "bt709");
    EXPECT_TRUE(film->indexFirst) << "+faststart puts the index before the media";
    EXPECT_EQ(film->frames, 12) << "no frame claimed too little";
    EXPECT_NEAR(film->duration, 0.5, 0.001);
    EXPECT_NEAR(film->lastTime, 11 / 24.0, 0.001);
    ASSERT_EQ(film->grabbed.size(), 4u);
    EXPECT_NEAR(film->grabbed[1].time, 0.125, 0.001);
    expectNear(film->grabbed[0].pixel(960, 540), 0xd02020);
    expectNear(film->grabbed[1].pixel(100, 100), 0x20c040);
    expectNear(film->grabbed[2].pixel(1900, 1000), 0x3050e0);
    // The far corner shows that the 960 × 540 picture was scaled to fill the frame, not placed in
    // a part of it.
    expectNear(film->grabbed[3].pixel(1919, 1079), 0xe0a020);
    EXPECT_EQ(film->changes, 3);
}

TEST(FFmpegFilmWriterTest, TheLastFrameLastsUntilTheEndThatIsAsked) {
    TempDir dir;
    std::string error;
    FilmFormat format{320, 180};
    auto writer = FFmpegFilmWriters().start(dir / "odd.mp4", format, error);
    ASSERT_TRUE(writer) << error;
    const Picture grey(320, 180, 0x808080);
    // 8.6 s of film at 24 frames a second has 207 frames, the last one shown at 8.583 s.
    for (int n = 0; n < 207; ++n) writer->append(grey.pixels.data(), 320, 180, grey.stride(), n * 25);
    // The last frame starts at 206 * 25 = 5150 and would run to 5175. finish shortens it by 15
    // ticks to 10, so the film ends at 5160 / 600 = 8.6 s.
    writer->finish(5160);
    ASSERT_EQ(writer->status(), FilmWriter::Status::completed) << writer->error();
    auto film = readFilm(dir / "odd.mp4");
    ASSERT_TRUE(film);
    EXPECT_EQ(film->frames, 207);
    EXPECT_NEAR(film->duration, 8.6, 0.002);
}

TEST(FFmpegFilmWriterTest, AnOlderFilmStaysUntilTheNewOneIsFinished) {
    TempDir dir;
    std::ofstream(dir / "film.mp4") << "the older film";
    const Picture grey(320, 180, 0x808080);
    FilmFormat format{320, 180};
    std::string error;
    {
        // A writer that goes without finishing leaves the older film and no part of its own.
        auto writer = FFmpegFilmWriters().start(dir / "film.mp4", format, error);
        // ASSERT_TRUE leaves the test at once, so the writer is not used when start returned null.
        ASSERT_TRUE(writer) << error;
        writer->append(grey.pixels.data(), 320, 180, grey.stride(), 0);
        EXPECT_EQ(contents(dir / "film.mp4"), "the older film");
    }
    // The destructor has dropped what was queued, marked the film as failed and removed the
    // partial file. The rename onto the final name happens only in finish.
    EXPECT_EQ(contents(dir / "film.mp4"), "the older film");
    EXPECT_FALSE(fs::exists(FFmpegFilmWriters::partialPath(dir / "film.mp4")));

    auto writer = FFmpegFilmWriters().start(dir / "film.mp4", format, error);
    ASSERT_TRUE(writer) << error;
    writer->append(grey.pixels.data(), 320, 180, grey.stride(), 0);
    // One frame from 0 to 25 makes a whole film, and the rename replaces the older file.
    writer->finish(25);
    ASSERT_EQ(writer->status(), FilmWriter::Status::completed);
    auto film = readFilm(dir / "film.mp4");
    ASSERT_TRUE(film);
    EXPECT_EQ(film->frames, 1);
}

TEST(FFmpegFilmWriterTest, AFolderThatCannotBeWrittenStartsNoWriterAndSaysWhy) {
    TempDir dir;
    std::string error;
    // The encoder opens before the file does, so this failure comes from opening the partial file
    // in a folder that does not exist.
    EXPECT_FALSE(FFmpegFilmWriters().start(dir / "missing" / "film.mp4", FilmFormat{}, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;

    // Permission bits do not hold root back, so the second half would fail there; the missing
    // folder has been checked by then.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(dir / "locked");
    std::ofstream(dir / "locked" / "film.mp4") << "the older film";
    ::chmod((dir / "locked").c_str(), 0500);
    // Emptied so that the text checked below can only come from the second start.
    error.clear();
    EXPECT_FALSE(FFmpegFilmWriters().start(dir / "locked" / "film.mp4", FilmFormat{}, error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    ::chmod((dir / "locked").c_str(), 0700);
    EXPECT_EQ(contents(dir / "locked" / "film.mp4"), "the older film");
}

}  // namespace
}  // namespace pelko::platform
