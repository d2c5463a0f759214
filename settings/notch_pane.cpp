#include "core/camera_layout.h"
#include "core/display_choice.h"
#include "core/platform_words.h"
#include "moments/calendar_reminders.h"
#include "platform/event_store.h"
#include "platform/screens.h"
#include "platform/ui/controls.h"
#include "settings/settings_panes.h"
#include "settings/settings_view.h"

namespace pelko {

using namespace ui;
using Kind = SettingsWindow::Place::Kind;

namespace {

// The static is built on first use, so a maker can be installed whatever order the program's
// globals are set up in. Setter and pane share this one object through the reference; it is empty
// until a maker is installed.
std::function<std::shared_ptr<NotchPreview>()>& previewMaker() {
    static std::function<std::shared_ptr<NotchPreview>()> make;
    return make;
}

// A preview that plays nothing, where the program installed none.
class NoPreview final : public NotchPreview {
public:
    // Accepting the call and doing nothing lets the demo rows play without asking whether there is
    // a preview.
    void show(NotchPresentation, bool) override {}
    View view() override { return EmptyView(); }
};

// A switch that also plays its activity in the preview: when switched, and when pointed at.
View demoRow(const std::shared_ptr<NotchPreview>& demo, const char* title, Published<bool>& setting,
             NotchPresentation presentation, bool lockScreen) {
    Published<bool>* s = &setting;
    // Held weakly, so a row doesn't keep the preview alive. Once the preview is gone, the switch
    // still writes its setting and plays nothing.
    std::weak_ptr<NotchPreview> weak = demo;
    auto play = [weak, presentation, lockScreen](bool on) {
        // Off plays the resting notch, which clears whatever activity the preview was showing.
        if (auto d = weak.lock()) d->show(on ? presentation : NotchPresentation(NotchPresentation::closed), lockScreen);
    };
    Binding<bool> isOn{[s] { return s->get(); },
                       [s, play](const bool& on) {
                           *s = on;
                           play(on);
                       }};
    // The whole row counts as pointed at, the gap between its title and its switch too.
    return Toggle(title, isOn).contentShape(Rectangle()).onHover([s, play](bool inside) {
        // Reads the setting at the moment of pointing, so a row that is off shows the resting
        // notch. Leaving the row plays nothing, and the last presentation is left as it is.
        if (inside) play(s->get());
    });
}

// One entry of the display picker. Its place in the list is the picker's index, so choice and
// title must stay together.
struct DisplayOption {
    DisplayChoice choice;
    const char* title;
};

}  // namespace

// Replaces any earlier maker; an empty function takes it away. The maker runs when the pane's
// state is made, so install it before the pane is shown.
void setNotchPreviewMaker(std::function<std::shared_ptr<NotchPreview>()> make) {
    previewMaker() = std::move(make);
}

// The setting is written first and isn't taken back if access is refused, since the answer is
// ignored. Switching off asks for nothing.
void setCalendarReminders(Settings& settings, bool on) {
    settings.calendarReminders = on;
    auto& store = platform::EventStore::shared();
    // An earlier refusal is not asked again.
    if (on && store.status() == platform::CalendarAccess::notDetermined)
        store.requestAccess([](platform::CalendarAccess) {});
}

View NotchPane(SettingsWindow& window, Settings& settings) {
    return Stateful<NotchPreview>(
        "notch-pane-demo",
        [] {
            auto& make = previewMaker();
            std::shared_ptr<NotchPreview> demo = make ? make() : nullptr;
            return demo ? demo : std::make_shared<NoPreview>();
        },
        [&window, &settings](const std::shared_ptr<NotchPreview>& demo) {
            SettingsWindow* w = &window;
            Settings* s = &settings;
            FormSection around{
                "Show around the camera",
                {demoRow(demo, "Music", settings.showMusicActivity, NotchPresentation::music, false),
                 demoRow(demo, "Volume", settings.showVolumeHUD, NotchPresentation::volume, false),
                 demoRow(demo, "Brightness", settings.showBrightnessHUD, NotchPresentation::brightness, false),
                 demoRow(demo, "AirPods", settings.showAirPodsActivity, NotchPresentation::airpods, false),
                 demoRow(demo, "Charging", settings.showBatteryActivity, NotchPresentation::battery, false),
                 // No window shows over the screen locker here.
                 UnavailableToggle("On the Lock Screen too", "Nothing shows over a Linux lock screen."),
                 MoreRow("More live activities", std::nullopt,
                         [w] { w->go(SettingsWindow::Place::of(Kind::activities)); })},
                std::nullopt};
            // Meetings goes through setCalendarReminders because switching it on may have to ask
            // for calendar access; the battery switches write their settings directly.
            FormSection tell{"Tell me about",
                             {Toggle("Meetings, five minutes before",
                                     Binding<bool>{[s] { return s->calendarReminders.get(); },
                                                   [s](const bool& on) { setCalendarReminders(*s, on); }}),
                              Toggle("A low or full battery", Binding<bool>::to(settings.batteryAlerts)),
                              Toggle("Ways to make a charge last", Binding<bool>::to(settings.batteryTips))},
                             std::nullopt};

            Views opening;
            // Captures by reference, which holds because it is called only inside this builder.
            // The picker's own action outlives the builder and copies the settings pointer
            // instead. Index 0 is pointing, 1 is clicking.
            auto openBy = [&] {
                return Picker("Open the notch by", {"Pointing", "Clicking"}, settings.opensOnClick.get() ? 1 : 0,
                              [s](int i) { s->opensOnClick = i == 1; });
            };
            // The rows follow the camera area: a notch or an island gets the "Open the notch by"
            // picker, while a screen with neither gets the handle and keep-in-view switches
            // instead.
            switch (CameraLayout::current().area) {
                case CameraArea::notch:
                    opening.push_back(openBy());
                    break;
                case CameraArea::island:
                    opening.push_back(Toggle(platformWords("Leave music, calls and charging to macOS"),
                                             Binding<bool>::to(settings.deferToMacOS)));
                    opening.push_back(openBy());
                    break;
                case CameraArea::none:
                    opening.push_back(
                        Toggle(platformWords("Show a handle in the menu bar"),
                               platformWords("A short bar in the middle of the menu bar shows where to point."),
                               Binding<bool>::to(settings.restingHandle)));
                    opening.push_back(
                        Toggle("Keep music and timers in view", Binding<bool>::to(settings.activitiesWithoutNotch)));
                    break;
            }
            auto screens = platform::ScreensService::shared().screens();
            // With a single screen there is nothing to choose, so the picker is left out and the
            // stored choice isn't touched.
            if (screens.size() >= 2) {
                bool builtIn = std::any_of(screens.begin(), screens.end(), [](const auto& sc) { return sc.builtIn; });
                std::vector<DisplayOption> options;
                // This option shifts the indexes: with a built-in screen the main display is index
                // 1, without one it is index 0.
                if (builtIn) options.push_back({DisplayChoice::builtIn, platformWords("The MacBook's screen")});
                options.push_back({DisplayChoice::main, "The main display"});
                options.push_back({DisplayChoice::pointer, "The display you're using"});
                DisplayChoice shown = settings.displayChoice.get();
                // Changes only what is shown. If built-in is stored and two external screens are
                // connected, the picker shows the main display, but the setting keeps built-in for
                // when that screen is back.
                if (!builtIn && shown == DisplayChoice::builtIn) shown = DisplayChoice::main;
                std::vector<std::string> titles;
                int selected = 0;
                for (size_t i = 0; i < options.size(); ++i) {
                    titles.push_back(options[i].title);
                    if (options[i].choice == shown) selected = int(i);
                }
                // The action keeps its own copy of the options, so an index still means what was
                // drawn if the screens change before the choice is made.
                opening.push_back(Picker("Show Pelko on", titles, selected,
                                         [s, options](int i) { s->displayChoice = options[size_t(i)].choice; }));
            }
            opening.push_back(
                UnavailableToggle("Feel a light tap when it opens", "Linux desktops have no haptic feedback."));
            opening.push_back(
                MoreRow("Arrange pages", std::nullopt, [w] { w->go(SettingsWindow::Place::of(Kind::arrange)); }));
            opening.push_back(MoreRow(platformWords("Use Pelko instead of macOS pop-ups"), std::nullopt,
                                      [w] { w->go(SettingsWindow::Place::of(Kind::extras)); }));

            // The border takes no hits, so the pointer reaches the demo beneath it. The demo is
            // hidden from assistive technology.
            View preview =
                demo->view()
                    .frame(FlexFrame{.maxWidth = infinity})
                    .frame(std::nullopt, 168)
                    .clipShape(RoundedRectangle(16))
                    .overlay(
                        RoundedRectangle(16).strokeBorder(ui::Color::primary.opacity(0.1), 1).allowsHitTesting(false))
                    .padding(Edges::horizontal(), 20)
                    .accessibilityHidden(true);
            Views column;
            if (!dynamic_cast<NoPreview*>(demo.get())) column.push_back(preview.padding(Edges(Edge::top), 16));
            column.push_back(
                Form("notch-pane", {around, tell, FormSection{"Opening", std::move(opening), std::nullopt}}));
            return VStack(0, std::move(column));
        });
}

}  // namespace pelko
