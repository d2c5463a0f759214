/*
 * Builds the settings page for live activities from two fixed tables, one for the switches and one
 * for the choice of what leads. The switches read and write the shared set through setLiveExtra,
 * which also sees to what an activity needs in order to work. The picker knows only positions, so
 * its titles and its answer handler have to count in the same way.
 */
#include "core/platform_words.h"
#include "moments/calendar_reminders.h"
#include "platform/ui/controls.h"
#include "settings/settings_panes.h"

namespace pelko {

using namespace ui;

namespace {

// Holds bare pointers, so the texts must last as long as the table; string literals do.
struct ExtraText {
    LiveExtra extra;
    const char* title;
    const char* detail;
};

// Built on first use and then kept. The order of the rows is the order of the switches on the
// page.
const std::vector<ExtraText>& extraTexts() {
    static const std::vector<ExtraText> rows = {
        {LiveExtra::pairs, "More than one at once",
         "A second and third show in small circles on either side. Click a circle to swap it into the notch."},
        {LiveExtra::song, "Song changes", "The title drops down for a moment when a new song starts."},
        {LiveExtra::event, "Next event", "Counts down the last 15 minutes before something in your calendar."},
        {LiveExtra::call, "Calls and recordings", "Which app is using your microphone, and for how long."},
        {LiveExtra::agent, "AI at work",
         platformWords("When Claude Code or Codex is working on this Mac, and a note when it finishes.")},
        {LiveExtra::charging, "Charging", "The battery level stays in view while it charges, until it's full."},
        {LiveExtra::rain, "Rain on the way",
         "When rain or snow is due in the next two hours. Uses the Weather add-on."},
        {LiveExtra::done, "When it's done",
         "A copy, AirDrop or upload that took a while has finished. Pelko never looks inside the files."},
    };
    return rows;
}

// Without a download's progress to follow here, a download never leads: it is not offered.
const std::vector<NotchPresentation>& leadChoices() {
    static const std::vector<NotchPresentation> all = {
        NotchPresentation::music,    NotchPresentation::timer, NotchPresentation::focus, NotchPresentation::stopwatch,
        NotchPresentation::call,     NotchPresentation::event, NotchPresentation::agent, NotchPresentation::rain,
        NotchPresentation::charging, NotchPresentation::awake};
    return all;
}

}  // namespace

// Changes a copy of the set and writes it back whole. Switching on can have a follow-up: the next
// event asks for calendar access, and rain turns on the Weather add-on it draws from.
void setLiveExtra(Settings& settings, LiveExtra extra, bool on) {
    auto extras = settings.liveExtras.get();
    // Switching off touches only the set: the Weather add-on stays on, as it may be wanted for
    // itself.
    if (!on) {
        extras.erase(extra);
        settings.liveExtras = extras;
        return;
    }
    extras.insert(extra);
    settings.liveExtras = extras;
    if (extra == LiveExtra::event) {
        // There may be no running calendar object; the choice is stored already and only the
        // request is left out.
        if (auto* calendar = CalendarReminders::live()) calendar->requestAccess();
    } else if (extra == LiveExtra::rain) {
        // Through the add-on itself, which writes the whole set back and saves it.
        AddOn(AddOn::weather).set(true);
    }
}

View ActivitiesPane(Settings& settings) {
    // The handlers keep this pointer, so the settings must outlive the page.
    Settings* s = &settings;
    Views toggles;
    for (const auto& row : extraTexts()) {
        // A copy of its own for the handlers below, which run after the loop has ended.
        LiveExtra extra = row.extra;
        // Linux desktops publish no progress of copies and uploads for it to follow.
        if (extra == LiveExtra::done) {
            toggles.push_back(UnavailableToggle(row.title, "Linux desktops don't say how copies and uploads go."));
            continue;
        }
        toggles.push_back(Toggle(row.title, row.detail,
                                 Binding<bool>{[s, extra] { return s->liveExtras.get().count(extra) > 0; },
                                               [s, extra](const bool& on) { setLiveExtra(*s, extra, on); }}));
    }
    // Position 0 stands for no fixed choice, so the table's entries are shifted by one: timer, at
    // index 1, is shown at 2, and picking 2 stores leadChoices()[1].
    std::vector<std::string> titles{"The most pressing"};
    int selected = 0;
    for (size_t i = 0; i < leadChoices().size(); ++i) {
        titles.emplace_back(leadChoices()[i].activityTitle());
        // A stored choice that isn't in the table matches nothing and leaves the picker at
        // position 0.
        if (settings.leadActivity.get() == leadChoices()[i]) selected = int(i) + 1;
    }
    View lead = Picker("When there's a choice, show", titles, selected, [s](int i) {
        s->leadActivity = i == 0 ? std::nullopt : std::optional<NotchPresentation>(leadChoices()[size_t(i - 1)]);
    });
    return Form("activities-pane", {FormSection{std::nullopt, std::move(toggles), std::nullopt},
                                    FormSection{std::nullopt, {lead}, std::nullopt}});
}

}  // namespace pelko
