/*
 * Keeps the user's settings as observable properties backed by a defaults store. Construction
 * registers the starting values, loads each property from the store, and only then attaches the
 * handlers that write later changes back, each under the key it was loaded from. Stored values are
 * checked and bounded on loading, while a set writes what it is given. In preview mode most
 * changes stay in memory. A new setting therefore needs a line in load, one in writeThrough, and a
 * registered value if it should not start out empty or off.
 */
#include "core/settings.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

#include "monitors/warm_screen_chip.h"
#include "platform/accessibility.h"
#include "platform/raw_names.h"

namespace pelko {

using platform::PropertyDictionary;
using platform::PropertyValue;
using Names = std::vector<std::string>;

namespace {

// Not owned. While it is set, it takes the place of the standard settings in shared().
Settings* installed = nullptr;

// The stored names of a set, sorted by code point, as every set-valued setting is kept.
template <class E>
PropertyValue sortedNames(const std::set<E>& items) {
    std::vector<std::string> names;
    for (E e : items) names.emplace_back(e.rawName());
    // A fixed order makes equal sets give equal stored lists, whatever order the set itself uses.
    std::sort(names.begin(), names.end());
    return PropertyValue::stringArray(names);
}

// Clamped while still 64 bits wide, so a huge stored number cannot wrap on the way to int:
// 5000000000 becomes 2147483647, and 2 with a low of 5 becomes 5.
int atLeast(int64_t stored, int low) {
    return static_cast<int>(std::clamp<int64_t>(stored, low, std::numeric_limits<int>::max()));
}
int within(int64_t stored, int low, int high) {
    return static_cast<int>(std::clamp<int64_t>(stored, low, high));
}

}  // namespace

// The installed object is looked up on each call, so a change through setShared reaches the next
// caller. References handed out earlier still point to the previous object.
Settings& Settings::shared() {
    if (installed) return *installed;
    static Settings* standard = new Settings(platform::Defaults::standard());  // lives to exit
    return *standard;
}

// The caller keeps ownership and must clear the pointer before destroying the object. A null
// pointer brings back the standard settings.
void Settings::setShared(Settings* settings) {
    installed = settings;
}

// The order of these three calls matters. load depends on the registered values, and with
// writeThrough first, each assignment in load would be written to the store, so defaults would
// become stored choices.
Settings::Settings(platform::Defaults& d) : defaults(d) {
    registerDefaults();
    load();
    writeThrough();
}

void Settings::registerDefaults() {
    // Keep these within the bounds that load applies, or the loaded value differs from the one
    // given here: leaveMinutes must be at least 5 and warmth between 0.15 and 1.0.
    PropertyDictionary values{
        {"showMusicActivity", true},
        {"showVolumeHUD", true},
        {"showBrightnessHUD", true},
        {"showBatteryActivity", true},
        {"showAirPodsActivity", true},
        {"showOnLockScreen", false},
        {"batteryAlerts", true},
        {"batteryTips", true},
        {"spotlightFromNotch", false},
        {"hideSystemPopups", false},
        {"calendarReminders", true},
        {"focusMinutes", 25},
        {"breakMinutes", 5},
        {"opensOnFirstPage", true},
        {"moments", PropertyValue::stringArray({"morning", "ready", "timeLeft", "followUp", "leave", "windDown"})},
        {"leaveMinutes", 30},
        {"windDownAt", 1350},
        {"whereMinutes", 5},
        {"wherePopsUp", true},
        {"lockArtStaysOn", true},
        {"restingHandle", true},
        // X and Wayland screens have no camera housing: off, the closed notch would never show
        // music, timers or calls here.
        {"activitiesWithoutNotch", true},
        {"deferToMacOS", true},
        {"haptics", true},
        {"warmth", 0.55},
        {"warmSchedule", true},
        {"warmFrom", 1260},
        {"warmUntil", 420},
        {"travelHome", true},
        {"warmViaNightShift", WarmScreenChip::needsNightShift(WarmScreenChip::chip())},
        {"headphonesSilence", true},
        {"headphonesKeepMic", true},
    };
    defaults.registerDefaults(values);
}

// The initial values are put in place before the write-through is attached, so reading writes
// nothing back; only the once-switches below write.
void Settings::load() {
    auto& d = defaults;

    // Accessibility once-switch: a trusted process takes the keys over unless the user chose otherwise.
    if (!d.hasStoredValue("hideSystemPopups") && platform::isProcessTrustedForAccessibility()) {
        // Written before either key is read below, so this same load already sees true. A stored
        // false also counts as a choice and keeps this block from running. The second key is
        // looked at only inside this block, so it stays untouched once the first is stored.
        d.set("hideSystemPopups", true);
        if (!d.hasStoredValue("spotlightFromNotch")) d.set("spotlightFromNotch", true);
    }

    showMusicActivity = d.boolForKey("showMusicActivity");
    showVolumeHUD = d.boolForKey("showVolumeHUD");
    showBrightnessHUD = d.boolForKey("showBrightnessHUD");
    showBatteryActivity = d.boolForKey("showBatteryActivity");
    showAirPodsActivity = d.boolForKey("showAirPodsActivity");

    // The lock-screen panel starts off once, until the user chooses it again.
    if (!d.boolForKey("lockScreenPrivate")) {
        // The flag makes this happen on one load only. Removing the stored value lets the
        // registered false apply, and a value that the user sets later survives the following
        // loads.
        d.set("lockScreenPrivate", true);
        d.remove("showOnLockScreen");
    }
    showOnLockScreen = d.boolForKey("showOnLockScreen");
    batteryAlerts = d.boolForKey("batteryAlerts");
    batteryTips = d.boolForKey("batteryTips");
    spotlightFromNotch = d.boolForKey("spotlightFromNotch");
    hideSystemPopups = d.boolForKey("hideSystemPopups");
    calendarReminders = d.boolForKey("calendarReminders");
    haptics = d.boolForKey("haptics");

    // Passed to both initial() calls below, so add-ons and live extras start from the same answer.
    const bool hasUsedPelko = d.boolForKey("hasSeenWelcomeGuide");
    // A stored list with anything but names in it counts as none, as an unreadable value would.
    addOns = AddOn::initial(d.stringArrayForKey("addOns"), hasUsedPelko);

    // Names added by a newer version join a list the user stored, once.
    for (auto [flag, key, name] :
         {std::tuple{"added.morning", "moments", "morning"}, std::tuple{"added.done", "liveExtras", "done"}}) {
        if (d.boolForKey(flag)) continue;
        // Set even when there is no list to extend. A user who later takes the name out of the
        // list does not get it back on the next load.
        d.set(flag, true);
        auto list = d.stringArrayForKey(key);
        // An empty list is left empty, because the user has switched everything off. A stored
        // {"ready"} becomes {"ready", "morning"}. This must come before liveExtras and moments are
        // read below, so that the added names count at once.
        if (list && !list->empty() && std::find(list->begin(), list->end(), name) == list->end()) {
            list->push_back(name);
            d.set(key, PropertyValue::stringArray(*list));
        }
    }

    liveExtras = LiveExtra::initial(d.stringArrayForKey("liveExtras"), hasUsedPelko);

    // Names that no page has are skipped. With nothing usable stored, the order stays empty here
    // and completeOrder returns the default order.
    std::vector<NotchPage> savedOrder;
    for (const auto& name : d.stringArrayForKey("pageOrder").value_or(Names{}))
        if (auto page = parseNotchPage(name)) savedOrder.push_back(*page);
    pageOrder = NotchPage::completeOrder(savedOrder);

    hiddenPages = knownNames<NotchPage>(d.stringArrayForKey("hiddenPages").value_or(Names{}), parseNotchPage);
    auto lead = d.stringForKey("leadActivity");
    // An absent name and an unknown one both give no lead activity.
    leadActivity = lead ? parseNotchPresentation(*lead) : std::nullopt;
    moments = knownNames<MomentKind>(d.stringArrayForKey("moments").value_or(Names{}), parseMomentKind);

    // Bounds apply to the property only; the stored number stays as it is until the next set. A
    // stored 2 is loaded as 5.
    leaveMinutes = atLeast(d.integerForKey("leaveMinutes"), 5);
    windDownAt = within(d.integerForKey("windDownAt"), 0, 1439);
    whereMinutes = atLeast(d.integerForKey("whereMinutes"), 1);
    wherePopsUp = d.boolForKey("wherePopsUp");
    whereDetail = d.boolForKey("whereDetail");
    lockArtStaysOn = d.boolForKey("lockArtStaysOn");
    opensOnClick = d.boolForKey("opensOnClick");
    activitiesWithoutNotch = d.boolForKey("activitiesWithoutNotch");
    restingHandle = d.boolForKey("restingHandle");
    auto choice = d.stringForKey("displayChoice");
    // A missing choice and a name that does not parse both end at builtIn.
    displayChoice =
        choice ? parseDisplayChoice(*choice).value_or(DisplayChoice::builtIn) : DisplayChoice(DisplayChoice::builtIn);
    deferToMacOS = d.boolForKey("deferToMacOS");
    opensOnFirstPage = d.boolForKey("opensOnFirstPage");
    focusMinutes = atLeast(d.integerForKey("focusMinutes"), 1);
    breakMinutes = atLeast(d.integerForKey("breakMinutes"), 1);
    // Values outside the range move to its nearer end: 0 loads as 0.15 and 3 as 1.0.
    warmth = std::clamp(d.doubleForKey("warmth"), 0.15, 1.0);
    warmSchedule = d.boolForKey("warmSchedule");
    warmFrom = within(d.integerForKey("warmFrom"), 0, 1439);
    warmUntil = within(d.integerForKey("warmUntil"), 0, 1439);
    warmApps = d.stringArrayForKey("warmApps").value_or(Names{});
    warmViaNightShift = d.boolForKey("warmViaNightShift");
    travelHome = d.boolForKey("travelHome");
    headphonesSilence = d.boolForKey("headphonesSilence");
    headphonesKeepMic = d.boolForKey("headphonesKeepMic");
}

// Ties one property to one way of storing it. The handler captures this, so the Settings object
// must stay at its address while the subscription in bag_ is alive.
template <class T, class Store>
void Settings::persist(const Published<T>& property, Write rule, Store store) {
    bag_ += property.afterSet([this, rule, store](const T& value) {
        // isPreview is read at each set, not when the handler is attached, so switching it later
        // still takes effect.
        if (rule == Write::notInPreview && isPreview) return;
        store(value);
    });
}

// Every set writes synchronously, also when the value did not change; values are never bounded here.
void Settings::writeThrough() {
    // Generic, so that booleans, integers and the double share it. The key is held as a bare
    // pointer, which works because each one passed in is a literal. Since values pass unbounded,
    // setting leaveMinutes to 2 keeps 2 in memory and in the store until the next load reads it as
    // 5.
    auto plain = [this](const char* key) { return [this, key](const auto& v) { defaults.set(key, v); }; };
    auto sorted = [this](const char* key) {
        return [this, key](const auto& set) { defaults.set(key, sortedNames(set)); };
    };

    using Bools = std::initializer_list<std::pair<Published<bool>*, const char*>>;
    using Ints = std::initializer_list<std::pair<Published<int>*, const char*>>;
    // These are written in a preview too. Each name must match the one in load, or the change is
    // saved under a key that nobody reads back.
    for (auto [property, key] : Bools{{&showMusicActivity, "showMusicActivity"},
                                      {&showVolumeHUD, "showVolumeHUD"},
                                      {&showBrightnessHUD, "showBrightnessHUD"},
                                      {&showBatteryActivity, "showBatteryActivity"},
                                      {&showAirPodsActivity, "showAirPodsActivity"},
                                      {&showOnLockScreen, "showOnLockScreen"},
                                      {&batteryAlerts, "batteryAlerts"},
                                      {&batteryTips, "batteryTips"},
                                      {&spotlightFromNotch, "spotlightFromNotch"},
                                      {&hideSystemPopups, "hideSystemPopups"},
                                      {&calendarReminders, "calendarReminders"},
                                      {&haptics, "haptics"}})
        persist(*property, Write::always, plain(key));

    // From here on a preview changes the property but leaves the store alone.
    for (auto [property, key] : Bools{{&opensOnFirstPage, "opensOnFirstPage"},
                                      {&wherePopsUp, "wherePopsUp"},
                                      {&whereDetail, "whereDetail"},
                                      {&lockArtStaysOn, "lockArtStaysOn"},
                                      {&opensOnClick, "opensOnClick"},
                                      {&restingHandle, "restingHandle"},
                                      {&activitiesWithoutNotch, "activitiesWithoutNotch"},
                                      {&deferToMacOS, "deferToMacOS"},
                                      {&warmSchedule, "warmSchedule"},
                                      {&travelHome, "travelHome"},
                                      {&warmViaNightShift, "warmViaNightShift"},
                                      {&headphonesSilence, "headphonesSilence"},
                                      {&headphonesKeepMic, "headphonesKeepMic"}})
        persist(*property, Write::notInPreview, plain(key));

    for (auto [property, key] : Ints{{&focusMinutes, "focusMinutes"},
                                     {&breakMinutes, "breakMinutes"},
                                     {&leaveMinutes, "leaveMinutes"},
                                     {&windDownAt, "windDownAt"},
                                     {&whereMinutes, "whereMinutes"},
                                     {&warmFrom, "warmFrom"},
                                     {&warmUntil, "warmUntil"}})
        persist(*property, Write::notInPreview, plain(key));

    persist(warmth, Write::notInPreview, plain("warmth"));
    persist(addOns, Write::notInPreview, sorted("addOns"));
    persist(liveExtras, Write::notInPreview, sorted("liveExtras"));
    persist(hiddenPages, Write::notInPreview, sorted("hiddenPages"));
    persist(moments, Write::notInPreview, sorted("moments"));
    // Not sorted like the sets above, because here the sequence is the value.
    persist(pageOrder, Write::notInPreview, [this](const std::vector<NotchPage>& order) {
        std::vector<std::string> names;
        for (NotchPage p : order) names.emplace_back(p.rawName());
        defaults.set("pageOrder", PropertyValue::stringArray(names));
    });
    persist(leadActivity, Write::notInPreview, [this](const std::optional<NotchPresentation>& lead) {
        // No lead is stored as a missing key, which load reads back as none.
        if (lead)
            defaults.set("leadActivity", std::string(lead->rawName()));
        else
            defaults.remove("leadActivity");
    });
    persist(displayChoice, Write::notInPreview,
            [this](DisplayChoice choice) { defaults.set("displayChoice", std::string(choice.rawName())); });
    // Stored in the given order and without a check against known names; load takes the list back
    // the same way.
    persist(warmApps, Write::notInPreview, [this](const std::vector<std::string>& apps) {
        defaults.set("warmApps", PropertyValue::stringArray(apps));
    });
}

// Makes the starting sets permanent. load only works them out and does not store them, so without
// this they would be worked out again on each load, when hasSeenWelcomeGuide may have changed.
void Settings::keepStartingChoices() {
    if (isPreview) return;
    // Neither key has a registered value, so a missing object means that nothing was chosen yet. A
    // list already stored, even an empty one, is not overwritten.
    if (!defaults.object("addOns")) defaults.set("addOns", sortedNames(addOns.get()));
    if (!defaults.object("liveExtras")) defaults.set("liveExtras", sortedNames(liveExtras.get()));
}

// Moves the page to the front and keeps the others in their order: tray placed first in {media,
// clock, tray} gives {tray, media, clock}. A page that was not in the list is added.
void Settings::placeFirst(NotchPage page) {
    std::vector<NotchPage> order{page};
    for (NotchPage p : pageOrder.get())
        if (p != page) order.push_back(p);
    // The new order is assigned in one step, so the write-through handler runs once, with the
    // finished list.
    pageOrder = order;
}

}  // namespace pelko
