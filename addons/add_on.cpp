/*
 * Answers what the program needs to know about an add-on from static data alone. The texts and the
 * symbol come from one table indexed by the enum value, while tint and page come from switches
 * over the same value. parseAddOn() goes the other way, from a stored name to a value, and
 * initial() uses it to turn a saved list into the enabled set. The lists for display and for new
 * users are built on first call and then shared by reference. The table's order must match the
 * enum's, since lookup, parsing and allCases() all treat a row's index as the value.
 */
#include "addons/add_on.h"

#include <array>

#include "core/notch_page.h"
#include "core/platform_words.h"
#include "platform/raw_names.h"

namespace pelko {

namespace {

// One row, filled by position, so the texts must stay in this field order. The views point into
// string literals, which live for the whole run, so the accessors can hand them out without
// copying. The raw name is what saved sets hold: changing one makes initial() drop that add-on
// from an existing user's choice.
struct Entry {
    std::string_view raw, title, shortTitle, symbol, tagline, detail;
};

// In declaration order; an empty short title means the title.
constexpr std::array<Entry, 25> catalogue{{
    {"tray", "File tray", "", "tray.full.fill", "Somewhere to drop files",
     "Drop files on the notch to hold them, then drag them out, AirDrop or zip them."},
    {"clipboard", "Clipboard history", "Clipboard", "doc.on.clipboard.fill", "Everything you copied",
     "The last things you copied. Click one to copy it again."},
    {"calendar", "Calendar", "", "calendar", "Today and tomorrow",
     "What's on today and tomorrow, with Join buttons for video calls."},
    {"weather", "Weather", "", "cloud.sun.fill", "Now and next, anywhere",
     "Now and the next few hours, for as many places as you like."},
    {"notes", "Notes", "", "square.and.pencil", "Jot it down", "A scratchpad that's always one hover away."},
    {"stats", "System stats", "Stats", "gauge.with.dots.needle.50percent", "How hard your Mac works",
     "Processor, memory, disk and network."},
    {"focus", "Focus timer", "Focus", "target", "Work, break, repeat",
     "Work and break sessions, counting down beside the camera."},
    {"lockArt", "Lock Screen cover art", "Lock Screen", "lock.display", "Covers, wall to wall",
     "The cover fills your Lock Screen while music plays, with playback controls."},
    {"awake", "Stay awake", "", "cup.and.saucer.fill", "Stops your Mac sleeping",
     "A button that stops your Mac and its screen going to sleep."},
    {"colour", "Colour picker", "Colours", "eyedropper", "Any colour on screen",
     "Pick any colour on screen and copy its hex code."},
    {"downloads", "Downloads", "", "arrow.down.circle.fill", "Know when it lands",
     "Follows a download as it goes, and tells you when it lands."},
    {"whereWasI", "Where was I?", "", "arrow.uturn.backward", "Pick up where you left off",
     "Back from lunch? Shows what you were doing, with one click to carry on, and what you missed."},
    {"moments", "Moments", "", "wand.and.stars", "Ready before every call",
     "Has the right things ready before, during and after a call, when it's time to leave, and at night."},
    {"codex", "Codex limits", "", "chevron.left.forwardslash.chevron.right", "How much you've used",
     "How much of your Codex limits you've used, and when they reset."},
    {"reminders", "Reminders", "", "checklist", "What's due today",
     "What's due in Apple Reminders. Tick things off or add new ones."},
    {"batteries", "Batteries", "", "battery.75percent", "Every device's charge",
     "Your Mac, headphones, keyboard and mouse, with a warning when one runs low. Also shows your MacBook's "
     "battery health."},
    {"teleprompter", "Teleprompter", "", "text.alignleft", "Read it by the camera",
     "Your script scrolling just under the camera, so you look like you're looking."},
    {"launcher", "Apps and shortcuts", "Launcher", "square.grid.2x2.fill", "Your favourite apps",
     "Favourite apps, and anything from Apple's Shortcuts app."},
    {"calculator", "Calculator", "", "plus.forwardslash.minus", "Quick sums",
     "Type a sum or tap it in. Understands percentages."},
    {"breathe", "Breathe", "", "wind", "A calm minute", "A minute of slow breathing, when you need one."},
    {"capture", "Copy text from the screen", "Copy text", "text.viewfinder", "Words from any picture",
     "Select any part of the screen and its words are copied, even from a picture."},
    {"warm", "Warm screen", "Warmth", "sun.horizon.fill", "Softer colours at night",
     "A warmer, softer screen in the evening. It comes on slowly, and steps aside in Photos and other apps where "
     "colour matters."},
    {"headphones", "Headphone helper", "Headphones", "headphones", "No surprise sound",
     "For wired headphones, and wireless ones other than AirPods: when they disconnect, the sound pauses instead "
     "of playing out loud. With AirPods, it keeps calls sounding clear."},
    {"drives", "USB drives", "Drives", "externaldrive.fill", "Eject without the fuss",
     "See how full a USB stick or SD card is, eject it safely, and find out what's stopping it if it won't go."},
    {"screenshots", "Screenshots", "Screenshots", "camera.viewfinder", "Copy, share, tidy",
     "Each new screenshot drops into the notch, ready to copy, or to copy the words from. Old ones can be tidied "
     "off your Desktop."},
}};

// The value is the row number: weather is 3 and reads the fourth row. Nothing checks the range, so
// the value must be one of the enumerators, 0 to 24.
const Entry& entry(AddOn a) {
    return catalogue[static_cast<size_t>(a.value)];
}

}  // namespace

// The inverse of parseAddOn(). Returned exactly as in the table, without platformWords(), because
// it is matched byte for byte when read back.
std::string_view AddOn::rawName() const {
    return entry(*this).raw;
}
std::string_view AddOn::title() const {
    return entry(*this).title;
}
// Stats has a short title and gives "Stats" instead of "System stats"; weather leaves it empty and
// gives "Weather". So the result is never empty as long as each row has a title.
std::string_view AddOn::shortTitle() const {
    auto& e = entry(*this);
    return e.shortTitle.empty() ? e.title : e.shortTitle;
}
std::string_view AddOn::symbol() const {
    return entry(*this).symbol;
}
// The catalogue's texts are literals, so their views end in a terminating zero.
std::string_view AddOn::tagline() const {
    return platformWords(entry(*this).tagline.data());
}
// Passes a bare pointer as tagline() does, so the length is lost and the text must be a whole
// literal. A view cut from a longer text would run on to that text's end.
std::string_view AddOn::detail() const {
    return platformWords(entry(*this).detail.data());
}

// An empty result means the add-on can be offered. This only explains: it takes nothing out of
// starters(), groups() or gallery(), so whoever shows an add-on has to ask here, as the grid's
// tile does.
std::optional<std::string_view> AddOn::whyUnavailable() const {
    // Linux has no window layer above the screen locker for the cover to show in.
    if (value == lockArt) return "Nothing shows over a Linux lock screen.";
    return std::nullopt;
}

// Several add-ons share a tint, for example blue for the tray, downloads, whereWasI and the
// launcher, so a tint can't identify one. There is no default case, which lets a compiler warn
// when a new enumerator is left out.
Color AddOn::tint() const {
    using namespace colors;
    switch (value) {
        case tray:
            return blue;
        case clipboard:
            return indigo;
        case calendar:
            return red;
        case weather:
            return cyan;
        case notes:
            return yellow;
        case stats:
            return green;
        case focus:
            return purple;
        case lockArt:
            return gray;
        case awake:
            return brown;
        case colour:
            return pink;
        case downloads:
            return blue;
        case whereWasI:
            return blue;
        case moments:
            return indigo;
        case codex:
            return Color::sRGB(0.25, 0.60, 0.54);
        case reminders:
            return orange;
        case batteries:
            return green;
        case teleprompter:
            return brown;
        case launcher:
            return blue;
        case calculator:
            return orange;
        case breathe:
            return teal;
        case capture:
            return indigo;
        case warm:
            return orange;
        case headphones:
            return pink;
        case drives:
            return gray;
        case screenshots:
            return teal;
    }
    // Reached only by a value outside the enumerators, and needed so that every path returns.
    return gray;
}

// The header only declares NotchPage, so a caller of this method must include core/notch_page.h to
// have the complete type.
std::optional<NotchPage> AddOn::page() const {
    switch (value) {
        case tray:
            return NotchPage::tray;
        case clipboard:
            return NotchPage::clipboard;
        case calendar:
            return NotchPage::calendar;
        case weather:
            return NotchPage::weather;
        case notes:
            return NotchPage::notes;
        case stats:
            return NotchPage::stats;
        case focus:
            return NotchPage::focus;
        case whereWasI:
            return NotchPage::whereWasI;
        case moments:
            return NotchPage::moments;
        case codex:
            return NotchPage::codex;
        case reminders:
            return NotchPage::reminders;
        case batteries:
            return NotchPage::batteries;
        case teleprompter:
            return NotchPage::teleprompter;
        case launcher:
            return NotchPage::launcher;
        case calculator:
            return NotchPage::calculator;
        case breathe:
            return NotchPage::breathe;
        case warm:
            return NotchPage::warm;
        case drives:
            return NotchPage::drives;
        // The seven add-ons without a page are named here rather than left to a default, so that a
        // new enumerator draws a compiler warning instead of silently having no page.
        case lockArt:
        case awake:
        case colour:
        case downloads:
        case capture:
        case headphones:
        case screenshots:
            return std::nullopt;
    }
    return std::nullopt;
}

// Compares with each raw name in turn and makes the index of the match the value: "notes" is found
// at index 4, which is AddOn::notes. "Notes", an empty name or an unknown one matches no row and
// gives nothing.
std::optional<AddOn> parseAddOn(std::string_view raw) {
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].raw == raw) return AddOn(static_cast<AddOn::Value>(i));
    return std::nullopt;
}

// Built from the table's size, so a new row joins without a change here. The list is static and
// the returned reference stays good for the whole run.
const std::vector<AddOn>& AddOn::allCases() {
    static const std::vector<AddOn> all = [] {
        std::vector<AddOn> v;
        for (size_t i = 0; i < catalogue.size(); ++i) v.push_back(static_cast<AddOn::Value>(i));
        return v;
    }();
    return all;
}

// Written by hand, unlike allCases(), so a new add-on must be put in one group here: 6, 6, 7 and 6
// make the 25. The headings are fixed on the first call, together with the lists.
const std::vector<std::pair<std::string, std::vector<AddOn>>>& AddOn::groups() {
    static const std::vector<std::pair<std::string, std::vector<AddOn>>> list{
        {"Your day", {whereWasI, moments, calendar, weather, reminders, focus}},
        {"Music and files", {lockArt, downloads, screenshots, tray, clipboard, notes}},
        {platformWords("Your Mac"), {batteries, warm, headphones, drives, awake, launcher, stats}},
        {"Handy tools", {calculator, capture, colour, teleprompter, breathe, codex}},
    };
    return list;
}

// Also kept by hand, and independent of both the enum's order and the groups'. A new add-on left
// out here would be missing from the gallery, though it could still be parsed and saved.
const std::vector<AddOn>& AddOn::gallery() {
    static const std::vector<AddOn> list{whereWasI,    moments,    weather,  calendar,   notes,   tray,   clipboard,
                                         reminders,    focus,      launcher, batteries,  codex,   stats,  calculator,
                                         teleprompter, downloads,  lockArt,  awake,      capture, colour, breathe,
                                         warm,         headphones, drives,   screenshots};
    return list;
}

// The order written here has no effect, since the set sorts by enum value. lockArt belongs to it
// even where whyUnavailable() gives a reason.
const std::set<AddOn>& AddOn::starters() {
    static const std::set<AddOn> set{whereWasI, moments,   calendar,  weather, lockArt,
                                     downloads, batteries, reminders, focus,   awake};
    return set;
}

// The saved list is tested first, so an empty one means the user switched everything off and does
// not bring the starters back. A saved {"notes", "gone"} gives just notes, since the unknown name
// is dropped. hasUsedPelko matters only when nothing was saved: it keeps an update from switching
// add-ons on for someone who never chose them.
std::set<AddOn> AddOn::initial(const std::optional<std::vector<std::string>>& saved, bool hasUsedPelko) {
    if (saved) return knownNames<AddOn>(*saved, parseAddOn);
    if (hasUsedPelko) return {};
    return starters();
}

}  // namespace pelko
