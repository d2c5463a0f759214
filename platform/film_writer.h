// Writes a film: pictures of premultiplied BGRA pixels (the view kit's bitmaps), each with a
// presentation time, encoded as H.264 into an MPEG-4 file. The Linux form is FFmpeg with
// libx264 (platform/linux/ffmpeg_film_writer.h); tests may install one that keeps the frames.
// The file appears under its name only once the film is finished: until then an older film
// of that name stays as it was, and a film that fails leaves nothing behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pelko::platform {

struct FilmFormat {
    int width = 1920, height = 1080;  // pixels
    int64_t bitRate = 16'000'000;     // bits per second, on average
    int timeScale = 600;              // presentation times are in 1/timeScale s
    int frameRate = 24;               // the frames' spacing, which each frame lasts
};

class FilmWriter {
public:
    enum class Status { writing, completed, failed };
    virtual ~FilmWriter() = default;

    // Scales the picture (any size) to the film's and appends it at `time`; the pixels are the
    // caller's again on return (a writer may encode them later). False, and nothing appended,
    // when the time is not later than the last one's or the film has failed already (a picture
    // the encoder refuses fails the film, and status then says so).
    virtual bool append(const uint8_t* bgra, int width, int height, int stride, int64_t time) = 0;
    // Ends the film at `end` (the last frame lasts until then), writes its index and puts the
    // file in place under its name. Status then says how it went.
    virtual void finish(int64_t end) = 0;
    virtual Status status() const = 0;
    // What went wrong, in words; empty while all is well.
    virtual std::string error() const = 0;
};

class FilmWriters {
public:
    virtual ~FilmWriters() = default;
    // A writer that has started (its encoder and its file are open); none, with the reason in
    // `error`, when it could not.
    virtual std::unique_ptr<FilmWriter> start(const std::filesystem::path& file, const FilmFormat& format,
                                              std::string& error) = 0;

    // FFmpeg's unless tests install another.
    static FilmWriters& shared();
    static void setShared(FilmWriters* writers);
};

}  // namespace pelko::platform
