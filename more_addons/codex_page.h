// The codex add-on's page in the open notch: one card per Codex usage window, side by side,
// with its name, the share used in large digits, a level bar and the reset time; or an empty
// state before anything is known. It only reads the model and asks it for a pass when it
// appears:
//
//   CodexPage{AddOns::shared().ai}.body()
#pragma once

#include "more_addons/ai_work.h"
#include "platform/ui/view.h"

namespace pelko {

struct CodexPage {
    AIWork& ai;

    // Redrawn on the minute, so each reset line moves from time only to weekday and time.
    ui::View body() const;
    static ui::View card(const AIWork::Limit& limit, Date now);
    // Red from 90 % used, orange from 75 %, else the Codex tint.
    static ui::Color barColor(double used);
};

}  // namespace pelko
