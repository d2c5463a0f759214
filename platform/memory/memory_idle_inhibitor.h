// Holds kept in memory, for tests: what is held, and a switch that makes the next requests fail.
#pragma once

#include <map>

#include "platform/idle_inhibitor.h"

namespace pelko::platform {

class MemoryIdleInhibitor final : public IdleInhibitor {
public:
    Hold inhibit(const std::string& reason) override {
        if (refuses) return none;
        holds_[++last_] = reason;
        return last_;
    }
    void release(Hold hold) override { holds_.erase(hold); }
    std::optional<std::vector<std::string>> listedHolds() override {
        std::vector<std::string> reasons;
        for (auto& [hold, reason] : holds_) reasons.push_back(reason);
        return reasons;
    }

    bool declareUserActivity() override {
        ++activity;
        return true;
    }

    bool refuses = false;
    int activity = 0;  // declarations of user activity so far
    size_t count() const { return holds_.size(); }

private:
    std::map<Hold, std::string> holds_;
    Hold last_ = none;
};

}  // namespace pelko::platform
