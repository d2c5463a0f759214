// The program's film writers: FFmpeg's (platform/linux/ffmpeg_film_writer.h), kept with libx264
// in libPelkoFilm.so and loaded when the first film starts, so a program that never writes a
// film never maps the encoders.
#pragma once

#include <mutex>

#include "platform/film_writer.h"

namespace pelko::platform {

class LoadedFilmWriters final : public FilmWriters {
public:
    std::unique_ptr<FilmWriter> start(const std::filesystem::path& file, const FilmFormat& format,
                                      std::string& error) override;

private:
    std::once_flag loaded_;
    FilmWriters* writers_ = nullptr;
    std::string error_;
};

}  // namespace pelko::platform
