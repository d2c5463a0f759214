// The teleprompter's notch page. Writing: the script editor with its placeholder, the pace
// slider (60 to 260 words a minute), the reading time and Start. Reading: the script rolls up
// through the page at the pace, redrawn at most 60 times a second and not at all while paused;
// a tap or Pause holds it, Resume or a second tap goes on, Stop ends it, and so does reaching
// the end. While a reading is under way the notch is held open; leaving the page ends it.
#pragma once

#include <functional>

#include "more_addons/teleprompter.h"
#include "platform/run_loop.h"
#include "platform/ui/view.h"

namespace pelko {

struct TeleprompterPage {
    Teleprompter& prompter;
    Published<bool>& holdsOpen;          // the view model's
    std::function<void()> requestClose;  // the view model's: closes the notch
    platform::RunLoop& loop;             // its clock is the page's "now"

    static constexpr double start = 26;  // where the first line stands before reading
    static constexpr double frameInterval = 1.0 / 60;
    static constexpr const char* placeholder = "Paste or type what you want to say";

    ui::View body() const;
    ui::View writing() const;
    ui::View reading() const;
    // The rolling script at one moment.
    ui::View roll(Date at) const;
    // The reading time under the slider: empty for a script without words.
    static std::string readingTime(const Teleprompter& prompter);
};

}  // namespace pelko
