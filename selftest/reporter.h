// The self-test's reporter: one "PASS" or "FAIL" line per case, a failure count, and the
// summary line and exit status that end the run.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

// What every suite is handed: the case name and whether it passed.
using Check = std::function<void(std::string_view name, bool passed)>;
// The bounded wait: turns the main run loop for at most the seconds, or until the condition holds.
using Wait = std::function<void(double seconds, const std::function<bool()>& until)>;

class SelfTestReporter {
public:
    explicit SelfTestReporter(std::ostream& out) : out_(out) {}

    void check(std::string_view name, bool passed);
    // A line a suite printed itself in the same format; a "FAIL" line counts as a failure.
    void reportLine(std::string_view line);
    Check checker();

    int64_t failures() const { return failures_; }
    // "All passed", or the count and "failed".
    void printSummary();
    int exitStatus() const { return failures_ == 0 ? 0 : 1; }

private:
    std::ostream& out_;
    int64_t failures_ = 0;
};

// Turns the loop in steps of 0.05 s until the condition holds or the seconds are up.
void waitOn(platform::RunLoop& loop, double seconds, const std::function<bool()>& until);
Wait makeWait(platform::RunLoop& loop);

}  // namespace pelko
