// The AI log reader: the two tools' lines (work states, projects, plan limits), strict decoding,
// timestamps, and the passes over real files in a temporary home: the recency gate, offsets,
// unfinished and over-long lines, shrinking files, and the bad input a home folder can hold.
#include "more_addons/ai_log_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/testing/test_env.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using Tool = AIWork::Tool;
using Session = AILogReader::Session;

constexpr Date kNow = 1'767'225'600;  // 2026-01-01 00:00:00 UTC

// The seconds are counted back from midnight and the fraction is fixed at .250, so stamp(60) has s
// = 86340 and gives 23:59:00.250, which is kNow - 60 + 0.25; that is why the tests add 0.25. A
// readable time needs more than 0 and at most 86400 seconds, since 0 would give hour 24.
std::string stamp(double secondsAgo) {
    // 2026-01-01T00:00:00Z minus the seconds, within the last day of 2025.
    int s = int(86400 - secondsAgo);
    char out[40];
    std::snprintf(out, sizeof out, "2025-12-31T%02d:%02d:%02d.250Z", s / 3600, s / 60 % 60, s % 60);
    return out;
}

// `extra` is pasted in just before the closing brace, so it has to bring its own leading comma, as
// in `,"isMeta":true`.
std::string user(double ago, const std::string& extra = "") {
    return R"({"type":"user","timestamp":")" + stamp(ago) + R"(","cwd":"/x/Website","message":{"content":"hi"})" +
           extra + "}";
}
// `stopReason` goes in as raw JSON: a caller passes the quotes along with a string, or a bare
// null.
std::string reply(const std::string& stopReason, const std::string& cwd = "/x/Website") {
    return R"({"type":"assistant","timestamp":")" + stamp(2) + R"(","cwd":")" + cwd + R"(","message":{"stop_reason":)" +
           stopReason + "}}";
}
std::string codex(double ago, const std::string& type, const std::string& payload) {
    return R"({"timestamp":")" + stamp(ago) + R"(","type":")" + type + R"(","payload":)" + payload + "}";
}
std::string event(double ago, const std::string& kind) {
    return codex(ago, "event_msg", R"({"type":")" + kind + "\"}");
}
std::string rates(double ago, const std::string& body) {
    return codex(ago, "event_msg", R"({"type":"token_count","info":null,"rate_limits":)" + body + "}");
}

// Hands lines straight to the reader, so no file or folder is needed and the home may be one that
// does not exist. Work state lives in the Session passed in, but plan limits live in the reader
// and add up over all the lines of one test.
class LinesTest : public ::testing::Test {
protected:
    AILogReader reader{"/nowhere"};
    // A Session defaults to Claude, so only the Codex one needs its tool set before the first
    // line.
    Session claude{}, codexSession = session(Tool::codex);
    static Session session(Tool tool) {
        Session s;
        s.tool = tool;
        return s;
    }
    void feed(Session& s, std::initializer_list<std::string> lines) {
        for (const auto& l : lines) reader.line(l, s, kNow);
    }
    // Gives an empty list while no limits have been read, so that a test can compare without
    // checking the optional first.
    std::vector<AIWork::Limit> limits() {
        return reader.limits() ? reader.limits()->list : std::vector<AIWork::Limit>{};
    }
};

TEST_F(LinesTest, AClaudeTurnRunsFromItsFirstUserLineToAReplyThatEndsIt) {
    feed(claude, {user(60)});
    EXPECT_TRUE(claude.isWorking);
    EXPECT_DOUBLE_EQ(claude.since, kNow - 60 + 0.25);
    EXPECT_EQ(claude.project, "Website");
    // The last line has its stop_reason beside the message rather than inside it, so it must not
    // count as an end. The user line from 20 seconds ago comes while the session is at work and
    // must not move its start.
    feed(claude, {user(20), reply("\"tool_use\""), reply("null"), reply("\"pause_turn\""),
                  R"({"type":"assistant","message":{"content":"x"},"stop_reason":"x"})"});
    EXPECT_TRUE(claude.isWorking) << "tool use, no stop reason and a pause leave it working";
    EXPECT_DOUBLE_EQ(claude.since, kNow - 60 + 0.25) << "timed from the first user line";
    // The trailing slash checks that the project is the last named folder, not the empty text
    // after the slash.
    feed(claude, {reply("\"end_turn\"", "/home/me/Shop/")});
    EXPECT_FALSE(claude.isWorking);
    EXPECT_EQ(claude.project, "Shop");
}

TEST_F(LinesTest, ClaudeLinesThatDoNotStartWork) {
    struct Case {
        const char* what;
        std::string line;
    };
    // The flagged lines are good user lines apart from their extra field, so that field alone must
    // keep them from starting work. A flag of the wrong type rejects the whole line, and so does
    // the space after the colon, although that line is valid JSON.
    const Case cases[] = {
        {"a command", user(5, R"(,"x":"<command-name>/clear</command-name>")")},
        {"a local command's output", user(5, R"(,"x":"<local-command-stdout>")")},
        {"a meta line", user(5, R"(,"isMeta":true)")},
        {"a side chain", user(5, R"(,"isSidechain":true)")},
        {"no timestamp", R"({"type":"user","cwd":"/x/Other"})"},
        {"an unreadable timestamp", R"({"type":"user","timestamp":"yesterday","cwd":"/x/Other"})"},
        {"a wrong type", user(5, R"(,"isMeta":"yes")")},
        {"spaces after the colon", R"({"type": "user","timestamp":")" + stamp(5) + "\"}"},
        {"not JSON", R"("type":"user")"},
        {"an array", R"(["type":"user"])"},
    };
    for (const auto& c : cases) {
        // A fresh session for each case, so that no state from an earlier line can hide a wrong
        // result; the empty project shows that a rejected line leaves its cwd unused as well.
        Session s;
        reader.line(c.line, s, kNow);
        EXPECT_FALSE(s.isWorking) << c.what;
        EXPECT_EQ(s.project, "") << c.what;
    }
    Session s;
    // The reply moves the project to Side and ends the turn, so the last line has to start work
    // again and bring the project back to Website.
    feed(s, {user(5), reply("\"end_turn\"", "/x/Side") + "", user(3, R"(,"isSidechain":false,"isMeta":null)")});
    EXPECT_TRUE(s.isWorking) << "false and null flags count as absent";
    // This is a user line with a good timestamp, which would otherwise start a turn or leave one
    // running; its text is what makes it an end.
    feed(s, {R"({"type":"user","timestamp":")" + stamp(1) +
             R"(","message":{"content":"[Request interrupted by user]"}})"});
    EXPECT_FALSE(s.isWorking) << "an interruption ends the turn";
    reader.line(R"({"type":"assistant","isSidechain":true,"cwd":"/x/Side","message":{"stop_reason":"end_turn"}})", s,
                kNow);
    EXPECT_EQ(s.project, "Website") << "a side chain's reply changes nothing";
}

TEST_F(LinesTest, CodexSessionsWorkFromAStartToACompletion) {
    feed(codexSession, {codex(90, "session_meta", R"({"id":"1","cwd":"/x/App","cli_version":"0.50.0"})")});
    EXPECT_EQ(codexSession.project, "App");
    EXPECT_FALSE(codexSession.isWorking);
    feed(codexSession, {event(80, "task_started")});
    EXPECT_TRUE(codexSession.isWorking);
    EXPECT_DOUBLE_EQ(codexSession.since, kNow - 80 + 0.25);
    // Claude's start stays at the first user line of a turn, but here a second start without an
    // end between them moves it from 80 to 70 seconds ago.
    feed(codexSession, {event(70, "turn_started")});
    EXPECT_DOUBLE_EQ(codexSession.since, kNow - 70 + 0.25) << "every start sets the time again";
    // Neither line is a start or an end: the first is another kind of event, and the second has
    // "task_" only in a note, with no type in its payload.
    feed(codexSession, {event(60, "agent_message"), R"({"type":"event_msg","payload":{"note":"task_"}})"});
    EXPECT_TRUE(codexSession.isWorking);
    for (const char* end : {"task_complete", "turn_complete", "turn_aborted"}) {
        // Each round starts the session again, so each end word is tried on one that is at work.
        feed(codexSession, {event(50, "task_started"), event(40, end)});
        EXPECT_FALSE(codexSession.isWorking) << end;
    }
    feed(codexSession, {R"({"timestamp":"soon","type":"event_msg","payload":{"type":"task_started"}})"});
    EXPECT_DOUBLE_EQ(codexSession.since, kNow) << "an unreadable start time is the pass's time";
    feed(codexSession, {R"({"type":"event_msg","payload":"task_complete"})"});
    EXPECT_TRUE(codexSession.isWorking) << "a payload that is not an object rejects the line";
}

TEST_F(LinesTest, PlanLimitsComeFromTheNewestCodexRateLine) {
    // The week comes as primary and the five hours as secondary, so the expected order can only
    // come from sorting by window length. Percentages turn into fractions, 38.0 into 0.38, and a
    // reset time long past, such as 100, is kept as it was read.
    feed(codexSession,
         {rates(70, R"({"limit_id":"codex","limit_name":null,"primary":{"used_percent":90.0,"window_minutes":10080,)"
                    R"("resets_at":100},"secondary":{"used_percent":38.0,"window_minutes":300,"resets_at":1767226500},)"
                    R"("credits":null,"plan_type":"plus"})")});
    ASSERT_EQ(limits().size(), 2u);
    EXPECT_EQ(limits()[0], (AIWork::Limit{300, 0.38, 1'767'226'500})) << "shortest window first";
    EXPECT_EQ(limits()[1], (AIWork::Limit{10'080, 0.9, 100}));
    EXPECT_EQ(reader.limits()->date, kNow - 70 + 0.25);

    // Copies the date along with the list, so the comparison below also catches a rejected line
    // that only moved the date.
    const auto before = reader.limits();
    // The kept limits are 70 seconds old. The lines at 65 and at 64 to 61 are newer, so only their
    // content can rule them out; those at 70 and 75 are well formed and fail on their time alone.
    feed(
        codexSession,
        {
            rates(65, R"({"limit_id":"codex_other","primary":{"used_percent":99.0,"window_minutes":300}})"),
            rates(70, R"({"primary":{"used_percent":1,"window_minutes":300}})"),
            rates(75, R"({"primary":{"used_percent":1,"window_minutes":300}})"),
            rates(64, R"(null)"),
            rates(63, R"({"primary":{"used_percent":1}})"),
            rates(62, R"({"primary":{"used_percent":"1","window_minutes":300}})"),
            rates(61, R"({"primary":{"used_percent":1,"window_minutes":300.5}})"),
            R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":1,"window_minutes":300}}}})",
        });
    EXPECT_EQ(reader.limits(), before) << "another limit set, the same or an older time, no window, no time, "
                                          "wrong types: nothing changes";

    // 120 percent would be 1.2 and is cut to 1, and -5 is raised to 0. A window of 300.0 is a
    // whole number and passes, unlike the 300.5 above.
    feed(codexSession, {rates(50, R"({"primary":{"used_percent":120,"window_minutes":300.0,"resets_in_seconds":60},)"
                                  R"("secondary":{"used_percent":-5,"window_minutes":10080,"resets_at":null}})")});
    EXPECT_EQ(limits(), (std::vector<AIWork::Limit>{{300, 1, std::nullopt}, {10'080, 0, std::nullopt}}))
        << "no id is Codex's; used is clamped; an older relative reset field is not read";
}

TEST(AILogReaderDates, ReadsBothFormsInUTCAndRejectsTheRest) {
    struct Case {
        const char* text;
        std::optional<Date> date;
    };
    // An offset is subtracted to reach UTC: 01:00 at +01:00 is midnight, and 18:30 at -0530 is
    // 24:00 on the last day of 2025, which is kNow again. The 29th of February is good in 2024 but
    // not in 2025, so the day is checked against the year too.
    const Case cases[] = {
        {"2026-01-01T00:00:00Z", kNow},
        {"2026-01-01T00:00:00.5Z", kNow + 0.5},
        {"2026-01-01T00:00:00.123456789Z", kNow + 0.123456789},
        {"2026-01-01T01:00:00+0100", kNow},
        {"2026-01-01T01:00:00+01:00", kNow},
        {"2025-12-31T18:30:00.000-0530", kNow},
        {"2024-02-29T12:00:00Z", 1'709'208'000},
        {"2026-01-01 00:00:00Z", std::nullopt},
        {"2026-01-01T00:00:00", std::nullopt},
        {"2026-01-01T00:00:00.Z", std::nullopt},
        {"2026-01-01T00:00:00Z ", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-01-01T24:00:00Z", std::nullopt},
        {"2026-01-01T00:00:00+1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = AILogReader::date(std::string_view(c.text));
        // Has to stop the test on a mismatch, because the comparison below reads both optionals.
        ASSERT_EQ(got.has_value(), c.date.has_value()) << c.text;
        if (got) {
            // Near 1.77e9 a double moves in steps of about 2.4e-7, so the nine-digit fraction
            // cannot be compared exactly.
            EXPECT_NEAR(*got, *c.date, 1e-6) << c.text;
        }
    }
    EXPECT_EQ(AILogReader::date(std::nullopt), std::nullopt);
}

// A temporary home with the tools' folders, files written and dated at will.
class FilesTest : public ::testing::Test {
protected:
    // Must stay above the reader and the paths, since members are initialised in this order and
    // those use it.
    testing::TempDir home;
    // Built before SetUp makes the log folders, so the reader has to cope with folders that appear
    // after its construction.
    AILogReader reader{home.path()};
    fs::path claudeLog = home / ".claude/projects/demo/a.jsonl";
    fs::path codexLog = home / ".codex/sessions/2026/01/01/rollout.jsonl";

    void SetUp() override {
        fs::create_directories(claudeLog.parent_path());
        fs::create_directories(codexLog.parent_path());
    }
    static void write(const fs::path& path, const std::string& bytes, Date modified = kNow - 1) {
        // The unnamed stream is flushed and closed at the end of this statement. If it stayed open
        // past the next one, its late write would replace the modification time set there.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        date(path, modified);
    }
    static void append(const fs::path& path, const std::string& bytes, Date modified = kNow - 1) {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
        date(path, modified);
    }
    // Sets access and modification time in whole seconds, dropping any fraction; a link would be
    // dated itself, not its target.
    static void date(const fs::path& path, Date modified) {
        timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // Null means that the reader has not taken the file on. Otherwise the pointer leads into the
    // reader's own map, so it shows the state after the latest pass.
    const Session* session(const fs::path& path) {
        auto it = reader.sessions().find(path.string());
        return it == reader.sessions().end() ? nullptr : &it->second;
    }
    bool works(const AILogReader::Result& r, const fs::path& path) {
        return std::any_of(r.working.begin(), r.working.end(), [&](auto& w) { return w.session == path.string(); });
    }
};

TEST_F(FilesTest, UnknownFilesAreTakenOnlyWhenRecent) {
    // 600 seconds is over Claude's limit of 300. For Codex, 7 days are 604800 seconds, within the
    // limit of 691200, and the 9 days of the old file are 777600, beyond it.
    write(claudeLog, user(60) + "\n", kNow - 600);
    write(codexLog, rates(70, R"({"primary":{"used_percent":5,"window_minutes":300}})") + "\n", kNow - 7 * 86400);
    auto old = home / ".codex/sessions/old.jsonl";
    write(old, event(10, "task_started") + "\n", kNow - 9 * 86400);
    auto result = reader.read(kNow);
    EXPECT_EQ(session(claudeLog), nullptr) << "ten minutes old: not remembered";
    EXPECT_EQ(session(old), nullptr);
    ASSERT_NE(session(codexLog), nullptr);
    EXPECT_EQ(result.limits.size(), 1u) << "a week-old Codex log counts";

    // Only the file's time changes, not its bytes. The line is found because the first pass kept
    // no offset for this file.
    date(claudeLog, kNow - 5);
    result = reader.read(kNow);
    ASSERT_TRUE(works(result, claudeLog)) << "modified again: read from the start";
    EXPECT_EQ(result.working[0], (AIWork::Work{Tool::claude, kNow - 60 + 0.25, "Website", claudeLog.string()}));
    EXPECT_TRUE(result.idle.contains(codexLog.string()));
}

TEST_F(FilesTest, OnlyCompleteLinesCountAndEachOnce) {
    // The first newline ends the user line and the other two are empty lines, so the offset must
    // pass all three.
    const std::string first = user(60) + "\n\n\n", end = reply("\"end_turn\"");
    write(claudeLog, first + end.substr(0, 40));
    EXPECT_TRUE(works(reader.read(kNow), claudeLog));
    EXPECT_EQ(session(claudeLog)->offset, first.size()) << "empty lines are consumed, the unfinished one is not";
    const auto readSoFar = reader.counters().bytesRead;
    reader.read(kNow);
    EXPECT_EQ(reader.counters().bytesRead, readSoFar) << "an unchanged unfinished line is not read again";

    // Completes the line cut at byte 40. It parses only if the pass goes back to the kept offset
    // and reads the first part again with the rest.
    append(claudeLog, end.substr(40) + "\n");
    auto result = reader.read(kNow);
    EXPECT_FALSE(works(result, claudeLog));
    EXPECT_TRUE(result.idle.contains(claudeLog.string()));
    EXPECT_EQ(session(claudeLog)->offset, fs::file_size(claudeLog));

    append(claudeLog, user(1) + "\n");
    reader.read(kNow);
    EXPECT_TRUE(session(claudeLog)->isWorking) << "the end line was applied once, the new turn after it";
}

TEST_F(FilesTest, AFileThatShrinksIsReadAgainAsNew) {
    write(codexLog, codex(90, "session_meta", R"({"cwd":"/x/App"})") + "\n" + event(80, "task_started") + "\n");
    EXPECT_TRUE(works(reader.read(kNow), codexLog));
    // The new content is shorter than the offset already reached and neither starts work nor names
    // a project, so an idle session without a project shows that the old state was dropped.
    write(codexLog, event(5, "agent_message") + "\n");
    auto result = reader.read(kNow);
    EXPECT_TRUE(result.idle.contains(codexLog.string()));
    EXPECT_EQ(session(codexLog)->project, "");
    EXPECT_EQ(session(codexLog)->offset, fs::file_size(codexLog));
}

TEST_F(FilesTest, PassedResetsReadAsUnusedWithoutChangingWhatIsKept) {
    // The first reset is 600 seconds before kNow and the second 74400 seconds after it, so only
    // the first window reads as unused and loses its reset time.
    write(codexLog, rates(70, R"({"primary":{"used_percent":38,"window_minutes":300,"resets_at":1767225000},)"
                              R"("secondary":{"used_percent":90,"window_minutes":10080,"resets_at":1767300000}})") +
                        "\n");
    auto result = reader.read(kNow);
    EXPECT_EQ(result.limits, (std::vector<AIWork::Limit>{{300, 0, std::nullopt}, {10'080, 0.9, 1'767'300'000}}));
    EXPECT_EQ(reader.limits()->list[0].used, 0.38);
    // This line has no secondary window, and the week disappears from the result: a newer line
    // replaces the whole list instead of merging into it.
    append(codexLog, rates(10, R"({"primary":{"used_percent":2,"window_minutes":300,"resets_at":1767240000}})") + "\n");
    EXPECT_EQ(reader.read(kNow).limits, (std::vector<AIWork::Limit>{{300, 0.02, 1'767'240'000}}))
        << "a newer line still replaces it";
}

TEST_F(FilesTest, QuietWorkIsReportedNeitherWay) {
    // What counts is how long the file has been quiet, not the start 400 seconds ago. At kNow that
    // is 200 seconds; the second pass makes it exactly 300, which already counts as stale.
    write(claudeLog, user(400) + "\n", kNow - 200);
    auto result = reader.read(kNow);
    EXPECT_TRUE(works(result, claudeLog));
    result = reader.read(kNow + 100);
    EXPECT_FALSE(works(result, claudeLog));
    EXPECT_FALSE(result.idle.contains(claudeLog.string()));
}

TEST_F(FilesTest, ALineLongerThanAChunkIsSkippedNotGathered) {
    const std::string huge(AILogReader::chunkSize + 100, 'x');
    // One written whole, one still being written, each followed by a turn that must be read.
    write(claudeLog, R"({"type":"user","pad":")" + huge + "\"}\n" + user(30) + "\n");
    EXPECT_TRUE(works(reader.read(kNow), claudeLog));

    // With no newline yet, the reader has to remember between passes that it is inside a skipped
    // line.
    write(codexLog, event(90, "task_started") + "\n" + R"({"pad":")" + huge);
    reader.read(kNow);
    const Session* s = session(codexLog);
    EXPECT_TRUE(s->skipsLine);
    EXPECT_EQ(s->offset, fs::file_size(codexLog)) << "the skipped bytes are never read again";
    // The tail of the long line holds a task_complete, so the session would stop working if that
    // tail were taken for a line of its own or joined to the part before it.
    append(codexLog, "x\"," + event(1, "task_complete").substr(1) + "\n" + event(1, "agent_message") + "\n");
    auto result = reader.read(kNow);
    EXPECT_TRUE(works(result, codexLog)) << "the rest of the long line is skipped too";
    append(codexLog, event(0, "task_complete") + "\n");
    EXPECT_FALSE(works(reader.read(kNow), codexLog));
    EXPECT_FALSE(session(codexLog)->skipsLine);
}

TEST_F(FilesTest, AGigabyteLineCostsNoMoreMemoryThanAChunk) {
    {
        int fd = ::open(claudeLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);  // a sparse gigabyte without a newline
        ::close(fd);
    }
    // This newline ends the gigabyte line, so the user line after it stands on its own and must be
    // found.
    append(claudeLog, "\n" + user(30) + "\n");
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_TRUE(works(reader.read(kNow), claudeLog));
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak so far, in kilobytes on Linux, so the pass may raise it by less than
    // 64 MiB; gathering the line would take about a gigabyte.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
    fs::remove(claudeLog);
}

TEST_F(FilesTest, BadFilesSpoilNothingElse) {
    write(claudeLog, user(30) + "\n");
    // Garbage, invalid UTF-8 in a project path, a compressed session, a folder and a pipe with
    // the logs' extension, a link loop, and links out of the root.
    auto other = claudeLog.parent_path();
    std::string garbage;
    // 7919 is odd, so the steps run through all 256 byte values before repeating, newline and zero
    // included.
    for (int i = 0; i < 5000; ++i) garbage += char((i * 7919) % 256);
    write(other / "garbage.jsonl", garbage + "\n" + garbage);
    // The bytes ff and fe never occur in UTF-8. Apart from them this line would start a turn, so
    // an idle session shows that it was rejected whole.
    write(other / "utf8.jsonl", R"({"type":"user","timestamp":")" + stamp(5) + "\",\"cwd\":\"/x/\xff\xfe\"}\n");
    write(other / "b.jsonl.zst", user(5) + "\n");
    // Neither this folder nor the pipe below is a regular file, and a plain open of a pipe for
    // reading would wait until something opened it for writing.
    fs::create_directories(other / "folder.jsonl");
    ::mkfifo((other / "pipe.jsonl").c_str(), 0600);
    fs::create_directory_symlink(other, other / "loop");
    auto outside = home / "outside";
    fs::create_directories(outside);
    // A recent, well-formed log, so nothing but the rule on links can keep it out when it is
    // reached through them.
    write(outside / "x.jsonl", user(5) + "\n");
    fs::create_symlink(outside / "x.jsonl", other / "link.jsonl");
    fs::create_directory_symlink(outside, other / "linked");

    auto result = reader.read(kNow);
    std::set<std::string> taken;
    for (const auto& [path, s] : reader.sessions()) taken.insert(fs::path(path).filename());
    EXPECT_EQ(taken, (std::set<std::string>{"a.jsonl", "garbage.jsonl", "utf8.jsonl"}));
    EXPECT_TRUE(works(result, claudeLog));
    EXPECT_TRUE(result.idle.contains((other / "utf8.jsonl").string())) << "the line with invalid UTF-8 is ignored";

    // The session's file replaced by a folder: it is kept as it was, the others still read.
    fs::remove(claudeLog);
    fs::create_directories(claudeLog);
    write(other / "late.jsonl", user(2) + "\n");
    result = reader.read(kNow);
    EXPECT_TRUE(works(result, other / "late.jsonl"));
    EXPECT_NE(session(claudeLog), nullptr);
}

// Here a root is itself a link, which is allowed, unlike a link inside a root. Both roots lead to
// the same file, which must give one session and one entry at work.
TEST_F(FilesTest, RootsThatLeadToOneFolderAreReadOnce) {
    fs::create_directories(home / ".config/claude");
    fs::create_directory_symlink(home / ".claude/projects", home / ".config/claude/projects");
    write(claudeLog, user(30) + "\n");
    auto result = reader.read(kNow);
    EXPECT_EQ(result.working.size(), 1u);
    EXPECT_EQ(reader.sessions().size(), 1u);
}

}  // namespace
}  // namespace pelko
