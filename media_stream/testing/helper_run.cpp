/*
 * Runs the helper under its interpreter and cuts its standard output into lines, which
 * nextReport() parses as JSON one by one in the order they came. The callbacks only gather; the
 * waiting calls run the loop.
 */
#include "media_stream/testing/helper_run.h"

#include "media_stream/helper_host.h"

namespace pelko::testing {

HelperRun::HelperRun(platform::RunLoop& loop, std::map<std::string, std::string> environment) : loop_(loop) {
    platform::Process::Options options;
    options.pipeError = true;
    options.extraEnvironment = std::move(environment);
#ifdef PELKO_HELPER_PRELOAD
    // Set after the caller's entries, so it replaces an LD_PRELOAD among them.
    options.extraEnvironment["LD_PRELOAD"] = PELKO_HELPER_PRELOAD;
#endif
    process_ = platform::Process::start(loop, helperInterpreter, {"-e", helperLoaderScript, PELKO_MEDIA_LIBRARY},
                                        options);
    if (!process_) return;
    process_->onOutput = [this](std::string_view bytes) {
        output_ += bytes;
        // A chunk may end inside a line: the unfinished tail stays in output_ until its newline
        // comes.
        for (size_t feed; (feed = output_.find('\n')) != std::string::npos; output_.erase(0, feed + 1)) {
            lines_.push_back(output_.substr(0, feed));
        }
    };
    process_->onError = [this](std::string_view bytes) { error_ += bytes; };
    process_->onExit = [this](int status) { status_ = status; };
}

nlohmann::json HelperRun::nextReport(double timeout) {
    // An exit ends the wait too, but lines still untaken are handed out first.
    if (!loop_.runWhileWaiting([&] { return lines_.size() > taken_ || status_; }, timeout) || lines_.size() <= taken_) {
        return nullptr;
    }
    // With exceptions off, a malformed line gives a discarded value, not null, and still counts as
    // taken.
    return nlohmann::json::parse(lines_[taken_++], nullptr, false);
}

std::optional<int> HelperRun::waitForExit(double timeout) {
    loop_.runWhileWaiting([&] { return status_.has_value(); }, timeout);
    return status_;
}

}  // namespace pelko::testing
