// The AI coding tools at work, from their session logs. Held by the add-on registry.
// FIXME: the log reader and plan limits come with the AI-at-work issue; until then switching
// keeps only the state.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"

namespace pelko {

class AIWork : public ObservableObject {
public:
    enum class Tool { claude, codex };
    static Color tint(Tool t) {
        return t == Tool::claude ? Color::sRGB(0.91, 0.52, 0.38) : Color::sRGB(0.45, 0.78, 0.72);
    }
    static std::string symbol(Tool t) {
        return t == Tool::codex ? "chevron.left.forwardslash.chevron.right" : "sparkle";
    }

    struct Work {
        Tool tool = Tool::claude;
        Date since = 0;
        std::string project;  // the project folder's name
        std::string session;
        bool operator==(const Work&) const = default;
    };

    Published<std::optional<Work>> working{this};
    std::function<void(const Work&)> onFinished;

    // Follow the tools at work, read their plan limits; the same request again changes nothing.
    void setRunning(bool work, bool limits) {
        followsWork_ = work;
        readsLimits_ = limits;
    }
    bool followsWork() const { return followsWork_; }
    bool readsLimits() const { return readsLimits_; }

private:
    bool followsWork_ = false, readsLimits_ = false;
};

}  // namespace pelko
