// Battery alerts, drain tracking, foresight and tips, driven through the battery monitor.
#include "app/notch_view_model_test_support.h"
#include "platform/locale_text.h"

using namespace pelko;
using namespace pelko::testing;

namespace {
struct BatteryTest : ViewModelTest {
    BatteryTest() { reading(80); }
    // The battery reports a reading; the monitor publishes it and the checks run on the next turn.
    void reading(int percent, bool pluggedIn = false, bool charging = false) {
        power.sources =
            std::vector<platform::PowerSourceDescription>{{platform::internalBattery, percent, 100, charging,
                                                           pluggedIn ? platform::acPower : platform::batteryPower}};
        power.changed.send();
        loop.runUntilIdle();
    }
    std::vector<std::string> symbolsShown;
    Subscription watch = vm->alert.sinkChanges([this](const std::optional<NotchAlert>& a) {
        if (a) symbolsShown.push_back(a->symbol);
    });
};

CalendarReminders::AgendaItem item(const std::string& id, Date start, Date end, bool allDay = false) {
    return agendaItem(id, "Event " + id, start, end, allDay);
}
}  // namespace

TEST_F(BatteryTest, LowBatteryAtTwentyThenTenOncePerStretch) {
    reading(15);
    EXPECT_EQ(symbolsShown, std::vector<std::string>{"battery.25percent"});
    EXPECT_EQ(shown(),
              (AlertLook{"battery.25percent", "Low Battery", "15% remaining. Plug in soon.", {}, false, false, 6}));
    EXPECT_EQ(vm->alert.get()->tint, colors::red);
    reading(14);
    reading(10);
    EXPECT_EQ(symbolsShown, (std::vector<std::string>{"battery.25percent", "battery.0percent"}));
    reading(9);
    EXPECT_EQ(symbolsShown.size(), 2u);

    reading(9, true, true);  // the charger clears the warnings
    reading(8);
    EXPECT_EQ(symbolsShown, (std::vector<std::string>{"battery.25percent", "battery.0percent", "battery.0percent"}));
    reading(12);  // 20 was taken with 10
    EXPECT_EQ(symbolsShown.size(), 3u);
}

TEST_F(BatteryTest, FullyChargedOnceChargingStops) {
    reading(100, true, true);
    EXPECT_TRUE(symbolsShown.empty());
    reading(100, true, false);
    EXPECT_EQ(
        shown(),
        (AlertLook{"battery.100percent.bolt", "Fully Charged", "You can unplug your computer.", {}, false, false, 5}));
    vm->dismissAlert();
    reading(100, true, false);
    EXPECT_EQ(symbolsShown.size(), 1u);
    reading(100, false);
    reading(100, true, false);
    EXPECT_EQ(symbolsShown.size(), 2u);
}

TEST_F(BatteryTest, ChecksReadTheNewValuesAfterTheChangeTookPlace) {
    vm->battery.percent = 19;  // announced before it is stored: the check runs next turn
    EXPECT_FALSE(vm->alert.get());
    loop.runUntilIdle();
    EXPECT_EQ(shown().subtitle, "19% remaining. Plug in soon.");
}

TEST_F(BatteryTest, NothingWithAlertsOffOrWithoutABattery) {
    settings().batteryAlerts = false;
    reading(5);
    EXPECT_TRUE(symbolsShown.empty());
    settings().batteryAlerts = true;
    // A desk machine on a nearly empty UPS: no battery of its own, so nothing to say.
    power.sources = std::vector<platform::PowerSourceDescription>{{"UPS", 4, 100, false, platform::batteryPower}};
    NotchViewModel desk;
    power.changed.send();
    loop.runUntilIdle();
    EXPECT_FALSE(desk.battery.hasBattery.get());
    EXPECT_FALSE(desk.alert.get());
    EXPECT_TRUE(desk.drainSamples().samples.empty());
}

TEST_F(BatteryTest, DrainIsTrackedOnBatteryAndClearedOnTheCharger) {
    reading(79);
    loop.advance(600);
    reading(78);
    EXPECT_EQ(vm->drainSamples().samples.size(), 3u);  // 80 from the fixture, 79, 78
    reading(78, true);
    EXPECT_TRUE(vm->drainSamples().samples.empty());
}

TEST_F(BatteryTest, ForesightWarnsOncePerEventAndKeepsThatMinutesTipAway) {
    settings().addOns = std::set<AddOn>{AddOn::calendar};
    reading(40);
    loop.advance(1799);
    reading(35);  // 80 and 40 at noon, 35 half an hour later: 90 % an hour from the minute's check on
    vm->calendar.showDemo({item("allday", kNoon, kNoon + 86400, true), item("review", kNoon + 3600, kNoon + 4 * 3600)});
    loop.advance(1.01);  // the 60 s timer's check at noon + 30 min
    Date tick = kNoon + 1800;
    auto runsOut = *BatteryForesight::runsOut(35, vm->drainSamples().perHour(tick), tick);
    EXPECT_EQ(shown(), (AlertLook{"battery.25percent",
                                  "Plug in before Event review",
                                  "At this rate it's empty by " + NotchViewModel::timeOfDay(runsOut),
                                  {"OK*"},
                                  false,
                                  false,
                                  20}));
    EXPECT_EQ(vm->alert.get()->tint, colors::orange);
    EXPECT_EQ(symbolsShown, std::vector<std::string>{"battery.25percent"});  // no tip in the same minute
    press("OK");
    loop.advance(60);
    // The next minute: the same event is not warned about again, and the tip gets its turn.
    EXPECT_EQ(symbolsShown, (std::vector<std::string>{"battery.25percent", "bolt.horizontal.fill"}));
}

TEST_F(BatteryTest, ForesightGates) {
    reading(40);
    loop.advance(1799);
    reading(35);
    Date now = loop.now() + 1;  // the samples are half an hour old then
    vm->calendar.showDemo({item("review", kNoon + 3600, kNoon + 4 * 3600)});
    vm->checkForesight(now);  // the calendar add-on is off
    EXPECT_FALSE(vm->alert.get());
    settings().addOns = std::set<AddOn>{AddOn::calendar};
    settings().batteryTips = false;
    vm->checkForesight(now);
    EXPECT_FALSE(vm->alert.get());
    settings().batteryTips = true;
    vm->show(NotchAlert{});
    vm->checkForesight(now);
    EXPECT_EQ(shown().symbol, "");
    vm->dismissAlert();
    vm->checkForesight(now);
    EXPECT_EQ(shown().title, "Plug in before Event review");
}

TEST_F(BatteryTest, TipsComeOneAtATimeTwentyMinutesApartEachOncePerStretch) {
    settings().batteryTips = false;
    display.display = 1;
    vm->brightness.level = 0.9f;
    loop.advance(200);
    reading(30);
    settings().batteryTips = true;
    loop.advance(40.01);  // the check at 240 s: the screen has been bright and steady
    EXPECT_EQ(
        shown(),
        (AlertLook{"sun.max.fill", "Screen at 90%", "Dimming saves battery", {"Dim*", "Later"}, false, true, 15}));
    press("Dim");
    EXPECT_FLOAT_EQ(vm->brightness.level.get(), 0.5f);  // by day
    loop.advance(1230);
    EXPECT_EQ(symbolsShown.size(), 1u);  // not within 20 minutes
    loop.advance(30);                    // the check at 1500 s
    EXPECT_EQ(shown(),
              (AlertLook{"battery.50percent", "30% left", "Quit apps you're not using", {"OK"}, false, true, 12}));
    loop.advance(1260);
    EXPECT_EQ(symbolsShown.back(), "bolt.horizontal.fill");  // the drain is known by now
    loop.advance(3000);
    EXPECT_EQ(symbolsShown, (std::vector<std::string>{"sun.max.fill", "battery.50percent", "bolt.horizontal.fill"}));

    reading(30, true);  // the charger forgets the shown tips
    vm->isOpen = true;
    reading(30, false);
    loop.advance(1300);
    EXPECT_EQ(symbolsShown.size(), 3u);  // not while open
    vm->isOpen = false;
    loop.advance(60);
    EXPECT_EQ(symbolsShown.back(), "battery.50percent");  // the screen is dim now, the drain unknown again
}

TEST_F(BatteryTest, WithoutAReadableBrightnessTheBrightnessTipNeverComes) {
    display.display = std::nullopt;
    vm->brightness.level = 1.0f;
    loop.advance(600);
    reading(50);
    vm->checkBatteryTips();
    EXPECT_FALSE(vm->alert.get());
}

TEST_F(BatteryTest, TipAlertTexts) {
    battery_tip::Conditions c{40, 0.725f, 300, 17.5, 21};
    EXPECT_EQ(look(vm->tipAlert(BatteryTip::brightness, c)).title, "Screen at 73%");
    // Check opens the desktop's system monitor, so it is offered only where one is installed.
    EXPECT_EQ(look(vm->tipAlert(BatteryTip::fastDrain, c)).buttons, std::vector<std::string>{"Later"});
    workspace.installed = {"xfce4-taskmanager", "org.kde.plasma-systemmonitor"};
    EXPECT_EQ(look(vm->tipAlert(BatteryTip::fastDrain, c)),
              (AlertLook{
                  "bolt.horizontal.fill", "Draining fast", "About 18% an hour", {"Check*", "Later"}, false, true, 15}));
    c.drainPerHour.reset();
    c.brightness.reset();
    EXPECT_EQ(look(vm->tipAlert(BatteryTip::fastDrain, c)).subtitle, "About 0% an hour");
    EXPECT_EQ(look(vm->tipAlert(BatteryTip::brightness, c)).title, "Screen at 0%");

    // Check opens the first system monitor that is installed.
    vm->show(vm->tipAlert(BatteryTip::fastDrain, c));
    press("Check");
    EXPECT_EQ(workspace.launched, std::vector<std::string>{"org.kde.plasma-systemmonitor"});
    display.display = 1;
    vm->show(vm->tipAlert(BatteryTip::brightness, c));  // 21 h: dims to 0.4
    press("Dim");
    EXPECT_FLOAT_EQ(vm->brightness.level.get(), 0.4f);
}

TEST_F(BatteryTest, BrightnessChangesRestartTheSteadyTime) {
    loop.advance(100);
    vm->brightness.changeCount = 1;
    EXPECT_EQ(vm->brightnessChangedAtDate(), loop.now());
}
