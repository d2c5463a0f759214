#include "core/platform_words.h"
#include "platform/accessibility.h"
#include "platform/desktop_session.h"
#include "platform/run_loop.h"
#include "platform/ui/controls.h"
#include "settings/accessibility_request.h"
#include "settings/settings_panes.h"

namespace pelko {

using namespace ui;

namespace {

// The pane's view of the trust: read when the pane comes, then every 1.5 s while it shows.
class TrustPoll : public ObservableObject {
public:
    TrustPoll() : trusted(this, platform::isProcessTrustedForAccessibility()) {
        poll_ = platform::RunLoop::main().repeating(1.5, [this] {
            bool now = platform::isProcessTrustedForAccessibility();
            if (now != trusted.get()) trusted = now;
        });
    }
    Published<bool> trusted;

private:
    platform::Cancellable poll_;
};

// Switching on without the trust asks first; off, or with the trust, writes at once.
Binding<bool> gated(Published<bool>& setting) {
    Published<bool>* s = &setting;
    return {[s] { return s->get(); },
            [s](const bool& on) {
                if (!on || platform::isProcessTrustedForAccessibility()) {
                    *s = on;
                    return;
                }
                AccessibilityRequest::explain([s](bool goOn) {
                    if (!goOn) return;
                    *s = true;
                    AccessibilityRequest::openSettings();
                });
            }};
}

}  // namespace

View ExtrasPane(Settings& settings) {
    return Stateful<TrustPoll>(
        "extras-pane-trust", [] { return std::make_shared<TrustPoll>(); },
        [&settings](const std::shared_ptr<TrustPoll>& poll) {
            // Linux desktops have no search window to move under the notch, so that switch is not
            // offered; on Wayland the compositor keeps the media keys.
            const bool keys = !platform::isWaylandSession();
            Views rows{keys ? Toggle("Volume and brightness",
                                     platformWords("Hides the macOS pop-ups, so you only see Pelko's."),
                                     gated(settings.hideSystemPopups))
                            : UnavailableToggle("Volume and brightness",
                                                "On Wayland the desktop keeps the volume and brightness keys.")};
            const bool wanted = keys && settings.hideSystemPopups.get();
            // The grant is Pelko's own here, not the system settings': the waiting row asks for
            // it in place, and the grant row takes it back.
            if (wanted && !poll->trusted.get())
                rows.push_back(LabeledContent(
                    "Waiting for permission", BorderedButton("Allow\u2026", [] { AccessibilityRequest::explain({}); }),
                    platformWords("Switch Pelko on under Accessibility. These stay off until you do.")));
            else
                rows.push_back(AccessibilityRequest::grantRow(poll->trusted.get()));
            return Form("extras-pane", {FormSection{std::nullopt, std::move(rows), AccessibilityRequest::footer}});
        });
}

}  // namespace pelko
