// Stay awake: while on, a hold keeps the display and the computer from sleeping on idle. The
// tab strip's button switches it; the registry switches it off with the add-on. Nothing
// releases it on a timer.
#pragma once

#include "platform/idle_inhibitor.h"
#include "platform/published.h"

namespace pelko {

class StayAwake : public ObservableObject {
public:
    static constexpr const char* reason = "Pelko: Stay awake";

    // Without an inhibitor of its own it takes the shared one at each switch-on, so a registry
    // made before the program installed the desktop's form still reaches it.
    explicit StayAwake(platform::IdleInhibitor* inhibitor = nullptr) : inhibitor_(inhibitor) {}
    ~StayAwake() override { set(false); }
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    // True exactly while the hold is taken.
    Published<bool> isOn{this, false};
    platform::IdleInhibitor::Hold assertion() const { return assertion_; }

    // On takes the hold (isOn stays false when the desktop refuses it); off releases it.
    void set(bool on) {
        if (on == isOn.get()) return;
        if (!on) {
            if (holder_) holder_->release(assertion_);
            holder_ = nullptr;
            assertion_ = platform::IdleInhibitor::none;
            isOn = false;
            return;
        }
        holder_ = inhibitor_ ? inhibitor_ : &platform::IdleInhibitor::shared();
        assertion_ = holder_->inhibit(reason);
        if (assertion_ == platform::IdleInhibitor::none) holder_ = nullptr;
        isOn = assertion_ != platform::IdleInhibitor::none;
    }

private:
    platform::IdleInhibitor* inhibitor_;
    platform::IdleInhibitor* holder_ = nullptr;  // the one that holds assertion_
    platform::IdleInhibitor::Hold assertion_ = platform::IdleInhibitor::none;
};

}  // namespace pelko
