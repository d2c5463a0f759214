// The line protocol of the now-playing helper: reports of the now-playing state out, one JSON
// object a line, and command words in, one a line. MediaStream holds the protocol's state (the
// hash of the artwork last sent in full and the unfinished input); it runs on one queue, so
// nothing in it is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "media_stream/now_playing_source.h"

namespace pelko {

class MediaStream {
public:
    // Writes one whole line (the line feed included) and flushes it; false when it failed.
    using Writer = std::function<bool(std::string_view)>;

    MediaStream(NowPlayingSource& source, Writer writer) : source_(source), writer_(std::move(writer)) {}

    // Reads the source and writes one report.
    void emit();
    // Forgets the artwork last sent, so the next report carries it in full, then reports.
    void refresh();
    // Takes one chunk of input and acts on every line it completes, in order.
    void ingest(std::string_view chunk);

    uint64_t lastArtworkHash() const { return lastArtworkHash_; }

private:
    void write(int32_t pid, bool playing, const std::optional<NowPlayingSource::Info>& info);
    void act(std::string_view line);

    NowPlayingSource& source_;
    Writer writer_;
    uint64_t lastArtworkHash_ = 0;
    std::string buffer_;
};

// 64-bit FNV-1a.
uint64_t fnv1a64(const uint8_t* data, size_t size);
bool isValidUtf8(std::string_view text);
std::string_view trimSpacesAndTabs(std::string_view text);
// The seconds of a "seek " command: the number at the start of the text after the prefix
// (leading spaces skipped); 0 when it does not start with one.
double seekSeconds(std::string_view argument);

}  // namespace pelko
