/*
 * Builds the option rows and applies their changes directly to the published settings. The picker
 * turns the stored minutes into an index of choices() and a picked index back into minutes, while
 * the detail switch goes through setDetail, which may wait for an answer before it stores
 * anything.
 */
#include "moments/where_was_i_options.h"

#include <algorithm>

#include "platform/accessibility.h"
#include "platform/ui/controls.h"

namespace pelko {

using namespace ui;

const std::vector<std::pair<int, std::string>>& WhereWasIOptions::choices() {
    static const std::vector<std::pair<int, std::string>> list{
        {1, "1 minute"}, {5, "5 minutes"}, {15, "15 minutes"}, {30, "30 minutes"}, {60, "1 hour"}};
    return list;
}

void WhereWasIOptions::setDetail(bool on) const {
    Published<bool>* detail = &settings.whereDetail;
    if (!on || platform::isProcessTrustedForAccessibility()) {
        *detail = on;
        return;
    }
    // With no way to ask, the setting stays as it was rather than going on without the trust.
    if (!explain) return;
    // The answer can come after this struct is gone, so the callback holds the setting's address
    // and a copy of openSettings instead of this.
    explain([detail, open = openSettings](bool goOn) {
        if (!goOn) return;
        if (open) open();
        *detail = true;
    });
}

Views WhereWasIOptions::body() const {
    std::vector<std::string> names;
    for (const auto& [minutes, name] : choices()) names.push_back(name);
    const auto& list = choices();
    const int minutes = settings.whereMinutes.get();
    auto at = std::find_if(list.begin(), list.end(), [minutes](const auto& c) { return c.first == minutes; });
    // A stored count that is none of the choices shows no choice picked.
    const int selected = at == list.end() ? -1 : int(at - list.begin());
    Published<int>* setting = &settings.whereMinutes;
    // The copy keeps setDetail callable after body() returns and still refers to the same
    // Settings.
    WhereWasIOptions self = *this;
    return {Picker(minutesLabel, names, selected, [setting](int i) { *setting = choices()[size_t(i)].first; }),
            Toggle(popsUpLabel, Binding<bool>::to(settings.wherePopsUp)),
            Toggle(detailTitle, detailLine,
                   Binding<bool>{[s = &settings] { return s->whereDetail.get(); },
                                 [self](const bool& on) { self.setDetail(on); }})};
}

}  // namespace pelko
