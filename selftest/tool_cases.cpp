/*
 * Exercises the tool add-ons with fixed input and hands each result to the caller's check under a
 * case name. The teleprompter and the launcher work on the defaults store they are given, and the
 * time is passed in, so these cases need no waiting. The text case swaps the shared recognizer for
 * its own and puts the former one back before it returns.
 */
#include "selftest/tool_cases.h"

#include <optional>
#include <string>
#include <vector>

#include "more_addons/breathe_page.h"
#include "more_addons/launcher.h"
#include "more_addons/sum.h"
#include "more_addons/sum_examples.h"
#include "more_addons/teleprompter.h"
#include "more_addons/text_capture.h"
#include "platform/defaults.h"
#include "platform/linux/loaded_text_recognizer.h"
#include "platform/text_recognizer.h"
#include "platform/ui/offscreen_host.h"

namespace pelko {

void testCalculator(const Check& check) {
    for (const auto& row : sumExamples()) {
        auto got = Sum::evaluate(row.text, ".");
        // The case name carries the first 12 characters of the sum, so rows that begin alike print
        // the same name.
        check("sum " + row.text.substr(0, 12), got == row.expected);
    }
    // With a comma as the decimal sign the dot groups thousands: 1250.5 times 2 is 2501.
    check("a decimal comma", Sum::evaluate("1.250,5*2", ",") == 2501.0);
}

void testTeleprompter(const Check& check, platform::Defaults& suite, Date now) {
    Teleprompter prompter(suite);
    // One word and 129 more make 130, which at a pace of 130 words a minute last 60 seconds.
    // Progress is 0.5 after 30 seconds, stays there through the pause until 300, and 15 seconds
    // later is 45 of 60, or 0.75.
    std::string script = "word";
    for (int i = 1; i < 130; ++i) script += " word";
    prompter.script = script;
    prompter.pace = 130;
    prompter.start(now);
    const double p1 = prompter.progress(now + 30);
    prompter.pauseOrResume(now + 30);
    const double p2 = prompter.progress(now + 300);
    prompter.pauseOrResume(now + 300);
    check("the script keeps its pace, and waits when paused",
          prompter.length() == 60 && p1 == 0.5 && p2 == 0.5 && prompter.progress(now + 315) == 0.75);
    prompter.stop();
}

void testBreathing(const Check& check) {
    using B = BreathePage;
    // Open at the turn after four seconds, closed again at ten, breathing in until the turn.
    check("breathing: in for four, out for six",
          B::inhale == 4 && B::exhale == 6 && B::breath(0).breathingIn && B::breath(3.99).breathingIn &&
              !B::breath(4).breathingIn && !B::breath(9.99).breathingIn && B::breath(10).breathingIn &&
              B::breath(4).level == 1 && B::breath(0).level == 0 && B::breath(10).level == 0);
}

void testLauncher(const Check& check, platform::Defaults& suite) {
    using Item = Launcher::Item;
    {
        // The first launcher is gone before the second is built on the same store, so the list
        // compared below can't come from its memory.
        Launcher first(suite);
        first.add(Item::app("/System/Applications/Notes.app"));
        first.add(Item::shortcut("Morning"));
        // Adding the same shortcut twice must leave one entry, as the expected list shows.
        first.add(Item::shortcut("Morning"));
        first.moveFirst(Item::shortcut("Morning"));
    }
    Launcher second(suite);
    check("apps and shortcuts are kept in order",
          second.items.get() ==
              std::vector<Item>{Item::shortcut("Morning"), Item::app("/System/Applications/Notes.app")});
}

void testTextRecognition(const Check& check) {
    using namespace ui;
    // The program's own engine reads it, wherever the cases run; whatever was installed comes back.
    static platform::LoadedTextRecognizer engine;
    platform::TextRecognizer& before = platform::TextRecognizer::shared();
    // The engine is static, so the installed pointer stays valid throughout the case.
    platform::TextRecognizer::setShared(&engine);
    View page = ZStack(Alignment::topLeading, {View(ui::Color::white), Text("Hello from Pelko")
                                                                           .font(Font::system(44))
                                                                           .foregroundStyle(ui::Color::black)
                                                                           .padding(EdgeInsets{25, 30, 0, 0})});
    Bitmap picture = renderView(page, {600, 120}, 1);
    // The null test comes first, so a failed rendering fails the case without being read.
    check("words are read out of a picture",
          !picture.isNull() && TextCapture::read(picture.picture()) == "Hello from Pelko");
    platform::TextRecognizer::setShared(&before);
}

}  // namespace pelko
