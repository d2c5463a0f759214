#include "more_addons/ai_log_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/file_walk.h"

namespace pelko {

namespace {

using Json = nlohmann::json;
using Tool = AIWork::Tool;

bool contains(std::string_view bytes, std::string_view needle) {
    return ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size()) != nullptr;
}

// Which of the sequences, each beginning with a quote, the line holds (bit i for sequence i).
// One scan from quote to quote: most lines are turned down on these alone, so this is the
// reader's hot loop. Stops at the first hit when `any` is set.
template <size_t N>
unsigned quotedSequences(std::string_view line, const std::string_view (&sequences)[N], bool any) {
    constexpr unsigned all = (1u << N) - 1;
    unsigned found = 0;
    const char* p = line.data();
    const char* const end = p + line.size();
    while ((p = static_cast<const char*>(std::memchr(p, '"', size_t(end - p))))) {
        const size_t left = size_t(end - p);
        for (size_t i = 0; i < N; ++i) {
            const auto& s = sequences[i];
            if (left >= s.size() && p[1] == s[1] && std::memcmp(p, s.data(), s.size()) == 0) {
                found |= 1u << i;
                if (any || found == all) return found;
            }
        }
        ++p;
    }
    return found;
}

constexpr std::string_view codexSequences[] = {"\"rate_limits\"",   "\"task_",          "\"turn_started\"",
                                               "\"turn_complete\"", "\"turn_aborted\"", "\"session_meta\""};
constexpr std::string_view claudeSequences[] = {"\"type\":\"assistant\"", "\"stop_reason\"", "\"type\":\"user\""};
enum : unsigned { assistantType = 1, stopReason = 2, userType = 4 };

// Strict field reading: a listed key whose value has another JSON type makes the line
// undecodable; null counts as absent.
struct Undecodable {};

const Json* field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const std::string* text(const Json& object, const char* key) {
    const Json* f = field(object, key);
    if (!f) return nullptr;
    if (!f->is_string()) throw Undecodable{};
    return &f->get_ref<const std::string&>();
}

std::optional<bool> flag(const Json& object, const char* key) {
    const Json* f = field(object, key);
    if (!f) return std::nullopt;
    if (!f->is_boolean()) throw Undecodable{};
    return f->get<bool>();
}

std::optional<double> number(const Json& object, const char* key) {
    const Json* f = field(object, key);
    if (!f) return std::nullopt;
    if (!f->is_number()) throw Undecodable{};
    double value = f->get<double>();
    if (!std::isfinite(value)) throw Undecodable{};
    return value;
}

// An integer, also when written with a zero fraction (300.0); anything else does not fit.
std::optional<int64_t> integer(const Json& object, const char* key) {
    const Json* f = field(object, key);
    if (!f) return std::nullopt;
    if (f->is_number_unsigned()) {
        uint64_t u = f->get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) throw Undecodable{};
        return int64_t(u);
    }
    if (f->is_number_integer()) return f->get<int64_t>();
    if (f->is_number_float()) {
        double d = f->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) return int64_t(d);
    }
    throw Undecodable{};
}

const Json* object(const Json& parent, const char* key) {
    const Json* f = field(parent, key);
    if (f && !f->is_object()) throw Undecodable{};
    return f;
}

std::optional<Json> parseObject(std::string_view bytes) {
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// The folder's name, as a path's last component reads ("/x/Website/" → "Website", "/" → "/").
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct Window {
    std::optional<double> usedPercent;
    std::optional<int64_t> windowMinutes;
    std::optional<double> resetsAt;
};

std::optional<Window> window(const Json& rates, const char* key) {
    const Json* w = object(rates, key);
    if (!w) return std::nullopt;
    return Window{number(*w, "used_percent"), integer(*w, "window_minutes"), number(*w, "resets_at")};
}

struct CodexLine {
    std::optional<std::string> type, timestamp;
    bool hasPayload = false;
    std::optional<std::string> payloadType, cwd;
    bool hasRates = false;
    std::optional<std::string> limitID;
    std::optional<Window> primary, secondary;
};

std::optional<CodexLine> decodeCodex(std::string_view bytes) {
    auto j = parseObject(bytes);
    if (!j) return std::nullopt;
    try {
        CodexLine line;
        auto copy = [](const std::string* s) { return s ? std::optional<std::string>(*s) : std::nullopt; };
        line.type = copy(text(*j, "type"));
        line.timestamp = copy(text(*j, "timestamp"));
        if (const Json* payload = object(*j, "payload")) {
            line.hasPayload = true;
            line.payloadType = copy(text(*payload, "type"));
            line.cwd = copy(text(*payload, "cwd"));
            if (const Json* rates = object(*payload, "rate_limits")) {
                line.hasRates = true;
                line.limitID = copy(text(*rates, "limit_id"));
                line.primary = window(*rates, "primary");
                line.secondary = window(*rates, "secondary");
            }
        }
        return line;
    } catch (const Undecodable&) {
        return std::nullopt;
    }
}

struct ClaudeLine {
    std::optional<std::string> type, timestamp, cwd, stopReason;
    std::optional<bool> isSidechain, isMeta;
    bool hasMessage = false;
};

std::optional<ClaudeLine> decodeClaude(std::string_view bytes) {
    auto j = parseObject(bytes);
    if (!j) return std::nullopt;
    try {
        ClaudeLine line;
        auto copy = [](const std::string* s) { return s ? std::optional<std::string>(*s) : std::nullopt; };
        line.type = copy(text(*j, "type"));
        line.timestamp = copy(text(*j, "timestamp"));
        line.cwd = copy(text(*j, "cwd"));
        line.isSidechain = flag(*j, "isSidechain");
        line.isMeta = flag(*j, "isMeta");
        if (const Json* message = object(*j, "message")) {
            line.hasMessage = true;
            line.stopReason = copy(text(*message, "stop_reason"));
        }
        return line;
    } catch (const Undecodable&) {
        return std::nullopt;
    }
}

// Digits at s[at..at+n), or -1.
int digits(std::string_view s, size_t at, size_t n) {
    if (at + n > s.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::optional<Date> AILogReader::date(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string_view s = *text;
    // YYYY-MM-DDTHH:MM:SS
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    size_t at = 19;
    double fraction = 0;
    if (s[at] == '.') {
        size_t start = ++at;
        double scale = 0.1;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            fraction += (s[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    int offset = 0;
    std::string_view zone = s.substr(at);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 5 || (zone.size() == 6 && zone[3] == ':')) {
        if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
        const int oh = digits(zone, 1, 2), om = digits(zone, zone.size() == 5 ? 3 : 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day));
    return double(days * 86400 + hour * 3600 + minute * 60 + second - offset) + fraction;
}

AILogReader::AILogReader(const std::filesystem::path& home)
    : roots_{{Tool::claude, home / ".claude/projects"},
             {Tool::claude, home / ".config/claude/projects"},
             {Tool::codex, home / ".codex/sessions"}} {}

void AILogReader::line(std::string_view bytes, Session& session, Date now) {
    if (session.tool == Tool::codex)
        codexLine(bytes, session, now);
    else
        claudeLine(bytes, session);
}

void AILogReader::codexLine(std::string_view bytes, Session& session, Date now) {
    if (!quotedSequences(bytes, codexSequences, true)) return;
    auto line = decodeCodex(bytes);
    if (!line || !line->hasPayload) return;
    if (line->type == "session_meta") {
        if (line->cwd) session.project = lastComponent(*line->cwd);
        return;
    }
    if (!line->payloadType) return;
    const std::string& kind = *line->payloadType;
    if (kind == "token_count") {
        if (!line->hasRates) return;
        if (line->limitID.value_or("codex") != "codex") return;
        auto time = date(line->timestamp);
        if (!time || (limits_ && !(*time > limits_->date))) return;
        std::vector<AIWork::Limit> list;
        for (const auto& w : {line->primary, line->secondary}) {
            if (!w || !w->usedPercent || !w->windowMinutes) continue;
            list.push_back({*w->windowMinutes, std::clamp(*w->usedPercent / 100, 0.0, 1.0), w->resetsAt});
        }
        if (list.empty()) return;
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.minutes < b.minutes; });
        limits_ = Limits{*time, std::move(list)};
    } else if (kind == "task_started" || kind == "turn_started") {
        session.isWorking = true;
        session.since = date(line->timestamp).value_or(now);
    } else if (kind == "task_complete" || kind == "turn_complete" || kind == "turn_aborted") {
        session.isWorking = false;
    }
}

void AILogReader::claudeLine(std::string_view bytes, Session& session) {
    const unsigned found = quotedSequences(bytes, claudeSequences, false);
    if ((found & assistantType) && (found & stopReason)) {
        auto line = decodeClaude(bytes);
        if (!line || line->type != "assistant" || line->isSidechain == true) return;
        if (line->cwd) session.project = lastComponent(*line->cwd);
        if (line->stopReason && *line->stopReason != "tool_use" && *line->stopReason != "pause_turn")
            session.isWorking = false;
        return;
    }
    if (!(found & userType) || contains(bytes, "<local-command-") || contains(bytes, "<command-name>")) return;
    auto line = decodeClaude(bytes);
    if (!line || line->type != "user" || line->isSidechain == true || line->isMeta == true) return;
    auto time = date(line->timestamp);
    if (!time) return;
    if (line->cwd) session.project = lastComponent(*line->cwd);
    if (contains(bytes, "[Request interrupted by user")) {
        session.isWorking = false;
    } else if (!session.isWorking) {
        session.isWorking = true;
        session.since = *time;
    }
}

void AILogReader::readFile(const platform::ReadOnlyFile& file, uint64_t size, Session& s, Date now) {
    if (chunk_.size() != chunkSize) chunk_.resize(chunkSize);
    carry_.clear();
    uint64_t pos = s.offset;
    bool skipping = s.skipsLine;
    while (pos < size) {
        const long long got = file.readAt(pos, chunk_.data(), size_t(std::min<uint64_t>(chunkSize, size - pos)));
        if (got <= 0) break;
        counters_.bytesRead += uint64_t(got);
        const char* data = chunk_.data();
        const size_t len = size_t(got);
        const uint64_t chunkStart = pos;
        pos += len;
        size_t start = 0;
        if (skipping) {
            auto nl = static_cast<const char*>(std::memchr(data, '\n', len));
            if (!nl) {
                s.offset = pos;
                continue;
            }
            skipping = false;
            start = size_t(nl - data) + 1;
            s.offset = chunkStart + start;
        }
        auto last = static_cast<const char*>(::memrchr(data + start, '\n', len - start));
        if (!last) {
            // A line longer than a chunk is skipped up to its newline, not gathered.
            if (carry_.size() + (len - start) > chunkSize) {
                carry_.clear();
                skipping = true;
                s.offset = pos;
            } else {
                carry_.append(data + start, len - start);
            }
            continue;
        }
        const size_t end = size_t(last - data) + 1;
        size_t cursor = start;
        if (!carry_.empty()) {
            auto nl = static_cast<const char*>(std::memchr(data + start, '\n', end - start));
            const size_t piece = size_t(nl - (data + start));
            if (carry_.size() + piece <= chunkSize) {
                carry_.append(data + start, piece);
                line(carry_, s, now);
            }
            carry_.clear();
            cursor = start + piece + 1;
        }
        while (cursor < end) {
            auto nl = static_cast<const char*>(std::memchr(data + cursor, '\n', end - cursor));
            const size_t piece = size_t(nl - (data + cursor));
            if (piece > 0) line(std::string_view(data + cursor, piece), s, now);
            cursor += piece + 1;
        }
        s.offset = chunkStart + end;
        carry_.assign(data + end, len - end);
    }
    s.seen = pos;
    s.skipsLine = skipping;
    carry_.clear();
}

AILogReader::Result AILogReader::read(Date now) {
    ++counters_.passes;
    std::vector<platform::FolderIdentity> walked;
    for (const Root& root : roots_) {
        // Two roots that lead to one folder (one linked to the other) are walked once, so no
        // session is counted twice.
        auto identity = platform::folderIdentity(root.folder);
        if (!identity || std::find(walked.begin(), walked.end(), *identity) != walked.end()) continue;
        walked.push_back(*identity);
        const double recency = root.tool == Tool::claude ? claudeRecency : codexRecency;
        platform::walkFiles(
            root.folder, [](std::string_view name) { return name.size() > 6 && name.ends_with(".jsonl"); },
            [&](const platform::WalkedFile& found) {
                auto it = sessions_.find(found.path);
                if (it == sessions_.end()) {
                    if (!(now - found.modified < recency)) return;
                    Session fresh;
                    fresh.tool = root.tool;
                    it = sessions_.emplace(found.path, std::move(fresh)).first;
                }
                Session& s = it->second;
                const uint64_t size = found.size;
                bool reads;
                if (size < s.offset) {
                    const Tool tool = s.tool;
                    s = Session{};
                    s.tool = tool;
                    s.changed = found.modified;
                    reads = size > 0;
                } else {
                    // An unchanged file (an unfinished last line included) is not read again.
                    const bool unchanged = size == s.seen && found.modified == s.changed;
                    s.changed = found.modified;
                    reads = size > s.offset && !unchanged;
                }
                if (!reads) return;
                auto file = found.open();
                auto status = file ? file->status() : std::nullopt;
                if (!status) {
                    s.seen = 0;  // tried again on the next pass
                    return;
                }
                readFile(*file, status->size, s, now);
            });
    }

    Result result;
    for (const auto& [path, s] : sessions_) {
        if (!s.isWorking)
            result.idle.insert(path);
        else if (now - s.changed < staleAfter)
            result.working.push_back({s.tool, s.since, s.project, path});
    }
    if (limits_) {
        result.limits = limits_->list;
        for (auto& limit : result.limits)
            if (limit.resets && *limit.resets < now) limit = {limit.minutes, 0, std::nullopt};
    }
    return result;
}

}  // namespace pelko
