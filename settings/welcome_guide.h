// The welcome guide for a new user. Its first closing sets hasSeenWelcomeGuide and calls
// onFirstFinish once.
// FIXME: the guide's window and pages come with the onboarding issue; until then show() only
// counts, and close() is what the window's closing will call.
#pragma once

#include <functional>

#include "platform/defaults.h"

namespace pelko {

class WelcomeGuide {
public:
    static WelcomeGuide& shared() {
        static WelcomeGuide guide;
        return guide;
    }

    std::function<void()> onFirstFinish = [] {};

    void show() {
        isShowing_ = true;
        ++shows_;
    }
    void close() {
        if (!isShowing_) return;
        isShowing_ = false;
        auto& defaults = platform::Defaults::standard();
        if (defaults.boolForKey("hasSeenWelcomeGuide")) return;
        defaults.set("hasSeenWelcomeGuide", platform::PropertyValue(true));
        auto finish = onFirstFinish;
        if (finish) finish();
    }

    bool isShowing() const { return isShowing_; }
    int showCount() const { return shows_; }

private:
    bool isShowing_ = false;
    int shows_ = 0;
};

}  // namespace pelko
