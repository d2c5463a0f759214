/*
 * Checks the catalogue of add-ons and live activities, and two holds that keep the desktop awake,
 * reporting through the check it is given. The gallery and starter cases compare fixed lists with
 * the sets chosen for new, updated and returning users. The symbol case gathers names from several
 * sources and looks each up until one fails. The last case switches real holds on and off and asks
 * the desktop's own list whether they are there.
 */
#include "selftest/add_on_cases.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "addons/add_on.h"
#include "addons/stay_awake.h"
#include "media/screen_light.h"
#include "more_addons/ai_work.h"
#include "notch/live_extra.h"
#include "platform/bundle.h"
#include "platform/idle_inhibitor.h"
#include "platform/ui/symbols.h"
#include "settings/add_on_picture.h"

namespace pelko {

namespace {

bool eachOnce(const std::vector<AddOn>& list) {
    // Equal sizes and a count of one for each case together rule out gaps and repeats: for cases
    // A, B and C, the list A, A, B has the right size but fails on A.
    const auto& all = AddOn::allCases();
    if (list.size() != all.size()) return false;
    return std::all_of(all.begin(), all.end(), [&](AddOn a) { return std::count(list.begin(), list.end(), a) == 1; });
}

// Whether the desktop lists a hold of this program under the reason.
bool systemSees(const std::string& reason) {
    auto listed = platform::IdleInhibitor::shared().listedHolds();
    // When no list can be had, the answer is false, the same as for a reason that isn't listed.
    return listed && std::find(listed->begin(), listed->end(), reason) != listed->end();
}

}  // namespace

void testGallery(const Check& check) {
    std::vector<AddOn> grouped;
    for (const auto& [title, list] : AddOn::groups()) grouped.insert(grouped.end(), list.begin(), list.end());
    const auto& all = AddOn::allCases();
    const bool pictured = std::all_of(all.begin(), all.end(), [](AddOn a) {
        std::error_code error;
        // With the error code passed in, a failed lookup counts as a missing picture instead of
        // throwing.
        return std::filesystem::is_regular_file(AddOnPicture::resource(a), error);
    });
    check("every add-on has a place in Settings and a picture", eachOnce(grouped) && pictured);
    check("every add-on is in the gallery once", eachOnce(AddOn::gallery()));
}

void testStarters(const Check& check) {
    using Names = std::vector<std::string>;
    check("someone new starts with ten add-ons",
          AddOn::initial(std::nullopt, false) == AddOn::starters() && AddOn::starters().size() == 10);
    // No saved choice plus the update flag gives no add-ons at all, but live activities still
    // start with pairs.
    check("an update switches nothing on",
          AddOn::initial(std::nullopt, true).empty() &&
              LiveExtra::initial(std::nullopt, true) == std::set<LiveExtra>{LiveExtra::pairs});
    const auto& extras = LiveExtra::allCases();
    check("someone new starts with every live activity",
          LiveExtra::initial(std::nullopt, false) == std::set<LiveExtra>(extras.begin(), extras.end()) &&
              extras.size() == 8 && LiveExtra::initial(Names{"song"}, false) == std::set<LiveExtra>{LiveExtra::song});
    // An empty saved list is a choice and stays empty, unlike nullopt, which gives a new user the
    // starters. A saved name that no longer matches an add-on, such as "gone", is dropped and the
    // rest is kept.
    check("a saved choice is kept, even none at all",
          AddOn::initial(Names{}, false).empty() &&
              AddOn::initial(Names{"notes", "gone"}, true) == std::set<AddOn>{AddOn::notes});
    const auto& starters = AddOn::starters();
    check("none of the starters asks for something sensitive",
          std::none_of(starters.begin(), starters.end(), [](AddOn a) {
              return a == AddOn::clipboard || a == AddOn::capture || a == AddOn::teleprompter || a == AddOn::codex;
          }));
}

void testSymbols(const Check& check) {
    std::vector<std::string> names;
    for (AddOn a : AddOn::allCases()) names.emplace_back(a.symbol());
    for (LiveExtra e : LiveExtra::allCases()) names.emplace_back(e.symbol());
    for (AIWork::Tool t : {AIWork::Tool::claude, AIWork::Tool::codex}) names.push_back(AIWork::symbol(t));
    // The loops above don't gather these device symbols, so they are listed by hand.
    for (const char* device :
         {"keyboard.fill", "magicmouse.fill", "rectangle.and.hand.point.up.left.fill", "square.2.layers.3d.fill"})
        names.emplace_back(device);
    // Stops at the first name without a glyph.
    bool all = std::all_of(names.begin(), names.end(), [](const std::string& n) { return ui::symbolExists(n); });
    check("every symbol exists", all);
}

void testStayAwake(const Check& check) {
    StayAwake awake;
    awake.set(true);
    // Read while the hold is on; the check below needs both this answer and the one after release.
    const bool seen = systemSees(StayAwake::reason);
    awake.set(false);
    check("stay awake reaches the desktop, and is released", seen && !systemSees(StayAwake::reason));
    ScreenLight light;
    light.set(true);
    // The second call is deliberate: one switch-off must still release everything, which would
    // fail if each switch-on took a hold of its own.
    light.set(true);
    const bool held = systemSees(ScreenLight::reason);
    light.set(false);
    check("so does the cover's, and it lets go completely", held && !light.isOn() && !systemSees(ScreenLight::reason));
}

}  // namespace pelko
