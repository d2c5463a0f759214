// Test support: the fake MPRIS player (testing/fake_mpris_player.cpp) run as a process, what it
// says read back and lines told to it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace pelko::testing {

class FakePlayer {
public:
    // Starts the player (testing/fake_mpris_player.cpp says what the arguments are) with the
    // environment added to the inherited one.
    FakePlayer(platform::RunLoop& loop, const std::map<std::string, std::string>& environment,
               std::vector<std::string> arguments);
    // Waits until the player has said this line.
    bool said(const std::string& line);
    bool hasSaid(const std::string& line) const { return said_.find(line + "\n") != std::string::npos; }
    void tell(const std::string& line) { process_->write(line + "\n"); }
    std::optional<int> waitForExit();
    pid_t pid() const { return process_->pid(); }

private:
    platform::RunLoop& loop_;
    std::unique_ptr<platform::Process> process_;
    std::string said_;
    std::optional<int> status_;
};

}  // namespace pelko::testing
