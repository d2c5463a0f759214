// The self-test mode: runs the named cases against the real models, prints one "PASS" or
// "FAIL" line each and a summary, and ends the process with status 0 (all passed) or 1.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

// Never returns.
[[noreturn]] void runSelfTest();

// Every case and the summary, on the given loop; returns the exit status.
int runSelfTestCases(std::ostream& out, platform::RunLoop& loop);

}  // namespace pelko
