/*
 * Takes three models through their working life on the caller's loop: notes are written and read
 * back, the stats are opened and closed, and a focus session is paused, resumed, ended and
 * stopped. Each case builds its own models, so none depends on another's state. The waits are
 * given a condition that never holds, so they run for their full length.
 */
#include "selftest/add_on_model_cases.h"

#include <chrono>
#include <string>
#include <vector>

#include "addons/focus_timer.h"
#include "addons/quick_notes.h"
#include "addons/stats_page.h"
#include "addons/system_stats.h"
#include "platform/run_loop.h"

namespace pelko {

void testQuickNotes(const Check& check, const std::filesystem::path& folder, platform::RunLoop& loop) {
    // The last four bytes are one UTF-8 character, so the check also covers text beyond ASCII.
    const std::string note = "Buy milk \xF0\x9F\xA5\x9B";
    {
        // The first model ends with this block, so the second can get the text only from the file.
        QuickNotes first(loop, folder / "Notes.txt");
        first.text = note;
        first.flush();
    }
    QuickNotes second(loop, folder / "Notes.txt");
    check("notes are saved", second.text.get() == note);
}

void testSystemStats(const Check& check, SelfTestReporter& reporter, const Wait& wait, platform::RunLoop& loop) {
    SystemStats stats(loop);
    stats.appeared();
    // The wait is on the loop's clock, which can run ahead of the processor's: a share of the
    // processor needs real time between two readings, so sampling goes on until some has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    SystemStats::Sample s;
    // At least one sample is taken. If five real seconds bring no processor use, the loop ends
    // anyway and the check on s.cpu fails.
    do {
        wait(2, [] { return false; });
        s = stats.now.get();
    } while (s.cpu <= 0 && std::chrono::steady_clock::now() < deadline);
    stats.disappeared();
    // The processor's share runs from 0 to 1 and is cut, not rounded: 0.376 prints as 37%.
    reporter.reportLine("stats: cpu " + std::to_string(int(s.cpu * 100)) + "%, memory " +
                        StatsPage::gigabytes(s.memoryUsed) + " of " + StatsPage::gigabytes(s.memoryTotal) +
                        " GB, disk free " + StatsPage::size(s.diskFree) + ", down " + StatsPage::size(s.down) + "/s");
    // Any use at all: a small machine or a container can hold less than a gigabyte in use.
    check("stats look sensible", s.cpu > 0 && s.cpu <= 1 && s.memoryUsed > 0 && s.memoryTotal > s.memoryUsed &&
                                     s.diskFree > 0 && s.diskTotal > s.diskFree);
    // Counted after the page has closed, so one more reading in the next two seconds fails the
    // check.
    size_t entries = stats.cpuHistory->size();
    wait(2, [] { return false; });
    check("stats stop when the page closes", stats.cpuHistory->size() == entries);
}

void testFocusTimer(const Check& check, const Wait& wait, platform::RunLoop& loop) {
    using Phase = FocusTimer::Phase;
    FocusTimer focus(loop);
    std::vector<Phase> done;
    focus.onDone = [&done](Phase p) { done.push_back(p); };
    focus.start(Phase::work, 1);
    wait(0.3, [] { return false; });
    focus.pause();
    double r = focus.remaining(loop.now());
    // About 0.7 of the one-second session is left at the pause, so 1.2 seconds would end it if it
    // were still running.
    wait(1.2, [] { return false; });
    // The exact comparison holds only if the time left stays frozen while the loop's clock moves
    // on.
    check("a paused session doesn't run out",
          done.empty() && focus.remaining(loop.now()) == r && focus.isActive() && !focus.isRunning());
    focus.resume();
    wait(1.5, [] { return false; });
    check("a work session ends and a break is next", done == std::vector<Phase>{Phase::work} &&
                                                         focus.phase.get() == Phase::rest &&
                                                         focus.finished.get() == 1 && !focus.isActive());
    // Stopping during a break shows that the phase returns to work instead of staying at rest.
    focus.start(Phase::rest, 5);
    focus.stop();
    check("stopping goes back to the start", !focus.isActive() && focus.phase.get() == Phase::work);
}

}  // namespace pelko
