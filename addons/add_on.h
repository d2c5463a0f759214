// The closed list of optional add-ons and what is known of each without running it: its
// stored name, texts, symbol, page and the starting set. Sets of add-ons are kept by the
// settings store as sorted arrays of raw names; a name that is none of these gives no add-on.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/color.h"

namespace pelko {

struct NotchPage;  // core/notch_page.h

// A value type over a closed set: `AddOn a = AddOn::tray;`, `switch (a)`, sets and maps work.
struct AddOn {
    // Declaration order is the catalogue's, and the order of the add-on pages in the default page order.
    enum Value {
        tray,
        clipboard,
        calendar,
        weather,
        notes,
        stats,
        focus,
        lockArt,
        awake,
        colour,
        downloads,
        whereWasI,
        moments,
        codex,
        reminders,
        batteries,
        teleprompter,
        launcher,
        calculator,
        breathe,
        capture,
        warm,
        headphones,
        drives,
        screenshots,
    };
    constexpr AddOn(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    std::string_view rawName() const;
    std::string_view title() const;
    std::string_view shortTitle() const;  // falls back to the title
    std::string_view symbol() const;
    std::string_view tagline() const;
    std::string_view detail() const;
    Color tint() const;
    // The page of the same name; none for the add-ons without a page.
    std::optional<NotchPage> page() const;
    // For an add-on this system cannot show, the one line that says why: wherever it is offered
    // it is shown greyed and off with it. The add-on stays in the catalogue and the starting set.
    std::optional<std::string_view> whyUnavailable() const;

    static const std::vector<AddOn>& allCases();
    // The four groups of the settings pane, each in its own order; together every add-on once.
    static const std::vector<std::pair<std::string, std::vector<AddOn>>>& groups();
    // All add-ons in the gallery's display order.
    static const std::vector<AddOn>& gallery();
    // The ten a new user starts with.
    static const std::set<AddOn>& starters();
    // The enabled set at launch: a saved array decides alone (its known names, even none); with
    // nothing saved, none for an earlier user and the starters for a new one.
    static std::set<AddOn> initial(const std::optional<std::vector<std::string>>& saved, bool hasUsedPelko);

    // Switches this add-on on or off for the user: the whole set is assigned back to the shared
    // settings store (so every subscriber hears it, changed or not) and saved at once; switching
    // the calendar or moments on asks the running calendar for access. It lives with the add-on
    // models (addons/add_on_set.cpp, library pelko_addons), above the settings store it changes.
    void set(bool on) const;

    Value value;
};

// Exact and case-sensitive.
std::optional<AddOn> parseAddOn(std::string_view raw);

}  // namespace pelko
