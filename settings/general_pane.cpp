/*
 * Builds the General pane from a login switch, the update switches and two rows that lead
 * elsewhere. The login part keeps its own observed state, because the autostart entry can change
 * outside the pane: a switch changes the entry first, and the state is then read back from the
 * platform. The update part keeps no state and asks the controller at each redraw, so its setters
 * must send the change signal themselves. Without a controller the whole update section is left
 * out.
 */
#include "core/platform_words.h"
#include "core/product.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/ui/controls.h"
#include "settings/settings_panes.h"
#include "settings/settings_view.h"
#include "settings/updater.h"
#include "settings/welcome_guide.h"

namespace pelko {

using namespace ui;

// The login switch's state: the autostart entry's, read when the pane comes, after every
// change and every 1.5 s while the pane shows.
class GeneralPane::LoginState : public ObservableObject {
public:
    // Reading the entry in the initialiser gives the first drawing the real state instead of
    // waiting 1.5 s for the poll.
    LoginState() : opensAtLogin(this, platform::isLoginItemEnabled()) {
        poll_ = platform::RunLoop::main().repeating(1.5, [this] { refresh(); });
    }
    Published<bool> opensAtLogin;
    // Empty until a change fails. The poll leaves it alone, so the message stays until a later
    // change succeeds.
    Published<std::optional<std::string>> loginError{this};

    void refresh() {
        // An equal value isn't written, so a poll that finds nothing new publishes nothing.
        bool now = platform::isLoginItemEnabled();
        if (now != opensAtLogin.get()) opensAtLogin = now;
    }

private:
    // The callback holds a bare this, so the timer must not outlive the object. Being declared
    // last, the handle is the first member destroyed.
    platform::Cancellable poll_;
};

// Registering uses the path of the running program, so the entry starts this same copy at login.
void GeneralPane::setLogin(LoginState& state, bool on) {
    auto result = on ? platform::registerLoginItem(platform::paths::executablePath()) : platform::unregisterLoginItem();
    if (result.ok)
        state.loginError = std::nullopt;
    else
        state.loginError = std::string("Couldn't change this. Move Pelko into your Applications folder and try again.");
    // The switch follows what the platform reports, not the value asked for. If switching on
    // fails, the entry is still absent, opensAtLogin stays false and the error row appears.
    state.refresh();
}

// The update framework's two switches, read on every redraw; each change sends the driver's
// change signal, which redraws the pane.
FormSection GeneralPane::updatesSection() {
    auto& updater = Updater::shared();
    auto* c = updater.controller();
    // Both flags are needed. With checks on but downloads off this is false, and the second switch
    // below appears, switched on. The getter returns this captured value, so it is right only
    // until the next redraw.
    const bool keepsUpToDate = c && c->automaticallyChecksForUpdates() && c->automaticallyDownloadsUpdates();
    Views rows{Toggle("Keep Pelko up to date",
                      platformWords("New versions install by themselves while you're not using your Mac."),
                      Binding<bool>{[keepsUpToDate] { return keepsUpToDate; },
                                    [](const bool& on) {
                                        auto& u = Updater::shared();
                                        auto* c = u.controller();
                                        // The controller is looked up again when the switch is
                                        // used, and without one the change is dropped.
                                        if (!c) return;
                                        if (on) {
                                            c->setAutomaticallyChecksForUpdates(true);
                                            u.objectWillChange.send();
                                            c->setAutomaticallyDownloadsUpdates(true);
                                            u.objectWillChange.send();
                                        } else {
                                            // Automatic checks stay as they were. From both on,
                                            // switching off leaves checks true and downloads
                                            // false, so the pane then offers the "Tell me" switch,
                                            // already on.
                                            c->setAutomaticallyDownloadsUpdates(false);
                                            u.objectWillChange.send();
                                        }
                                    }})};
    // Keeping up to date already includes checking, so this choice is shown only when that is off.
    if (!keepsUpToDate)
        rows.push_back(Toggle("Tell me when there's a new version",
                              Binding<bool>{[c] { return c && c->automaticallyChecksForUpdates(); },
                                            [](const bool& on) {
                                                auto& u = Updater::shared();
                                                if (auto* c = u.controller()) c->setAutomaticallyChecksForUpdates(on);
                                                u.objectWillChange.send();
                                            }}));
    // An en dash stands in when the product has no version string.
    const std::string version = Product::string("CFBundleShortVersionString").value_or("\u2013");
    rows.push_back(LabeledContent("Pelko " + version, BorderedButton("Check Now", [] {
                                      // The framework's answer comes as a question over this window.
                                      if (auto* c = Updater::shared().controller()) c->checkForUpdates();
                                  })));
    return {std::string("Updates"), std::move(rows), std::nullopt};
}

View GeneralPane::view(SettingsWindow& window) {
    return Stateful<GeneralPane::LoginState>(
        "general-pane-login", [] { return std::make_shared<GeneralPane::LoginState>(); },
        [&window](const std::shared_ptr<GeneralPane::LoginState>& login) {
            // The setter holds the state weakly, so the view doesn't keep the state and its poll
            // alive, and a late change is dropped. The getter's raw pointer is valid only while
            // the state lives.
            std::weak_ptr<GeneralPane::LoginState> weak = login;
            Views loginRows{Toggle("Open Pelko when I log in",
                                   Binding<bool>{[login = login.get()] { return login->opensAtLogin.get(); },
                                                 [weak](const bool& on) {
                                                     if (auto l = weak.lock()) setLogin(*l, on);
                                                 }})};
            if (auto error = login->loginError.get())
                loginRows.push_back(
                    Text(*error).font(Font::system(10)).foregroundStyle(ui::Color::red).accessibilityLabel(*error));
            std::vector<FormSection> sections{{std::nullopt, std::move(loginRows), std::nullopt}};
            if (Updater::shared().controller()) sections.push_back(updatesSection());
            // The row's action runs after this builder has returned, so the window must outlive
            // the pane.
            SettingsWindow* w = &window;
            sections.push_back(
                {std::nullopt,
                 {MoreRow("Welcome guide", std::nullopt, [] { WelcomeGuide::shared().show(); }),
                  MoreRow("About Pelko", std::nullopt,
                          [w] { w->go(SettingsWindow::Place::of(SettingsWindow::Place::Kind::about)); })},
                 std::nullopt});
            return Form("general-pane", std::move(sections));
        });
}

}  // namespace pelko
