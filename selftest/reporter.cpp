/*
 * Writes the self-test's results, counts the failures, and turns the run loop while a case waits.
 * Output is flushed after each line, so what was reported is not lost if a later case crashes.
 */
#include "selftest/reporter.h"

#include <ostream>

#include "platform/run_loop.h"

namespace pelko {

void SelfTestReporter::check(std::string_view name, bool passed) {
    out_ << (passed ? "PASS" : "FAIL") << ' ' << name << '\n';
    out_.flush();
    if (!passed) ++failures_;
}

void SelfTestReporter::reportLine(std::string_view line) {
    out_ << line << '\n';
    out_.flush();
    if (line.rfind("FAIL ", 0) == 0) ++failures_;
}

Check SelfTestReporter::checker() {
    // Holds a pointer to this reporter, which must outlive every copy of the check.
    return [this](std::string_view name, bool passed) { check(name, passed); };
}

void SelfTestReporter::printSummary() {
    if (failures_ == 0) out_ << "All passed\n";
    else out_ << failures_ << " failed\n";
    out_.flush();
}

void waitOn(platform::RunLoop& loop, double seconds, const std::function<bool()>& until) {
    Date deadline = loop.now() + seconds;
    auto* manual = dynamic_cast<platform::ManualRunLoop*>(&loop);
    // The condition is tested before each step, so one that already holds returns at once. With
    // none given, the full time passes.
    while (loop.now() < deadline && !(until && until())) {
        // Virtual time would outrun a worker (the tray's archive): give it a moment of real
        // time at each step.
        if (manual) manual->waitForFiles(0.002);
        loop.runUntil(loop.now() + 0.05);
    }
}

Wait makeWait(platform::RunLoop& loop) {
    return [&loop](double seconds, const std::function<bool()>& until) { waitOn(loop, seconds, until); };
}

}  // namespace pelko
