// A small logger per area of the program: each notice goes to the system log under the
// area's category and, as one line (the time of day with seconds, two spaces, the message),
// to a plain-text file in the logs folder, which is appended to and never trimmed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace pelko {

struct DiagnosticLog {
    // The file lies in the logs folder, which is created (with any missing parents) here.
    DiagnosticLog(std::string category, std::string fileName);

    std::string category;
    std::filesystem::path file;

    // Never fails towards the caller: a line that cannot be written is lost.
    void notice(std::string_view message) const;

    // The file's line for a message at a date, in the user's zone and locale.
    static std::string line(Date date, std::string_view message);
};

// The per-area logs, made on first use.
const DiagnosticLog& appLog();        // "app", pelko.log
const DiagnosticLog& lockLog();       // "lock", pelko.log
const DiagnosticLog& artLog();        // "lock", pelko.log (the lock-screen cover)
const DiagnosticLog& airPodsLog();    // "airpods", airpods.log
const DiagnosticLog& spotlightLog();  // "spotlight", pelko.log
const DiagnosticLog& updateLog();     // "updates", pelko.log

}  // namespace pelko
