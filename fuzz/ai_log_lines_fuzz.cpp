// The AI log reader's line decoders: the input is a run of lines, fed to a Claude session and a
// Codex session. Whatever they hold, a session ends with a sane state and the plan limits with
// used fractions within 0 to 1, sorted shortest window first.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "more_addons/ai_log_reader.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AILogReader reader("/nonexistent");
    AILogReader::Session claude, codex;
    codex.tool = AIWork::Tool::codex;
    const Date now = 1'767'225'600;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const auto line = bytes.substr(start, end - start);
        reader.line(line, claude, now);
        reader.line(line, codex, now);
        (void)AILogReader::date(line);
        start = end + 1;
    }
    if (claude.isWorking && std::isnan(claude.since)) std::abort();
    if (const auto& limits = reader.limits()) {
        int64_t previous = INT64_MIN;
        for (const auto& limit : limits->list) {
            if (!(limit.used >= 0 && limit.used <= 1) || limit.minutes < previous) std::abort();
            previous = limit.minutes;
        }
    }
    return 0;
}
