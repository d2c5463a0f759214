// The self-test's quick-notes, system-stats and focus-timer cases: new models of their own
// (never the registry's), a note in a temporary folder, and waits on the main loop.
#pragma once

#include <filesystem>

#include "selftest/reporter.h"

namespace pelko {

void testQuickNotes(const Check& check, const std::filesystem::path& folder, platform::RunLoop& loop);
// Prints the "stats: …" information line through the reporter.
void testSystemStats(const Check& check, SelfTestReporter& reporter, const Wait& wait, platform::RunLoop& loop);
void testFocusTimer(const Check& check, const Wait& wait, platform::RunLoop& loop);

}  // namespace pelko
