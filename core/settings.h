// The program's one configuration object. Every user choice is a published property, read
// once from the user defaults when the store is made and written back at once on every set,
// under a key that is the property's name. In preview mode (the picture and preview modes)
// only the twelve switches marked "always" below are written; the rest change in memory only.
//
// Settings::shared() is the one instance; tests make their own over their own Defaults, or
// install one with setShared().
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "addons/add_on.h"
#include "core/display_choice.h"
#include "core/notch_page.h"
#include "core/notch_presentation.h"
#include "moments/moment_kind.h"
#include "notch/live_extra.h"
#include "platform/defaults.h"
#include "platform/published.h"

namespace pelko {

class Settings : public ObservableObject {
public:
    // Reads every setting from `defaults` (registering the defaults and running the once-flags first).
    explicit Settings(platform::Defaults& defaults);

    static Settings& shared();
    // Tests install their own store; nullptr goes back to the one over the standard defaults.
    static void setShared(Settings* settings);

    platform::Defaults& defaults;

    // Written always, also in preview mode.
    Published<bool> showMusicActivity{this, true};
    Published<bool> showVolumeHUD{this, true};
    Published<bool> showBrightnessHUD{this, true};
    Published<bool> showBatteryActivity{this, true};
    Published<bool> showAirPodsActivity{this, true};
    Published<bool> showOnLockScreen{this, false};
    Published<bool> batteryAlerts{this, true};
    Published<bool> batteryTips{this, true};
    Published<bool> spotlightFromNotch{this, false};
    Published<bool> hideSystemPopups{this, false};
    Published<bool> calendarReminders{this, true};
    // From here on, not written in preview mode (except haptics).
    Published<std::set<AddOn>> addOns{this};
    Published<int> focusMinutes{this, 25};
    Published<int> breakMinutes{this, 5};
    Published<std::set<LiveExtra>> liveExtras{this};
    Published<std::vector<NotchPage>> pageOrder{this};
    Published<std::set<NotchPage>> hiddenPages{this};
    Published<bool> opensOnFirstPage{this, true};
    Published<std::set<MomentKind>> moments{this};
    Published<int> leaveMinutes{this, 30};
    Published<int> windDownAt{this, 1350};  // minutes after midnight
    Published<int> whereMinutes{this, 5};
    Published<bool> wherePopsUp{this, true};
    Published<bool> whereDetail{this, false};
    Published<bool> lockArtStaysOn{this, true};
    Published<std::optional<NotchPresentation>> leadActivity{this};
    Published<bool> opensOnClick{this, false};
    Published<DisplayChoice> displayChoice{this, DisplayChoice::builtIn};
    Published<bool> restingHandle{this, true};
    Published<bool> activitiesWithoutNotch{this, true};
    Published<bool> deferToMacOS{this, true};

    // Set by the picture and preview modes; the self-test sets it back.
    bool isPreview = false;

    Published<bool> haptics{this, true};  // written always
    Published<double> warmth{this, 0.55};
    Published<bool> warmSchedule{this, true};
    Published<int> warmFrom{this, 1260};  // minutes after midnight
    Published<int> warmUntil{this, 420};  // minutes after midnight
    Published<bool> travelHome{this, true};
    Published<bool> warmViaNightShift{this, false};
    Published<std::vector<std::string>> warmApps{this};  // bundle identifiers, kept as given
    Published<bool> headphonesSilence{this, true};
    Published<bool> headphonesKeepMic{this, true};

    // Makes the starting add-ons and live extras lasting: writes each set whose key is absent.
    void keepStartingChoices();
    // Moves a page to the front of the page order (adding it when it was not there).
    void placeFirst(NotchPage page);

private:
    enum class Write { always, notInPreview };
    void registerDefaults();
    void load();
    void writeThrough();
    template <class T, class Store>
    void persist(const Published<T>& property, Write rule, Store store);

    SubscriptionBag bag_;
};

}  // namespace pelko
