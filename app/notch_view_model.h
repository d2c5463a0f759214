// The notch's single state object: open or closed, the page, the measured camera housing,
// the flashes, the current alert, the lock state and the live activities. It creates and
// owns the system monitors, the clock and the calendar, relays their changes (and those of
// the add-on models the closed notch shows) as its own, and turns every subsystem's events
// into alerts. The pages observe the other models they show themselves.
// Main thread only. Follow-ups that need a change to have taken place (Published announces
// before it stores) are posted to the next turn of the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "addons/add_ons.h"
#include "clock/clock_state.h"
#include "clock/tape_model.h"
#include "core/camera_layout.h"
#include "core/notch_alert.h"
#include "core/notch_page.h"
#include "core/notch_presentation.h"
#include "core/settings.h"
#include "media/audio_spectrum.h"
#include "media/now_playing.h"
#include "moments/alert_sound.h"
#include "moments/battery_foresight.h"
#include "moments/calendar_reminders.h"
#include "monitors/air_pods_monitor.h"
#include "monitors/battery_monitor.h"
#include "monitors/battery_tip.h"
#include "monitors/brightness_monitor.h"
#include "monitors/camera_mirror.h"
#include "monitors/drain_tracker.h"
#include "monitors/volume_monitor.h"
#include "more_addons/text_capture.h"
#include "notch/status_widgets.h"
#include "platform/geometry.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class NotchViewModel : public ObservableObject {
public:
    using Page = NotchPage;
    using Presentation = NotchPresentation;

    struct CompanionFrame {
        Presentation activity;
        Rect rect;  // notch space: x from the centre line, y down from the window's top
        bool operator==(const CompanionFrame&) const = default;
    };

    NotchViewModel();
    ~NotchViewModel() override;

    // State (the controller, the pages and the modes write the public ones).
    Published<bool> isOpen{this, false};
    Published<Page> page{this, Page::media};
    Published<Size> notchSize{this, Size{185, 32}};
    Published<CameraArea> area{this, CameraArea::notch};
    Published<double> topInset{this, 0.0};
    Published<double> scale{this, 1.0};
    Published<double> menuBarHeight{this, 0.0};
    Published<bool> holdsOpen{this, false};
    Published<bool> isLocked{this, false};
    Published<std::optional<NotchAlert>> alert{this};
    Published<std::optional<Presentation>> hoveredCompanion{this};
    Published<bool> movesForward{this, true};

private:
    // Declared before the owned models, which take it in their constructors.
    platform::RunLoop& loop_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // weak handles check it

public:
    NowPlaying nowPlaying;
    BatteryMonitor battery;
    VolumeMonitor volume;
    BrightnessMonitor brightness;
    AudioSpectrum spectrum;
    AirPodsMonitor airPods;
    CameraMirror camera;
    ClockState clock;
    // The timer pane's tape: one model for as long as the program runs, so a drag and the
    // settle spring outlive the frame that started them; the tape's view follows it.
    TapeModel& timerTape();
    // The headphones activity's appear flag, kept across frames while the activity is shown, so
    // its entrance plays once each time it comes on screen; the activity follows it.
    AppearFlag& headphonesAppear();
    // The focus page's tape, kept the same way; a phase switch brings a fresh one.
    TapeModel& focusTape(FocusTimer::Phase phase);
    CalendarReminders calendar;
    Settings& settings;
    AlertSound sound;

    std::function<void()> requestClose;
    std::function<void(Page)> showPage;

    std::optional<Presentation> forcedPresentation;
    bool isPlain = false;
    std::vector<Presentation> forcedCompanions;

    // Camera geometry.
    void apply(const CameraLayout& layout);

    // Pages and sizes.
    std::vector<Page> availablePages() const;
    void go(Page target);
    void turnPage(int offset);
    Page pageToOpen() const;
    bool showsStrip() const;
    double headerHeight() const;
    double alertHeader() const;
    Size size() const;
    static Size size(Presentation presentation, Page page, Size notch, bool strip, CameraArea camera);

    // What the closed notch shows.
    Presentation presentation() const;
    bool showsHandle() const;
    void dismissActivity();

    // Live activities and companions.
    std::vector<Presentation> activities() const;
    bool leavesToMacOS() const;
    std::optional<Date> callEnds() const;
    std::vector<Presentation> companions() const;
    std::vector<CompanionFrame> companionFrames() const;
    void lead(Presentation activity);

    // Alerts.
    void show(NotchAlert alert);
    void dismissAlert();

    // Events to alerts.
    void timerFinished(const ClockState::ClockTimer& timer);
    void alarmRinging(const ClockState::Alarm& alarm);
    void meetingSoon(const CalendarReminders::Reminder& reminder);
    void announce(const Moments::Announcement& announcement);
    void focusFinished(FocusTimer::Phase phase);
    void agentFinished(const AIWork::Work& work);
    void deviceLow(const DeviceBatteries::Device& device);
    void downloadsFinished(const std::vector<std::filesystem::path>& urls);
    void headphonesWent(const std::string& name, std::function<void()> unmute);
    void microphoneKept(const std::string& name, std::function<void()> switchBack);
    void driveArrived(const Drives::Drive& drive);
    void taskFinished(const LongTasks::Finished& task);
    void screenshotTaken(const std::filesystem::path& url);
    void travelled(const ClockState::TimeZone& to, const ClockState::TimeZone& from);
    void pickColour();
    void captureText();

    // Battery.
    void checkBatteryAlerts();
    void trackDrain();
    void checkForesight(Date now);
    void checkBatteryTips();
    NotchAlert foresightAlert(const BatteryForesight::Warning& warning);
    NotchAlert tipAlert(BatteryTip tip, const battery_tip::Conditions& conditions);
    void demoBatteryTips();

    // A time of day as the alerts write it: no date, the locale's short style, the local zone.
    static std::string timeOfDay(Date date);

    // Read by tests and the self-test.
    const std::set<Presentation>& dismissedActivities() const { return dismissed.get(); }
    const DrainTracker& drainSamples() const { return drain; }
    Date brightnessChangedAtDate() const { return brightnessChangedAt; }

private:
    std::vector<Presentation> allActivities() const;
    void flashVolume();
    void flashBrightness();
    void flashBattery();
    void flashAirPods();
    void songMayHaveChanged(const std::string& title, bool playing);
    void flash(Published<bool>& flag, platform::Cancellable& hide, double seconds);
    void pruneDismissed();
    void hapticTap();
    void textCaptured(TextCapture::Result result);

    // Runs a task on the next turn of the main loop while this model lives.
    void later(std::function<void()> task);
    // Wraps work so that it does nothing once this model is gone.
    std::function<void()> weakly(std::function<void()> work) const;
    // A button that dismisses and then does its work (or the reverse), holding this weakly.
    NotchAlert::Action dismissing(std::string title, bool prominent, std::function<void()> before = {},
                                  std::function<void()> after = {});

    Published<std::set<Presentation>> dismissed{this};
    Published<bool> volumeFlash{this, false};
    Published<bool> brightnessFlash{this, false};
    Published<bool> batteryFlash{this, false};
    Published<bool> airPodsFlash{this, false};
    Published<bool> songFlash{this, false};

    SubscriptionBag bag;
    std::unique_ptr<TapeModel> timerTape_;
    std::unique_ptr<AppearFlag> headphonesAppear_;
    std::unique_ptr<TapeModel> focusTape_;
    FocusTimer::Phase focusTapePhase_ = FocusTimer::Phase::work;
    platform::Cancellable volumeHide, brightnessHide, batteryHide, airPodsHide, alertHide, songHide;
    std::string lastSong;
    std::set<int> batteryWarned;
    bool announcedFull = false;
    DrainTracker drain;
    std::set<BatteryTip> tipsShown;
    Date lastTipAt = -1e300;  // the distant past
    Date brightnessChangedAt;
    platform::Cancellable tipTimer;
    std::set<std::string> foreseen;
    std::vector<platform::Cancellable> demoSteps_;
};

}  // namespace pelko
