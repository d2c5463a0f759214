/*
 * Turns the moments settings into form rows and writes what the user picks back to the same store.
 * rows() is the entry point: it draws the switches from the static table, then adds the leave
 * picker and the wind-down picker while their moments are on. The callbacks hold the address of
 * the Settings store and build a fresh MomentsOptions when they run, so they may outlive the
 * object that made the rows but not the store itself.
 */
#include "moments/moments_options.h"

#include <algorithm>

#include "core/platform_words.h"
#include "platform/time_zone.h"
#include "platform/ui/binding.h"
#include "platform/ui/controls.h"

namespace pelko {

using namespace ui;

// The table is a function-local static, built on the first call and shared after that, so the
// returned reference stays valid for the rest of the program.
const std::array<MomentsOptions::Switch, 6>& MomentsOptions::switches() {
    static const std::array<Switch, 6> all{{
        {MomentKind::morning, "Good morning",
         platformWords("The first time you use your Mac each morning: the weather, your first event, what's due and "
                       "any birthdays.")},
        {MomentKind::ready, "Before a video call",
         "A mirror, a mic check, your headphones and the Join button, five minutes ahead."},
        {MomentKind::timeLeft, "During a call",
         "The time left beside the camera, and a nudge five minutes before it's due to end."},
        {MomentKind::followUp, "After a call", "Asks if there's anything to follow up, and adds it to Reminders."},
        {MomentKind::leave, "Before you head out",
         "For events with an address: directions, and whether it looks like rain."},
        {MomentKind::windDown, "Winding down",
         "Tomorrow's first thing, and a way to stop the music and dim the screen."},
    }};
    return all;
}

bool MomentsOptions::isOn(MomentKind kind) const {
    return settings.moments->contains(kind);
}

// Edits a copy of the set and assigns it back whole, so the store sees one write. Setting a kind
// to the state it already has leaves the same set.
void MomentsOptions::set(MomentKind kind, bool on) {
    auto kinds = settings.moments.get();
    if (on)
        kinds.insert(kind);
    else
        kinds.erase(kind);
    settings.moments = kinds;
}

std::string MomentsOptions::leaveText(int minutes) {
    return std::to_string(minutes) + " minutes before";
}

// With 45 stored the result is 2; with 20 stored find() reaches the end and the result is empty.
std::optional<int> MomentsOptions::leaveIndex() const {
    auto at = std::find(leaveChoices.begin(), leaveChoices.end(), settings.leaveMinutes.get());
    if (at == leaveChoices.end()) return std::nullopt;
    return int(at - leaveChoices.begin());
}

void MomentsOptions::chooseLeave(int minutes) {
    settings.leaveMinutes = minutes;
}

// Sends the stored minutes through a real date and back, which moves a time the clock skips. 1350
// gives 22 and 30; the stored value is not touched.
std::pair<int, int> MomentsOptions::windDownShown(Date now) const {
    const auto zone = platform::TimeZone::current();
    const auto today = zone.civil(now);
    const int w = settings.windDownAt.get();
    const auto shown = zone.civil(zone.date(today.year, today.month, today.day, w / 60, w % 60));
    return {shown.hour, shown.minute};
}

void MomentsOptions::pickWindDown(int hour, int minute) {
    settings.windDownAt = hour * 60 + minute;
}

Views MomentsOptions::rows(Date now) const {
    Settings* s = &settings;
    Views rows;
    for (const auto& sw : switches()) {
        const MomentKind kind = sw.kind;
        rows.push_back(Toggle(sw.title, sw.detail,
                              Binding<bool>{[s, kind] { return MomentsOptions{*s}.isOn(kind); },
                                            [s, kind](const bool& on) { MomentsOptions{*s}.set(kind, on); }}));
    }
    if (isOn(MomentKind::leave)) {
        std::vector<std::string> texts;
        for (int m : leaveChoices) texts.push_back(leaveText(m));
        // A stored number outside the choices is passed as -1, which is no position in texts.
        // texts follows the order of leaveChoices, so the picked index maps straight back to its
        // minutes.
        rows.push_back(Picker(leaveTitle, texts, leaveIndex().value_or(-1),
                              [s](int i) { MomentsOptions{*s}.chooseLeave(leaveChoices[size_t(i)]); }));
    }
    if (isOn(MomentKind::windDown)) {
        auto [hour, minute] = windDownShown(now);
        rows.push_back(LabeledContent(windDownTitle, HourMinutePicker(windDownTitle, hour, minute, [s](int h, int m) {
                                          MomentsOptions{*s}.pickWindDown(h, m);
                                      })));
    }
    return rows;
}

}  // namespace pelko
