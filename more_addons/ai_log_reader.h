// Follows the AI coding tools' session logs under a home folder without changing them: each pass
// finds the JSON-lines logs, reads only the complete lines added since the last pass, and keeps
// per file whether that session is at work, since when and in which project; from Codex's logs
// it also takes the plan limits. AIWork runs passes one at a time on its own queue; nothing
// else touches a reader. It never writes, and never sends anything anywhere.
//
// Inside a root no symbolic link is followed and only regular files are opened, read-only. A
// line longer than one read chunk is skipped rather than gathered, and an unfinished last line
// is not read again until the file changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "more_addons/ai_work.h"

namespace pelko {

namespace platform {
class ReadOnlyFile;
}

class AILogReader {
public:
    static constexpr size_t chunkSize = 4 * 1024 * 1024;
    static constexpr Date distantPast = -62'135'769'600;
    // How recently an unknown file must have changed to be taken on.
    static constexpr double claudeRecency = 300, codexRecency = 691'200;
    // A session at work whose file has been quiet this long is reported neither way.
    static constexpr double staleAfter = 300;

    struct Root {
        AIWork::Tool tool;
        std::filesystem::path folder;
    };

    struct Session {
        AIWork::Tool tool = AIWork::Tool::claude;
        uint64_t offset = 0;  // complete lines consumed up to here
        Date changed = distantPast;
        bool isWorking = false;
        Date since = distantPast;
        std::string project;
        // How far the file has been looked at (an unfinished last line included), and whether the
        // bytes from `offset` on are a too-long line skipped up to its newline.
        uint64_t seen = 0;
        bool skipsLine = false;
        bool operator==(const Session&) const = default;
    };

    struct Limits {
        Date date = 0;
        std::vector<AIWork::Limit> list;
        bool operator==(const Limits&) const = default;
    };

    struct Result {
        std::vector<AIWork::Work> working;
        std::set<std::string> idle;
        std::vector<AIWork::Limit> limits;
        bool operator==(const Result&) const = default;
    };

    explicit AILogReader(const std::filesystem::path& home);

    // One pass at `now`.
    Result read(Date now);

    const std::vector<Root>& roots() const { return roots_; }
    const std::map<std::string, Session>& sessions() const { return sessions_; }
    const std::optional<Limits>& limits() const { return limits_; }

    // What the passes have cost so far.
    struct Counters {
        uint64_t passes = 0;
        uint64_t bytesRead = 0;
    };
    const Counters& counters() const { return counters_; }

    // Applies one line (without its newline) to a session, and to the limits; `now` stands in
    // for a start time that a line does not give.
    void line(std::string_view bytes, Session& session, Date now);
    // ISO 8601 in UTC, with or without fractional seconds, "Z" or a numeric offset.
    static std::optional<Date> date(std::optional<std::string_view> text);

private:
    void readFile(const platform::ReadOnlyFile& file, uint64_t size, Session& session, Date now);
    void codexLine(std::string_view bytes, Session& session, Date now);
    void claudeLine(std::string_view bytes, Session& session);

    std::vector<Root> roots_;
    std::map<std::string, Session> sessions_;
    std::optional<Limits> limits_;
    Counters counters_;
    std::string chunk_, carry_;  // kept between files and passes, so reads allocate nothing
};

}  // namespace pelko
