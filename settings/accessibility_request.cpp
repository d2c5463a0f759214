/*
 * Explains the accessibility permission and hands it over when the user agrees. explain puts an
 * alert on the shared settings window, and its answer handler makes the grant and tells the
 * caller. grantRow offers the same path as a button, or the way back once the grant exists, and
 * openSettings leads to the extras pane.
 */
#include "settings/accessibility_request.h"

#include "core/platform_words.h"
#include "platform/accessibility.h"
#include "platform/ui/controls.h"
#include "settings/settings_window.h"

namespace pelko::AccessibilityRequest {

using namespace ui;

const char* const informative = platformWords(
    "What macOS will say: that Pelko could control your Mac and reach all your data, including messages, mail and "
    "photos. That is how macOS describes this permission for every app.\n\n"
    "What Pelko does with it: catches the volume and brightness keys so only its own pop-ups show, moves Apple's "
    "Spotlight bar under the notch, and, if you use Where was I?, reads the title and file of the window in front. "
    "Only the ones you switch on, and nothing leaves your Mac.\n\n"
    "It's optional. Everything else in Pelko works without it, and you can turn it off at any time in System "
    "Settings \u203a Privacy & Security.");

const char* const footer = platformWords(
    "These two, and the window titles in the Where was I? add-on, need the macOS Accessibility permission. macOS "
    "describes it as letting an app control your Mac and reach all your data. Pelko uses it only for the ones you "
    "switch on. Everything else in Pelko works without it.");

void explain(std::function<void(bool)> done) {
    auto& window = SettingsWindow::shared();
    SettingsWindow::Alert alert;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {"Continue", "Not Now"};
    // The handler gets the position in the buttons list above, so 0 means "Continue" and anything
    // else a refusal. Changing the order there would turn the answers round.
    alert.answered = [done = std::move(done)](size_t button) {
        // The grant is the user's own here: going on gives it.
        if (button == 0) platform::grantAccessibility();
        // Called after the grant, so the caller can use the permission at once. It may be empty,
        // as it is when grantRow asks.
        if (done) done(button == 0);
    };
    window.present(std::move(alert));
    window.show();
}

void openSettings() {
    SettingsWindow::shared().show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::extras));
}

// The state comes from the caller and isn't looked up here, so the row has to be built again after
// a change to show the other button.
View grantRow(bool trusted) {
    View button = trusted ? BorderedButton("Take Back", [] { platform::revokeAccessibility(); })
                          : BorderedButton("Allow\u2026", [] { explain({}); });
    return LabeledContent("Accessibility permission", button,
                          trusted ? std::string("Pelko may read the keyboard and the window in front.")
                                  : std::string("Not given. Pelko reads neither the keyboard nor other windows."));
}

}  // namespace pelko::AccessibilityRequest
