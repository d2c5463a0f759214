// Where-was-I: what happened while the user was away, told when they come back.
// FIXME: only the absence and the notes are here; the recorder (trail, stories) comes with the moments issue.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"
#include "platform/uuid.h"

namespace pelko {

class WhereWasI : public ObservableObject {
public:
    struct Happening {
        Uuid id = Uuid::make();
        std::string symbol;
        Color tint;
        std::string title;
        std::string detail;
        std::function<void()> open;  // run when the user picks it; may be empty
    };

    // Notes a happening while the user is away, newest first, at most 8; ignored while present.
    void note(Happening happening);
    // Begins an absence (ignored when one has begun) and ends it.
    void leave(Date at);
    void comeBack(Date at);
    bool isAway() const { return leftAt_.has_value(); }
    const std::vector<Happening>& happened() const { return happened_; }

    // A span of seconds as short text: "1 min" … "59 min", "1 hour" … "23 hours", "1 day", "2 days" ….
    static std::string duration(double seconds);

private:
    std::optional<Date> leftAt_;
    std::vector<Happening> happened_;
};

}  // namespace pelko
