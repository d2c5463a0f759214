// Test support: runs the real helper (the Perl host with the built library) and collects its
// report lines, its standard error and its exit status.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/test_env.h"

namespace pelko::testing {

class HelperRun {
public:
    // `environment` is added to the inherited one.
    HelperRun(platform::RunLoop& loop, std::map<std::string, std::string> environment);

    bool write(std::string_view bytes) { return process_->write(bytes); }
    void closeInput() { process_->closeInput(); }
    // Waits for the next report line; a null JSON value when none came in time.
    nlohmann::json nextReport(double timeout = liveLimit);
    // Waits for the exit; none when it did not come in time.
    std::optional<int> waitForExit(double timeout = liveLimit);

    const std::string& standardError() const { return error_; }
    const std::string& output() const { return output_; }
    size_t reportsTaken() const { return taken_; }

private:
    platform::RunLoop& loop_;
    std::unique_ptr<platform::Process> process_;
    std::string output_, error_;
    std::vector<std::string> lines_;
    size_t taken_ = 0;
    std::optional<int> status_;
};

}  // namespace pelko::testing
