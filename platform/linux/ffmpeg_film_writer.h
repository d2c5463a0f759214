// The film writer on FFmpeg: libx264 in the High profile at the format's average bit rate,
// colours converted by libswscale from the kit's BGRA to 4:2:0 YUV with the BT.709 matrix,
// muxed by libavformat into MPEG-4 with its index at the front (+faststart). The file is
// written beside its place under a hidden name and renamed onto it when finished.
#pragma once

#include "platform/film_writer.h"

namespace pelko::platform {

class FFmpegFilmWriters final : public FilmWriters {
public:
    std::unique_ptr<FilmWriter> start(const std::filesystem::path& file, const FilmFormat& format,
                                      std::string& error) override;
    // Where a film is written until it is finished.
    static std::filesystem::path partialPath(const std::filesystem::path& file);
};

}  // namespace pelko::platform
