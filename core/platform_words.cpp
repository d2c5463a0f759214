/*
 * Swaps texts written for one system for the texts a Linux desktop shows, by exact lookup of the
 * whole text. The pairs live in one table inside entries(); platformWords builds a hash map from
 * it on its first call and answers from that map afterwards. platformWordsTable hands out the same
 * table, so a test sees exactly the pairs that the lookup uses. Everything rests on string
 * literals: the table, the map's keys and the returned pointers all refer to their characters and
 * copy none.
 */
#include "core/platform_words.h"

#include <unordered_map>

namespace pelko {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Left the text as the program has it, right what a Linux desktop's user reads instead: "your
// computer" (or "this laptop" where only a laptop fits) for the machine, "the desktop" and "your
// desktop's settings" for the system and its settings, the shortcuts folder by its path, Super and
// Ctrl for the keys, the scroll for a trackpad's swipe, and the desktop's own programs in the demo.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> table{
        // The settings window.
        {"Instead of macOS", "Instead of the desktop"},
        {"Use Pelko instead of macOS pop-ups", "Use Pelko instead of the desktop's pop-ups"},
        {"Hides the macOS pop-ups, so you only see Pelko's.", "Hides the desktop's pop-ups, so you only see Pelko's."},
        {"Switch Pelko on under Accessibility. These stay off until you do.",
         "Give Pelko the permission with Allow\u2026 below. Until then this stays off."},
        {"What macOS will say: that Pelko could control your Mac and reach all your data, including messages, mail and "
         "photos. That is how macOS describes this permission for every app.\n\n"
         "What Pelko does with it: catches the volume and brightness keys so only its own pop-ups show, moves Apple's "
         "Spotlight bar under the notch, and, if you use Where was I?, reads the title and file of the window in "
         "front. "
         "Only the ones you switch on, and nothing leaves your Mac.\n\n"
         "It's optional. Everything else in Pelko works without it, and you can turn it off at any time in System "
         "Settings \u203a Privacy & Security.",
         "Your desktop asks nothing for this: it is a permission you give Pelko here, and it lets Pelko read the "
         "keyboard and the window in front.\n\n"
         "What Pelko does with it: catches the volume and brightness keys so only its own pop-ups show and, if you use "
         "Where was I?, reads the title of the window in front. Only the ones you switch on, and nothing leaves your "
         "computer.\n\n"
         "It's optional. Everything else in Pelko works without it, and you can take it back at any time in Pelko's "
         "settings \u203a Instead of the desktop."},
        {"These two, and the window titles in the Where was I? add-on, need the macOS Accessibility permission. macOS "
         "describes it as letting an app control your Mac and reach all your data. Pelko uses it only for the ones you "
         "switch on. Everything else in Pelko works without it.",
         "Volume and brightness, and the window titles in the Where was I? add-on, need the Accessibility "
         "permission, which you give Pelko here: it lets Pelko read the keyboard and the window in front. Pelko uses "
         "it only for the ones you switch on. Everything else in Pelko works without it."},
        {"Leave music, calls and charging to macOS", "Leave music, calls and charging to the desktop"},
        {"Show a handle in the menu bar", "Show a handle at the top of the screen"},
        {"A short bar in the middle of the menu bar shows where to point.",
         "A short bar at the top of the screen, in the middle, shows where to point."},
        {"The MacBook's screen", "This laptop's screen"},
        {"When Claude Code or Codex is working on this Mac, and a note when it finishes.",
         "When Claude Code or Codex is working on this computer, and a note when it finishes."},
        {"Timers and alarms ring while your Mac is awake and Pelko is running. They can't wake a sleeping Mac.",
         "Timers and alarms ring while your computer is awake and Pelko is running. They can't wake a sleeping "
         "computer."},
        {"New versions install by themselves while you're not using your Mac.",
         "New versions install by themselves while you're not using your computer."},
        {"Stays on your Mac.", "Stays on your computer."},
        {"Reads the logs Codex keeps on this Mac. Nothing is sent.",
         "Reads the logs Codex keeps on this computer. Nothing is sent."},
        {"The picture is deleted straight away. Nothing leaves your Mac.",
         "The picture is deleted straight away. Nothing leaves your computer."},
        {"Only new screenshots are looked at. Nothing leaves your Mac.",
         "Only new screenshots are looked at. Nothing leaves your computer."},
        {"While music plays. On battery, for 10 minutes after you last touch your Mac.",
         "While music plays. On battery, for 10 minutes after you last touch your computer."},
        {"The first time you use your Mac each morning: the weather, your first event, what's due and any birthdays.",
         "The first time you use your computer each morning: the weather, your first event, what's due and any "
         "birthdays."},
        {"Keep the Mac's microphone", "Keep the computer's microphone"},
        {"Your Mac's notch, finally useful.", "The top of your screen, finally useful."},
        {"Your Mac", "Your computer"},

        // The add-ons' catalogue.
        {"Drop files on the notch to hold them, then drag them out, AirDrop or zip them.",
         "Drop files on the notch to hold them, then drag them out or zip them."},
        {"How hard your Mac works", "How hard your computer works"},
        {"Stops your Mac sleeping", "Stops your computer sleeping"},
        {"A button that stops your Mac and its screen going to sleep.",
         "A button that stops your computer and its screen going to sleep."},
        {"What's due in Apple Reminders. Tick things off or add new ones.",
         "What's due in your reminders. Tick things off or add new ones."},
        {"Your Mac, headphones, keyboard and mouse, with a warning when one runs low. Also shows your MacBook's "
         "battery health.",
         "Your computer, headphones, keyboard and mouse, with a warning when one runs low. Also shows your laptop's "
         "battery health."},
        {"Favourite apps, and anything from Apple's Shortcuts app.",
         "Favourite apps, and anything in your shortcuts folder."},

        // The welcome guide.
        {"macOS will ask before Pelko uses anything else, such as your Downloads folder. You can always say no.",
         "Pelko reads only what the add-ons you switch on need, such as your Downloads folder. You can switch any of "
         "them off."},

        // The notch and its pages.
        {"You can unplug your Mac.", "You can unplug your computer."},
        {"MacBook", "This laptop"},
        {"MacBook Battery Health", "Laptop Battery Health"},
        {"MacBook Battery", "Laptop Battery"},
        {"MacBook battery health, ", "Laptop battery health, "},
        {"How much your MacBook's battery holds now, against when it was new. Below 80%, Apple suggests "
         "replacing it. macOS evens this out, so System Settings can show a little more.",
         "How much this laptop's battery holds now, against when it was new. Below 80%, it's worth replacing."},
        {"Use Codex on this Mac and your limits show here.", "Use Codex on this computer and your limits show here."},
        {"Add your favourite apps, and shortcuts from Apple's Shortcuts app.",
         "Add your favourite apps, and shortcuts from ~/.config/pelko/shortcuts."},
        {"None yet. Make one in the Shortcuts app.", "None yet. Put a program in ~/.config/pelko/shortcuts."},
        {"Mac Sound Output", "Sound Output"},
        {"Add Google, iCloud or Exchange to your Mac and it shows here.",
         "Add a calendar to your desktop and it shows here."},
        {"Allow it in System Settings and today's events show here.",
         "Add a calendar in your calendar program and today's events show here."},
        {"Open System Settings", "Open Settings"},
        {"Set Pelko to Always Allow under \u201cPaste from Other Apps\u201d, and what you copy will show here.",
         "Let Pelko read what you copy, and it will show here."},

        // The picture modes and the films.
        {"Finder", "Files"},
        {"TextEdit", "Text Editor"},
        {"Safari", "Firefox"},
        {"Preview", "Document Viewer"},
        {"Touch ID or Enter Password", "Enter Password"},
        {"\u2318", "Super"},
        {"Music, Spotify, Safari, Chrome: whatever's playing. Hover to open.",
         "Music, Spotify, Firefox, Chrome: whatever's playing. Hover to open."},
        {"Music, Spotify, Safari, Chrome: whatever's playing.", "Music, Spotify, Firefox, Chrome: whatever's playing."},
        {"The same for your screen. Hiding the macOS pop-up is optional.",
         "The same for your screen. Hiding the desktop's pop-up is optional."},
        {"Your music stays in the notch while your Mac is locked.",
         "Your music stays in the notch while your computer is locked."},
        {"Spotlight, under the notch.", "Search, under the notch."},
        {"Optional: \u2318Space opens Apple's own search bar right below the notch.",
         "Optional: Super+Space opens your desktop's search right below the notch."},
        {"The clock is built in, so Pelko never asks for Full Disk Access. Accessibility is now optional.",
         "The clock is built in, so Pelko never reads other programs' files. Accessibility is now optional."},
        {"A gear beside the tabs opens every option, without a trip to the menu bar.",
         "A gear beside the tabs opens every option, without a trip to the status icon."},
        {"Timers and alarms ring while your Mac is awake. Requires a Mac with a notch.",
         "Timers and alarms ring while your computer is awake. For Linux desktops, on X11 and Wayland."},
        {"Your Mac's notch *does nothing.*", "The top of your screen *does nothing.*"},
        {"The part of your Mac you look at *most.*", "The part of your screen you look at *most.*"},
        {"Your Mac's notch, *finally useful.*", "The top of your screen, *finally useful.*"},
        {"Swipe down on the notch with two fingers.", "Scroll down on the notch, or swipe with two fingers."},
        {"Spotlight, *under the notch.*", "Search, *under the notch.*"},
        {"For MacBook Air and Pro with a notch. macOS 14.2 or later.", "For Linux desktops, on X11 and Wayland."},
    };
    // The table is built on the first call and stays unchanged after that, so the reference can be
    // kept. The views in it point at literals, which last as long as the program. An entry made
    // from a temporary string would leave its views dangling.
    return table;
}

}  // namespace

// The text must be a non-null, zero-terminated string, since its length is found by looking for
// the zero. It is compared by content, not by address, so a text assembled at run time also
// matches if its bytes are the same. The result is not looked up again: "Finder" gives "Files" and
// the search ends there. On a match the pointer leads to a literal and stays valid to the end of
// the program; otherwise it is the caller's own pointer and lives only as long as the caller's
// text does.
const char* platformWords(const char* text) {
    // Built once, on the first lookup, and only read afterwards; the language makes the
    // initialization of a local static safe when several threads arrive together. Later calls cost
    // one hash and one comparison or so, however long the table grows. The keys are views of the
    // left texts. The values are plain pointers, because callers are given a const char* and the
    // length of the right text is not kept.
    static const std::unordered_map<std::string_view, const char*> byText = [] {
        // Each right text must therefore be a whole literal. A view that covers only part of a
        // longer string would lose its end here, and the caller would read on to the next zero.
        // emplace keeps the first entry when a left text occurs twice, so a second one would have
        // no effect; the table's test fails on such a repeat.
        std::unordered_map<std::string_view, const char*> map;
        // The table's texts are literals: their views end in a terminating zero.
        for (const auto& [from, to] : entries()) map.emplace(from, to.data());
        return map;
    }();
    // The argument becomes a view of the whole text here. "Stays on your Mac" without its full
    // stop is a different key from "Stays on your Mac." and finds nothing.
    auto it = byText.find(text);
    // A miss is an ordinary result, not an error: a text that needs no Linux wording has no entry.
    // A mistyped key therefore goes unnoticed at run time and shows the original words, which is
    // why the tests compare the table with the source code.
    return it == byText.end() ? text : it->second;
}

// Gives the pairs in table order and with any repeats still in them. The lookup map could not show
// a repeat, because it keeps one entry for each left text.
const std::vector<std::pair<std::string_view, std::string_view>>& platformWordsTable() {
    return entries();
}

}  // namespace pelko
