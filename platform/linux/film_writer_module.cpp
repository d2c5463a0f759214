// libPelkoFilm.so: FFmpeg's film writers, the one symbol the program looks up.
#include "platform/linux/ffmpeg_film_writer.h"

extern "C" __attribute__((visibility("default"))) pelko::platform::FilmWriters* pelko_film_writers() {
    static pelko::platform::FFmpegFilmWriters writers;
    return &writers;
}
