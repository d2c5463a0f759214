/*
 * Turns a source's now-playing state into one line of JSON per report, and input lines into
 * commands on that source. Input enters through ingest, which cuts the buffered text at line feeds
 * and hands each piece to act. The words update and refresh lead to emit, which asks the source
 * for info, process id and playing state in turn and gives all three to write. What write and
 * refresh share is lastArtworkHash_, which decides whether a report carries the artwork or only
 * says it is unchanged.
 */
#include "media_stream/media_stream.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace pelko {

using platform::Bytes;
using platform::DateValue;
using platform::PropertyValue;

uint64_t fnv1a64(const uint8_t* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < size; ++i) {
        // The XOR has to come before the multiplication: that order is what makes this FNV-1a and
        // not FNV-1. The product wraps modulo 2^64.
        hash ^= data[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool isValidUtf8(std::string_view text) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = at(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t code;
        // The lead byte gives the length and the top bits of the code. 0xC3 gives length 2 and
        // code 3; with 0xA9 after it the code becomes 3 << 6 | 0x29 = 0xE9. A stray continuation
        // byte fits no pattern and is refused.
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07;
        else return false;
        // Has to come before the loop below, which reads length - 1 bytes beyond i.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) return false;
            code = (code << 6) | (at(i + k) & 0x3F);
        }
        // Indexed by length: the least code that needs that many bytes. C0 AF decodes to 0x2F,
        // below 0x80, so it is refused as overlong.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

double seekSeconds(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    // The extent of the number is found by hand because from_chars takes no leading plus sign and
    // would accept "inf" and "nan". The sign is kept apart, and the parser sees only digits, point
    // and exponent.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t start = i;
    size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        // An exponent counts only when a digit follows: "1e" is read as 1, while "2E-1x" is read
        // up to the x as 0.2.
        if (digit(e)) {
            i = e;
            while (digit(i)) ++i;
        }
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the nearest one, as the C library gives it.
        bool tiny = text.substr(start, i - start).find("e-") != std::string_view::npos ||
                    text.substr(start, i - start).find("E-") != std::string_view::npos;
        value = tiny ? 0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

void MediaStream::emit() {
    source_.getInfo([this](std::optional<NowPlayingSource::Info> info) {
        // Each answer is carried into the next request, so write runs once with all three. The
        // stream has to outlive any completion the source still holds.
        source_.getPID([this, info = std::move(info)](int32_t pid) mutable {
            source_.getPlaying([this, pid, info = std::move(info)](bool playing) { write(pid, playing, info); });
        });
    });
}

void MediaStream::refresh() {
    // Cleared before emit, since a source may answer within the call and write would then still
    // compare with the old hash.
    lastArtworkHash_ = 0;
    emit();
}

void MediaStream::write(int32_t pid, bool playing, const std::optional<NowPlayingSource::Info>& info) {
    nlohmann::json report = nlohmann::json::object();
    report["pid"] = pid;
    report["playing"] = playing;
    auto find = [&](const char* key) -> const PropertyValue* {
        if (!info) return nullptr;
        auto it = info->find(key);
        return it == info->end() ? nullptr : &it->second;
    };
    for (auto [key, name] : {std::pair{info_key::title, "title"}, {info_key::artist, "artist"}, {info_key::album, "album"}}) {
        if (auto v = find(key); v && v->is<std::string>()) report[name] = *v->get<std::string>();
    }
    // Non-finite numbers have no JSON form: they are left out like values of another kind.
    for (auto [key, name] : {std::pair{info_key::duration, "duration"}, {info_key::elapsed, "elapsed"}, {info_key::rate, "rate"}}) {
        auto v = find(key);
        if (!v) continue;
        // The integer is tried first so that a duration of 200 goes out as 200 and not as 200.0.
        if (auto i = v->get<int64_t>()) report[name] = *i;
        else if (auto d = v->get<double>(); d && std::isfinite(*d)) report[name] = *d;
    }
    if (auto v = find(info_key::canRaise); v && v->get<bool>() && *v->get<bool>()) report["canRaise"] = true;
    if (auto v = find(info_key::timestamp); v && v->is<DateValue>() && std::isfinite(v->get<DateValue>()->seconds)) {
        report["timestamp"] = v->get<DateValue>()->seconds;
    }

    // The hash is kept only once the report carrying the artwork has gone out, so an artwork
    // that was never delivered is not later announced as unchanged.
    std::optional<uint64_t> sentHash;
    const Bytes* artwork = nullptr;
    if (auto v = find(info_key::artworkData)) artwork = v->get<Bytes>();
    if (artwork && !artwork->empty()) {
        uint64_t hash = fnv1a64(artwork->data(), artwork->size());
        if (hash == lastArtworkHash_) report["artworkUnchanged"] = true;
        else sentHash = hash;
    } else {
        // With the artwork gone, the same cover coming back later is sent in full again.
        lastArtworkHash_ = 0;
    }

    std::string line;
    try {
        // The indent of -1 keeps the object on one line, which a protocol of one object a line
        // depends on.
        line = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return;  // not encodable (text that is not UTF-8): the next change makes a new report
    }
    if (sentHash) {
        // Base64 needs no escaping, so the large text is added without a pass through the encoder.
        line.pop_back();
        // The closing brace has just been taken off. The comma is right because pid and playing
        // are in every report, so the object is not empty.
        line += ",\"artwork\":\"";
        line += platform::base64Encode(std::string_view(reinterpret_cast<const char*>(artwork->data()), artwork->size()));
        line += "\"}";
    }
    line += '\n';
    if (writer_(line) && sentHash) lastArtworkHash_ = *sentHash;
}

void MediaStream::ingest(std::string_view chunk) {
    // Checked before anything is buffered, so a refused chunk leaves the unfinished line from
    // earlier chunks as it was.
    if (!isValidUtf8(chunk)) return;
    buffer_.append(chunk);
    size_t start = 0;
    // act gets views into buffer_, so the buffer is cut only after the loop. With "a\nb\nc" the
    // lines a and b are acted on, start ends at 4 and "c" stays for the next chunk.
    for (size_t feed; (feed = buffer_.find('\n', start)) != std::string::npos; start = feed + 1) {
        act(trimSpacesAndTabs(std::string_view(buffer_).substr(start, feed - start)));
    }
    buffer_.erase(0, start);
}

void MediaStream::act(std::string_view line) {
    static constexpr std::pair<std::string_view, MediaCommand> commands[] = {
        {"play", MediaCommand::play},
        {"pause", MediaCommand::pause},
        {"toggle", MediaCommand::toggle},
        {"next", MediaCommand::next},
        {"previous", MediaCommand::previous},
    };
    for (auto& [word, command] : commands) {
        if (line == word) return source_.sendCommand(command);
    }
    // Lines arrive trimmed, so a bare "seek" has no space left and does not match. Lines that
    // match nothing have no effect.
    if (line.starts_with("seek ")) return source_.setElapsed(seekSeconds(line.substr(5)));
    if (line == "update") return emit();
    if (line == "refresh") return refresh();
    if (line == "raise") return source_.raise();
}

}  // namespace pelko
