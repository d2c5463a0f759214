/*
 * Carries text both ways between a child process and the owner: report lines come in as Update
 * values, command words go out. start() launches the helper with two callbacks, one leading its
 * output to ingest(), the other its end to helperExited(). ingest() cuts the stream at line feeds
 * and hands the lines to decode(), which builds the result through update(). The state that steers
 * this is helper_: start() returns while it is set, send() returns while it is empty, and
 * helperExited() empties it before a new start is scheduled. failures_ grows at an exit and
 * returns to zero at a decoded report.
 */
#include "media/system_now_playing.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "media_stream/helper_host.h"
#include "platform/process.h"

namespace pelko {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Ties the child's lifetime to the client's pointer: when helper_ is reset, the Process goes with
// it.
class ProcessHelper final : public SystemNowPlaying::Helper {
public:
    explicit ProcessHelper(std::unique_ptr<platform::Process> process) : process_(std::move(process)) {}
    bool write(std::string_view bytes) override { return process_->write(bytes); }

private:
    std::unique_ptr<platform::Process> process_;
};

// Standard base64 exactly: whole groups of four, padding only at the end, nothing else.
std::optional<std::string> strictBase64(std::string_view text) {
    // Bytes outside the alphabet map to -1, '=' among them, so padding in the middle of the text
    // is refused by the same test as any other foreign byte. The index goes through unsigned char
    // because a plain char may be negative.
    static const auto values = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two '=' count as padding. In "QUFB====" the other two stay in the text and fail the
    // lookup.
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    size_t whole = (text.size() - padding) / 4 * 4;
    // For "Y292ZXI=" there is one pad, so whole is 4 and the result has 7 * 3 / 4 = 5 bytes. Empty
    // text gives an empty result, not a refusal.
    std::string out((text.size() - padding) * 3 / 4, '\0');
    char* dst = out.data();
    auto value = [&](size_t i) { return values[static_cast<unsigned char>(text[i])]; };
    for (size_t i = 0; i < whole; i += 4, dst += 3) {
        int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        // A single -1 keeps the sign bit set in the combined value, so one comparison checks all
        // four characters.
        if ((a | b | c | d) < 0) return std::nullopt;
        uint32_t bits = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        dst[0] = static_cast<char>(bits >> 16);
        dst[1] = static_cast<char>(bits >> 8);
        dst[2] = static_cast<char>(bits);
    }
    // The last group lacks one or two characters, which count as zero bits: three characters give
    // two bytes, two give one.
    if (padding > 0) {
        int a = value(whole), b = value(whole + 1), c = padding == 1 ? value(whole + 2) : 0;
        if ((a | b | c) < 0) return std::nullopt;
        uint32_t bits = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
        dst[0] = static_cast<char>(bits >> 16);
        if (padding == 1) dst[1] = static_cast<char>(bits >> 8);
    }
    return out;
}

std::optional<double> number(const json& report, const char* key) {
    auto it = report.find(key);
    if (it == report.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::string text(const json& report, const char* key) {
    auto it = report.find(key);
    return it != report.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int32_t pidIn(const json& report) {
    auto it = report.find("pid");
    if (it == report.end()) return 0;
    if (it->is_number_integer()) return static_cast<int32_t>(it->get<int64_t>());
    if (it->is_number_unsigned()) return static_cast<int32_t>(it->get<uint64_t>());
    if (it->is_number_float()) {
        double d = it->get<double>();
        // The range is checked before the cast because converting a double that does not fit is
        // undefined. A fraction is cut off, so 12.9 gives 12.
        if (std::isfinite(d) && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()) {
            return static_cast<int32_t>(d);
        }
    }
    return 0;
}

}  // namespace

SystemNowPlaying::Launcher SystemNowPlaying::processLauncher(platform::RunLoop& loop) {
    // The returned function keeps a reference to the loop, so the loop must outlive it.
    return [&loop](const std::string& executable, const std::vector<std::string>& arguments,
                   HelperEvents events) -> std::unique_ptr<Helper> {
        platform::Process::Options options;
        options.pipeError = true;  // read and dropped
        auto process = platform::Process::start(loop, executable, arguments, options);
        if (!process) return nullptr;
        process->onOutput = std::move(events.onOutput);
        process->onExit = std::move(events.onExit);
        return std::make_unique<ProcessHelper>(std::move(process));
    };
}

std::optional<fs::path> SystemNowPlaying::helperPath() {
    std::vector<fs::path> candidates;
    std::error_code ec;
    if (auto exe = fs::read_symlink("/proc/self/exe", ec); !ec) candidates.push_back(exe.parent_path() / "libPelkoMedia.so");
#ifdef PELKO_MEDIA_BUILT_LIBRARY
    candidates.emplace_back(PELKO_MEDIA_BUILT_LIBRARY);
#endif
    for (auto& candidate : candidates) {
        // With ec, a candidate that is missing or cannot be examined counts as false instead of
        // throwing, and the search goes on.
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

namespace {
// Read when the one-argument constructor runs; a later change does not reach clients that exist
// already, as their library_ is set by then.
bool helperStarts = false;
}

void SystemNowPlaying::setStartsHelper(bool starts) {
    helperStarts = starts;
}
bool SystemNowPlaying::startsHelper() {
    return helperStarts;
}

SystemNowPlaying::SystemNowPlaying(platform::RunLoop& loop)
    : SystemNowPlaying(loop, processLauncher(loop), helperStarts ? helperPath() : std::nullopt) {}

SystemNowPlaying::SystemNowPlaying(platform::RunLoop& loop, Launcher launcher, std::optional<fs::path> library)
    : loop_(loop), launcher_(std::move(launcher)), library_(std::move(library)) {}

void SystemNowPlaying::start() {
    if (helper_) return;
    // Drops a restart still pending when the owner starts earlier, so the old timer cannot fire
    // during the new helper's run.
    restart_.cancel();
    if (!library_) {
        if (onFailure) onFailure();
        return;
    }
    // The helper's events come from the helper we own, so they cannot outlive us.
    HelperEvents events{[this](std::string_view chunk) { ingest(chunk); }, [this](int) { helperExited(); }};
    helper_ = launcher_(helperInterpreter, {"-e", helperLoaderScript, library_->string()}, std::move(events));
    // A refused launch leaves failures_ alone and schedules nothing; the next attempt is up to the
    // owner.
    if (!helper_ && onFailure) onFailure();
}

void SystemNowPlaying::send(std::string_view command) {
    if (!helper_) return;
    std::string line(command);
    line += '\n';
    helper_->write(line);  // a failed write loses the command, as when the helper just ended
}

void SystemNowPlaying::ingest(std::string_view chunk) {
    if (chunk.empty()) return;
    buffer_.append(chunk);
    size_t start = 0;
    for (size_t feed; (feed = buffer_.find('\n', start)) != std::string::npos; start = feed + 1) {
        auto update = decode(std::string_view(buffer_).substr(start, feed - start));
        // Skipping the line leaves failures_ as it is, so a helper that prints nothing but garbage
        // still reaches the limit.
        if (!update) continue;
        failures_ = 0;
        if (onUpdate) onUpdate(*update);
    }
    // Removes the finished lines in one go and keeps the unfinished tail for the next chunk.
    // Without a line feed start is 0 and nothing is erased.
    buffer_.erase(0, start);
}

void SystemNowPlaying::helperExited() {
    helper_.reset();
    // Otherwise the tail of the ended helper would be joined to the first line of the next one.
    buffer_.clear();
    // The count is kept after giving up, so when the owner starts again, one more end without a
    // report gives 6 and fails at once.
    if (++failures_ >= 5) {
        if (onFailure) onFailure();
        return;
    }
    restart_ = loop_.schedule(2, [this] { start(); });
}

SystemNowPlaying::Update SystemNowPlaying::update(const json& report) {
    Update u;
    u.pid = pidIn(report);
    if (auto it = report.find("playing"); it != report.end() && it->is_boolean()) u.playing = it->get<bool>();
    u.title = text(report, "title");
    u.artist = text(report, "artist");
    u.album = text(report, "album");
    u.duration = number(report, "duration").value_or(0);
    u.elapsed = number(report, "elapsed").value_or(0);
    u.timestamp = number(report, "timestamp");
    if (auto it = report.find("canRaise"); it != report.end() && it->is_boolean()) u.canRaise = it->get<bool>();
    auto artwork = report.find("artwork");
    auto unchanged = report.find("artworkUnchanged");
    std::optional<std::string> bytes;
    if (artwork != report.end() && artwork->is_string()) bytes = strictBase64(artwork->get_ref<const std::string&>());
    // A readable picture wins over the flag; text that is not strict base64 falls back to it.
    if (bytes) u.artwork = {Update::Artwork::Kind::newImage, std::move(*bytes)};
    else if (unchanged != report.end() && unchanged->is_boolean() && unchanged->get<bool>()) u.artwork.kind = Update::Artwork::Kind::unchanged;
    return u;
}

std::optional<SystemNowPlaying::Update> SystemNowPlaying::decode(std::string_view line) {
    // The JSON reader stops at a NUL byte as at the end of its input; no JSON text holds one.
    if (line.find('\0') != std::string_view::npos) return std::nullopt;
    // The helper writes the artwork last. Its megabyte of text then skips the JSON reader: when
    // the line without it still reads as an object, the whole line reads as that object plus
    // the artwork, because base64 needs no escapes.
    static constexpr std::string_view marker = ",\"artwork\":\"";
    // The last condition rejects a marker whose own closing quote is the one before the brace, as
    // in {"title":"a","artwork":"}. The length computed below would wrap around there.
    if (auto at = line.rfind(marker); at != std::string_view::npos && line.ends_with("\"}") &&
                                      at + marker.size() <= line.size() - 2) {
        size_t start = at + marker.size();
        if (auto bytes = strictBase64(line.substr(start, line.size() - 2 - start))) {
            // {"title":"a","artwork":"QUFB"} leaves {"title":"a"}. If the marker sits in a nested
            // object, the rest is a brace short, fails to parse, and the whole line is parsed
            // below.
            std::string rest(line.substr(0, at));
            rest += '}';
            // An empty object would have left no member before the artwork's comma.
            if (auto report = json::parse(rest, nullptr, false); report.is_object() && !report.empty()) {
                Update u = update(report);
                // Replaces what an earlier "artwork" member in the rest may have set, as the last
                // of two equal keys counts.
                u.artwork = {Update::Artwork::Kind::newImage, std::move(*bytes)};
                return u;
            }
        }
    }
    auto report = json::parse(line, nullptr, false);
    if (!report.is_object()) return std::nullopt;
    return update(report);
}

std::string SystemNowPlaying::seekCommand(double seconds) {
    char digits[64];
    // to_chars ignores the locale, so the separator is a full stop everywhere. A value too long
    // for the 64 characters, such as 1e100, ends in the error branch.
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 2);
    if (error != std::errc()) return "seek 0.00";
    return "seek " + std::string(digits, end);
}

std::optional<platform::RunningApp> SystemNowPlaying::owningApp(int pid, platform::RunningApps& apps) {
    if (auto responsible = apps.responsiblePid(pid); responsible && *responsible > 0) {
        if (auto app = apps.app(*responsible); app && !app->bundleID.empty()) return app;
    }
    auto own = apps.app(pid);
    if (!own) return std::nullopt;
    const std::string path = own->bundlePath.string();
    // The first ".app/" marks the outermost bundle. A path that merely ends in ".app" has no
    // match, so a top-level application is returned as itself.
    if (auto cut = path.find(".app/"); cut != std::string::npos) {
        std::filesystem::path outer = path.substr(0, cut) + ".app";
        if (auto id = apps.bundleIdentifier(outer)) {
            for (auto& app : apps.list()) {
                if (app.bundleID == *id) return app;
            }
        }
    }
    return own;
}

}  // namespace pelko
