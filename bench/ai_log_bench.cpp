// The AI log reader: a pass over a tree of 1 000 unchanged session files (goal: at most 5 ms),
// and the first read of a 200 MB log (goal: at least 1 GB/s through the byte pre-filter), for a
// Codex log, where most lines are turned down before decoding, and a Claude log, where the turn
// lines are decoded too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "more_addons/ai_log_reader.h"
#include "platform/clock.h"

using namespace pelko;
namespace fs = std::filesystem;

namespace {

// mkdtemp swaps the X's for a unique suffix in place, hence the writable buffer, and creates the
// folder. Nothing removes it on its own: each benchmark ends with remove_all.
fs::path scratch(const char* name) {
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    return fs::path(::mkdtemp(pattern.data()));
}

// Filler prose of at least `length` bytes: whole words are added until the size is reached, so it
// may run over by part of a word. The index is computed, not random (i = 1 gives 5, "without "),
// so each run reads the same bytes. The words hold no quote or backslash, so the text goes into a
// JSON string unescaped.
std::string text(size_t length) {
    std::string s;
    const char* words[] = {"the ", "reader ", "follows ", "session ", "logs ", "without ", "changing ", "them. "};
    for (size_t i = 0; s.size() < length; ++i) s += words[(i * 5 + i / 3) % 8];
    return s;
}

const std::string kStamp = "2026-12-26T10:00:00.000Z";

// Whole JSON lines until `bytes` is reached, so the log ends on a newline and overshoots by less
// than one line.
std::string codexLog(size_t bytes) {
    std::string out, body = text(1800);
    for (size_t n = 0; out.size() < bytes; ++n) {
        // Of each 40 lines, one is a token count, one starts a task and 38 are messages carrying
        // the 1800-byte body, so nearly all the bytes lie in messages.
        if (n % 40 == 0)
            out +=
                R"({"timestamp":")" + kStamp +
                R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
                std::to_string(n) +
                R"(}},"rate_limits":{"limit_id":"codex","primary":{"used_percent":12.0,"window_minutes":300,"resets_at":1798000000},"secondary":{"used_percent":40.0,"window_minutes":10080,"resets_at":1798500000}}}})"
                "\n";
        else if (n % 40 == 1)
            out += R"({"timestamp":")" + kStamp +
                   R"(","type":"event_msg","payload":{"type":"task_started"}})"
                   "\n";
        else
            out +=
                R"({"timestamp":")" + kStamp +
                R"(","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
                body +
                R"("}]}})"
                "\n";
    }
    return out;
}

std::string claudeLog(size_t bytes) {
    std::string out, body = text(1800);
    // Closes the timestamp's quote and ends on a comma, so it fits only between kStamp and another
    // key.
    const std::string head = R"(","cwd":"/home/me/Website","sessionId":"1","version":"2.0.0","gitBranch":"main",)";
    for (size_t n = 0; out.size() < bytes; ++n) {
        switch (n % 4) {
            case 0:
                out += R"({"parentUuid":null,"isSidechain":false,"type":"user","timestamp":")" + kStamp + head +
                       R"("message":{"role":"user","content":[{"type":"tool_result","content":")" + body +
                       R"("}]}})"
                       "\n";
                break;
            case 1:
                out += R"({"parentUuid":"a","isSidechain":false,"type":"assistant","timestamp":")" + kStamp + head +
                       R"("message":{"role":"assistant","content":[{"type":"text","text":")" + body +
                       R"("}],"stop_reason":"tool_use","usage":{"input_tokens":10}}})"
                       "\n";
                break;
            // Takes remainders 2 and 3, so half the lines are snapshots and the other half are
            // user and assistant lines.
            default:
                out += R"({"type":"file-history-snapshot","messageId":"b","snapshot":{"trackedFileBackups":{"a":")" +
                       body +
                       R"("}}})"
                       "\n";
        }
    }
    return out;
}

void PassOverUnchangedTree(benchmark::State& state) {
    const fs::path home = scratch("pelko-ai-tree");
    for (int f = 0; f < 1000; ++f) {
        // Folders 10 to 19 with 100 files each: file 250 goes into 12.
        fs::path folder = home / ".codex/sessions/2026/12" / std::to_string(10 + f / 100);
        fs::create_directories(folder);
        std::ofstream(folder / ("rollout-" + std::to_string(f) + ".jsonl"))
            << R"({"timestamp":")" << kStamp << R"(","type":"session_meta","payload":{"cwd":"/x/App"}})"
            << "\n"
            << R"({"timestamp":")" << kStamp << R"(","type":"event_msg","payload":{"type":"task_started"}})"
            << "\n";
    }
    const Date now = platform::systemNow();
    AILogReader reader(home);
    // The untimed first read takes in all the files, leaving the loop to measure only passes that
    // find nothing new.
    reader.read(now);
    // SkipWithError doesn't return: the loop is skipped, but the function runs on to remove_all.
    if (reader.sessions().size() != 1000) state.SkipWithError("not every file was taken");
    const auto read = reader.counters().bytesRead;
    for (auto _ : state) benchmark::DoNotOptimize(reader.read(now));
    // The byte counter must stand where the first read left it; any rise means the timing included
    // reading files again.
    if (reader.counters().bytesRead != read) state.SkipWithError("an unchanged file was read again");
    fs::remove_all(home);
}
BENCHMARK(PassOverUnchangedTree)->Unit(benchmark::kMillisecond);

void FirstRead(benchmark::State& state, bool codex) {
    const fs::path home = scratch("pelko-ai-big");
    const fs::path folder = home / (codex ? ".codex/sessions/2026" : ".claude/projects/site");
    fs::create_directories(folder);
    const std::string log = codex ? codexLog(200'000'000) : claudeLog(200'000'000);
    std::ofstream(folder / "big.jsonl", std::ios::binary) << log;
    const Date now = platform::systemNow();
    for (auto _ : state) {
        // A new reader each time, since one that had already read the file would pass over it as
        // unchanged.
        AILogReader reader(home);
        auto result = reader.read(now);
        if (result.working.size() != 1) state.SkipWithError("the session was not read");
    }
    // Turns the time into bytes per second for the 1 GB/s goal, which here means about 200 ms an
    // iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(log.size()));
    fs::remove_all(home);
}
void FirstReadCodex200MB(benchmark::State& state) {
    FirstRead(state, true);
}
void FirstReadClaude200MB(benchmark::State& state) {
    FirstRead(state, false);
}
// A fixed count spares the library trial runs to find one, each of which would build and write the
// 200 MB log again.
BENCHMARK(FirstReadCodex200MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstReadClaude200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
