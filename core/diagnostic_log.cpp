/*
 * Sends each notice to the system log and then, with the time in front, to a file. The loggers for
 * the program's areas are function-local statics, so a log's folder is looked up and created on
 * the first call for that area. Most of them name the same file, where their lines mix in the
 * order they are written.
 */
#include "core/diagnostic_log.h"

#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/system_log.h"
#include "platform/time_text.h"

namespace pelko {

DiagnosticLog::DiagnosticLog(std::string c, std::string fileName) : category(std::move(c)) {
    auto folder = platform::paths::logs();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure only loses the file half
    file = folder / fileName;
}

// The message is copied as it is, so one with line breaks of its own takes up several lines.
std::string DiagnosticLog::line(Date date, std::string_view message) {
    std::string text = platform::timeWithSeconds(date);
    text += "  ";
    text += message;
    text += '\n';
    return text;
}

void DiagnosticLog::notice(std::string_view message) const {
    // The system log comes first and does not depend on the file. The time below is taken from the
    // main run loop, so a test that installs its own loop controls it.
    platform::systemLog(category, message);
    // Appending creates a missing file; an existing one is never replaced.
    platform::appendToFile(file, line(platform::RunLoop::main().now(), message));
}

const DiagnosticLog& appLog() {
    static const DiagnosticLog log("app", "pelko.log");
    return log;
}
const DiagnosticLog& lockLog() {
    static const DiagnosticLog log("lock", "pelko.log");
    return log;
}
// Shares category and file with lockLog(), so neither tells the two loggers' notices apart.
const DiagnosticLog& artLog() {
    static const DiagnosticLog log("lock", "pelko.log");
    return log;
}
const DiagnosticLog& airPodsLog() {
    static const DiagnosticLog log("airpods", "airpods.log");
    return log;
}
const DiagnosticLog& spotlightLog() {
    static const DiagnosticLog log("spotlight", "pelko.log");
    return log;
}
const DiagnosticLog& updateLog() {
    static const DiagnosticLog log("updates", "pelko.log");
    return log;
}

}  // namespace pelko
