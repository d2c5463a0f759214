/*
 * Maps page values to raw names and back through one table, answers per-page questions, and builds
 * the page order. defaultOrder asks the add-ons for their pages, and completeOrder puts a saved
 * order in front of it.
 */
#include "core/notch_page.h"

#include <algorithm>
#include <array>

#include "addons/add_on.h"
#include "platform/raw_names.h"

namespace pelko {

namespace {
// Indexed by the enum's numeric value, so the names must stand in the order of NotchPage::Value:
// tray is 3 and names[3] is "tray".
constexpr std::array<std::string_view, 22> names{
    "media",    "clock",      "mirror",    "tray",    "clipboard", "calendar",  "weather",   "notes",
    "stats",    "focus",      "whereWasI", "moments", "codex",     "reminders", "batteries", "teleprompter",
    "launcher", "calculator", "breathe",   "warm",    "drives",    "gallery"};
}  // namespace

std::string_view NotchPage::rawName() const {
    return names[static_cast<size_t>(value)];
}

std::optional<NotchPage> parseNotchPage(std::string_view raw) {
    return parseRawName<NotchPage>(names, raw);
}

std::optional<AddOn> NotchPage::addOn() const {
    // The first add-on whose page has this value wins; a page that no add-on claims gives nullopt.
    for (AddOn a : AddOn::allCases())
        if (auto p = a.page(); p && p->value == value) return a;
    return std::nullopt;
}

bool NotchPage::types() const {
    switch (value) {
        case notes:
        case reminders:
        case teleprompter:
        case calculator:
        case moments:
            return true;
        default:
            return false;
    }
}

bool NotchPage::scrolls() const {
    switch (value) {
        case tray:
        case clipboard:
        case calendar:
        case weather:
        case notes:
        case whereWasI:
        case reminders:
        case batteries:
        case teleprompter:
        case launcher:
        case drives:
        case gallery:
            return true;
        default:
            return false;
    }
}

const std::vector<NotchPage>& NotchPage::allCases() {
    static const std::vector<NotchPage> all = allRawCases<NotchPage>(names);
    return all;
}

const std::vector<NotchPage>& NotchPage::defaultOrder() {
    static const std::vector<NotchPage> order = [] {
        std::vector<NotchPage> v{media, clock};
        for (AddOn a : AddOn::allCases())
            if (auto p = a.page()) v.push_back(*p);
        return v;
    }();
    return order;
}

std::vector<NotchPage> NotchPage::completeOrder(const std::vector<NotchPage>& saved) {
    std::vector<NotchPage> out;
    auto take = [&](NotchPage p) {
        // Both loops below pass through here, so a saved list that names these two cannot bring
        // them back.
        if (p == mirror || p == gallery) return;
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    };
    // Saved pages go first so that their order wins. Saved {notes, clock, notes} gives notes,
    // clock, then media and the remaining add-on pages.
    for (NotchPage p : saved) take(p);
    for (NotchPage p : defaultOrder()) take(p);
    return out;
}

}  // namespace pelko
