/*
 * Tests the reading of Claude's and Codex's logs on a small made-up home folder. Both logs are
 * written first, with stamps counted back from the loop's time; then an AIWork reader starts on
 * the folder, and its limits and current work are checked after the first pass. Claude's log is
 * left in the middle of a line until then, and completing it must bring exactly one finished
 * notice. The folder is removed at the end.
 */
#include "selftest/ai_cases.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "more_addons/ai_work.h"
#include "platform/paths.h"
#include "platform/run_loop.h"

namespace pelko {

namespace {

namespace fs = std::filesystem;

// The instant `secondsAgo` before now, as the tools write it: UTC with milliseconds.
std::string stamp(Date now, double secondsAgo) {
    const Date at = now - secondsAgo;
    // Splits the instant into whole seconds and a remainder: 1000.25 becomes
    // 1970-01-01T00:16:40.250Z. The milliseconds are cut, not rounded, so they can't reach 1000.
    const time_t whole = time_t(std::floor(at));
    tm parts{};
    gmtime_r(&whole, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", int((at - std::floor(at)) * 1000));
    return std::string(text) + millis;
}

// The stop reason goes into the JSON as it is, so a string must bring its own quotes while null
// comes bare.
std::string reply(Date now, const std::string& stopReason) {
    return R"({"type":"assistant","timestamp":")" + stamp(now, 2) +
           R"(","cwd":"/x/Website","message":{"stop_reason":)" + stopReason + "}}\n";
}

// Appends to the file, creating it when it does not exist yet, and dates it at the loop's time
// (the time itself on the program's loop); errors are ignored.
void append(const fs::path& file, const std::string& text, Date now) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
    // Sets both the access and the modification time, in whole seconds.
    const timespec times[2] = {{time_t(now), 0}, {time_t(now), 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

}  // namespace

void testAIUsage(const Check& check, platform::RunLoop& loop, const Wait& wait) {
    // mkdtemp writes the final name over the X's, so the pattern has to be a modifiable string. If
    // it fails, a fixed folder name is used.
    std::string pattern = (platform::paths::temporary() / "pelko-selftest-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    const fs::path folder = made ? fs::path(made) : platform::paths::temporary() / "pelko-selftest";
    const fs::path home = folder / "home";
    std::error_code ignored;
    fs::create_directories(home / ".claude/projects/demo", ignored);
    fs::create_directories(home / ".codex/sessions/2026", ignored);

    const Date now = loop.now();
    const fs::path claude = home / ".claude/projects/demo/a.jsonl";
    // The request is 60 seconds old and neither reply ends the turn, so Claude counts as working
    // since the request.
    append(claude,
           R"({"type":"user","timestamp":")" + stamp(now, 60) + R"(","cwd":"/x/Website","message":{"content":"hi"}})" +
               "\n" + reply(now, "null") + reply(now, "\"tool_use\""),
           now);
    const std::string endTurn = reply(now, "\"end_turn\"");
    // The cut at 40 characters falls inside the timestamp, before the stop reason, so nothing in
    // this piece says yet that the turn is over.
    append(claude, endTurn.substr(0, 40), now);  // the log now ends in an unfinished line

    // The 5-hour limit resets 900 seconds from now and is still valid; the weekly one, with a
    // reset time of 100, is long past.
    const long long reset = (long long)std::trunc(now) + 900;
    auto codexLine = [&](double ago, const std::string& rest) {
        return R"({"timestamp":")" + stamp(now, ago) + "\"," + rest + "}\n";
    };
    const fs::path codex = home / ".codex/sessions/2026/b.jsonl";
    // Only the first token_count entry should set the limits: the later one with another limit_id
    // and the one whose rate_limits is null must not replace them. The closing task_complete
    // leaves Codex idle.
    std::ofstream(codex, std::ios::binary | std::ios::trunc)
        << codexLine(90, R"("type":"session_meta","payload":{"cwd":"/x/App"})")
        << codexLine(80, R"("type":"event_msg","payload":{"type":"task_started"})")
        << codexLine(
               70,
               R"("type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"limit_id":"codex","limit_name":null,"primary":{"used_percent":38.0,"window_minutes":300,"resets_at":)" +
                   std::to_string(reset) +
                   R"(},"secondary":{"used_percent":90.0,"window_minutes":10080,"resets_at":100},"credits":null,"plan_type":"plus"}})")
        << codexLine(
               65,
               R"("type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"limit_id":"codex_other","primary":{"used_percent":99.0,"window_minutes":300,"resets_at":)" +
                   std::to_string(reset) + R"(},"secondary":null}})")
        << codexLine(64, R"("type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":null})")
        << codexLine(60, R"("type":"event_msg","payload":{"type":"task_complete"})");
    // Adds no text; the call is made only to give the file the loop's time.
    append(codex, "", now);

    // Declared before the reader, so it is still there whenever the callback adds to it.
    std::vector<AIWork::Work> finished;
    {
        AIWork ai(loop, home);
        ai.onFinished = [&finished](const AIWork::Work& work) { finished.push_back(work); };
        // The program's loop runs in real time and the reader's passes come back as they end; on
        // a loop with virtual time (the self-test's own test) a pass in flight is awaited in real time.
        auto* manual = dynamic_cast<platform::ManualRunLoop*>(&loop);
        // On a virtual loop, time moves in steps of 0.05 and only between passes, so a slow read
        // doesn't use up the deadline.
        auto await = [&](double seconds, const std::function<bool()>& until) {
            if (!manual) return wait(seconds, until);
            const Date deadline = loop.now() + seconds;
            while (!until() && loop.now() < deadline) {
                if (!ai.isReading())
                    manual->advance(0.05);
                else if (!manual->waitForPosts([&] { return !ai.isReading(); }, 10))
                    return;  // a pass that never ends fails the case rather than the run
            }
        };
        ai.setRunning(true, true);
        await(5, [&] { return ai.hasRead.get(); });

        const auto& limits = ai.limits.get();
        std::vector<double> used;
        std::vector<std::string> titles;
        for (const auto& limit : limits) {
            used.push_back(limit.used);
            titles.push_back(limit.title());
        }
        // 38 percent reads as 0.38, while the expired 90 percent reads as 0 and has no reset text.
        // The window lengths give the titles: 300 minutes is 5 hours and 10080 is a week.
        // Comparing the list first ensures that front and back exist.
        check("Codex's plan limits are shown, and forgotten once they reset",
              used == std::vector<double>{0.38, 0.0} &&
                  titles == std::vector<std::string>{"5-hour limit", "This week"} &&
                  limits.front().resetText(loop.now()).has_value() && !limits.back().resetText(loop.now()));

        const auto& working = ai.working.get();
        // The work should have begun 60 seconds before the stamps were made, so the sum is near 0;
        // the margin of 8 covers the time the first pass took.
        check("Claude is seen working, Codex finished", working && working->tool == AIWork::Tool::claude &&
                                                            working->project == "Website" &&
                                                            std::abs(working->since - loop.now() + 60) < 8);

        // The rest of the line, with its line break, makes the end_turn entry complete.
        append(claude, endTurn.substr(40), loop.now());
        await(8, [&] { return !finished.empty(); });
        // A count of one also shows that Codex, already done when the reader started, isn't
        // announced.
        check("and is announced once when it's done",
              finished.size() == 1 && finished[0].tool == AIWork::Tool::claude && !ai.working.get());
        // The reader is stopped before its folder is deleted.
        ai.setRunning(false, false);
    }
    fs::remove_all(folder, ignored);
}

}  // namespace pelko
