// The notch with its root view on a real X server (a private Xvfb with a compositor): the
// pointer moves onto the notch through XTest, virtual time passes, and the screen shows the
// open notch; moving away closes it, and the idle notch then runs no tick and draws nothing.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
#include "app/desktop.h"
#include "app/notch_controller.h"
#include "app/notch_root_view.h"
#include "app/notch_view_model_test_support.h"
#include "media/lock_art.h"
#include "media/lock_screen_layer.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "monitors/camera_mirror.h"
#include "monitors/screen_tables.h"
#include "more_addons/launcher.h"
#include "notch/activity_views.h"
#include "platform/accessibility.h"
#include "platform/event_store.h"
#include "platform/files.h"
#include "platform/gamma_ramps.h"
#include "platform/linux/desktop_calendars.h"
#include "platform/linux/helper_http_client.h"
#include "platform/linux/ics_document.h"
#include "platform/linux/linux_idle_inhibitor.h"
#include "platform/linux/loaded_capture_sessions.h"
#include "platform/linux/nominatim_geocoder.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/running_apps.h"
#include "platform/session_lock.h"
#include "platform/shortcuts.h"
#include "platform/testing/fake_udisks2.h"
#include "platform/testing/https_test_server.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/private_eds.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_menu_presenter.h"
#include "platform/x11/x11_panel_window.h"

namespace pelko {
namespace {

constexpr int screenWidth = 1512, screenHeight = 982;
constexpr uint32_t black = 0x000000;

ui::View rootView(NotchViewModel& vm) {
    return NotchRootView::body(vm, platform::RunLoop::main().now());
}

class NotchLiveTest : public testing::NotchTestEnvironment {
protected:
    void SetUp() override {
        if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
        // The desktop's calendar service, for the tests that read it: its bus is this process's
        // session bus from before the desktop's services start.
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("DesktopsTaskList") !=
            std::string::npos) {
            ASSERT_TRUE(testing::PrivateEds::shared().isRunning());
        }
        std::string error;
        display = platform::VirtualDisplay::start({screenWidth, screenHeight, true}, &error);
        ASSERT_TRUE(display) << error;
        desktop = Desktop::open(loop, display->name().c_str());
        ASSERT_TRUE(desktop);
        driver = std::make_unique<platform::X11Driver>(desktop->connection());
        ASSERT_TRUE(driver->waitForCompositor(pelko::testing::liveLimit));
        ScreenPower::setShared(&power);
        platform::SessionLockService::setShared(&session);
        lockWatch = std::make_unique<LockWatch>(loop, session, LockWatch::Copy::interactive);
        LockWatch::setShared(lockWatch.get());
        NotchHostingView::setRootView(rootView);
        driver->moveTo({100, 100});
    }
    void TearDown() override {
        notch.reset();
        NotchHostingView::setRootView(nullptr);
        LockWatch::setShared(nullptr);
        platform::SessionLockService::setShared(nullptr);
        ScreenPower::setShared(nullptr);
        driver.reset();
        desktop.reset();
    }

    // Lets time pass in frames, with the server's answers dispatched on the way.
    void wait(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            loop.advance(1.0 / 60);
            desktop->connection().sync();
        }
        loop.runUntilIdle();
    }
    // The screen's pixel at a global point, composited.
    uint32_t shown(Point p) {
        cairo_surface_t* shot = driver->screenshot();
        cairo_surface_flush(shot);
        int x = int(p.x), y = screenHeight - 1 - int(p.y);
        auto* row = cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot);
        uint32_t pixel = reinterpret_cast<uint32_t*>(row)[x] & 0xffffff;
        cairo_surface_destroy(shot);
        return pixel;
    }
    // The compositor draws the screen on its own time: ask again until it shows, or not.
    bool shows(Point p, uint32_t colour, bool wanted = true) {
        return platform::X11Driver::waitUntil(
            [&] {
                loop.runUntilIdle();
                desktop->connection().sync();
                return (shown(p) == colour) == wanted;
            },
            pelko::testing::liveLimit);
    }
    platform::X11PanelWindow& panel() { return static_cast<platform::X11PanelWindow&>(notch->panel()); }
    // Where the host laid out the element with this label, in global points.
    std::optional<Point> element(const std::string& label) {
        Rect frame = notch->panel().frame();
        for (const auto& e : notch->hostingView().host().accessibilityElements())
            if (e.label == label) return Point{frame.minX() + e.frame.midX(), frame.maxY() - e.frame.midY()};
        return std::nullopt;
    }
    void openByHover() {
        driver->moveTo({screenWidth / 2.0, screenHeight - 10});
        wait(1.0);
    }
    // Clicks into the field with this label and types the text, then Return, as the keyboard would.
    void typeInto(const std::string& label, const std::string& text) {
        auto field = element(label);
        ASSERT_TRUE(field) << label;
        driver->moveTo(*field);
        wait(0.1);
        driver->click();
        wait(0.1);
        platform::X11Keyboard keys(desktop->connection());
        auto tap = [&](uint32_t sym) {
            driver->key(keys.keycodeFor(sym), true);
            driver->key(keys.keycodeFor(sym), false);
            wait(0.02);
        };
        for (char ch : text) tap(uint32_t(ch));
        tap(0xff0d);  // Return
        wait(0.5);
    }

    std::unique_ptr<platform::VirtualDisplay> display;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<platform::X11Driver> driver;
    ScreenPower power;
    platform::MemorySessionLock session;
    std::unique_ptr<LockWatch> lockWatch;
    std::unique_ptr<NotchController> notch;
    // A system bus of the test's own with UDisks2 on it, where the desktop looks for drives.
    platform::SystemRunLoop busLoop;
    pelko::testing::PrivateBus systemBus{busLoop};
    pelko::testing::ScopedEnv systemBusAddress{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.address().c_str()};
    pelko::testing::FakeUDisks2 udisks{systemBus.address()};
};

// The desktop's inhibitor is installed with the display: stay awake holds through it (the
// session bus's screensaver where one answers, else this X server's screen-saver suspend).
TEST_F(NotchLiveTest, StayAwakeHoldsThroughTheDesktopsInhibitor) {
    auto* inhibitor = dynamic_cast<platform::LinuxIdleInhibitor*>(&platform::IdleInhibitor::shared());
    ASSERT_NE(inhibitor, nullptr);
    EXPECT_TRUE(inhibitor->hasXServer());
    addOns().awake.set(true);
    EXPECT_TRUE(addOns().awake.isOn.get());
    addOns().awake.set(false);
    EXPECT_FALSE(addOns().awake.isOn.get());
}

TEST_F(NotchLiveTest, HoverOpensTheNotchOnScreenAndLeavingClosesIt) {
    notch = std::make_unique<NotchController>();
    wait(0.2);
    // X has no camera housing: the notch drops down under a 24-point menu bar, centred.
    EXPECT_EQ(notch->vm.area.get(), CameraArea::none);
    EXPECT_EQ(panel().frame().maxY(), screenHeight);
    EXPECT_EQ(panel().frame().midX(), screenWidth / 2.0);
    Point inside{screenWidth / 2.0, screenHeight - notch->vm.topInset.get() - 60};
    EXPECT_TRUE(shows(inside, black, false));

    // Onto the resting handle in the menu bar; it opens after 0.2 s.
    driver->moveTo({screenWidth / 2.0, screenHeight - 10});
    wait(0.1);
    EXPECT_FALSE(notch->vm.isOpen.get());
    wait(0.2);
    ASSERT_TRUE(notch->vm.isOpen.get());
    EXPECT_FALSE(panel().ignoresMouseEvents());
    wait(0.8);  // the body grows with its spring
    EXPECT_TRUE(shows(inside, black));
    // Kept for a look by eye: the test folder's temporary files.
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-open.png");

    // Away: closed 0.1 s later, drawn closed, clear to the mouse again.
    driver->moveTo({200, 300});
    wait(0.3);
    EXPECT_FALSE(notch->vm.isOpen.get());
    EXPECT_TRUE(panel().ignoresMouseEvents());
    wait(0.8);  // and shrinks back with it
    EXPECT_TRUE(shows(inside, black, false));

    // Idle: no tick, no frame (one screen, so no screen check either; the call poll may wake it).
    EXPECT_FALSE(notch->isTicking());
    int frames = panel().paintCount();
    auto before = loop.counters();
    wait(5);
    EXPECT_EQ(panel().paintCount(), frames);
    EXPECT_FALSE(notch->isTicking());
    EXPECT_LE(loop.counters().timerFires - before.timerFires, 6u);
}

// The open notch under a resting pointer draws nothing, though the hover loop asks where the
// pointer is on every tick; the stopwatch in the closed notch's wing redraws and sends only the
// rectangle of its digits.
TEST_F(NotchLiveTest, ARestingPointerDrawsNothingAndTheStopwatchSendsOnlyItsDigits) {
    Settings::shared().activitiesWithoutNotch = true;
    notch = std::make_unique<NotchController>();
    wait(0.2);
    openByHover();
    wait(1.5);  // the body's spring settles
    ASSERT_TRUE(notch->vm.isOpen.get());
    ASSERT_TRUE(notch->isTicking());
    int frames = panel().paintCount();
    wait(3);
    EXPECT_EQ(panel().paintCount(), frames);

    notch->vm.clock.startOrStopStopwatch(loop.now());
    driver->moveTo({200, 300});
    wait(1.5);
    ASSERT_FALSE(notch->vm.isOpen.get());
    frames = panel().paintCount();
    const Rect frame = panel().frame();
    const double scale = panel().backingScale();
    const long all = long(frame.width() * scale) * long(frame.height() * scale);
    long largest = 0;
    int sent = 0, painted = panel().paintCount();
    for (int i = 0; i < 4 * 60; ++i) {
        wait(1.0 / 60);
        if (panel().paintCount() == painted) continue;
        painted = panel().paintCount();
        sent += panel().lastUploadPixels() > 0;
        largest = std::max(largest, panel().lastUploadPixels());
    }
    // Its timeline wakes ten times a second; a new second is a new picture of the digits.
    EXPECT_GE(panel().paintCount(), frames + 30);
    EXPECT_GE(sent, 3);
    EXPECT_LE(sent, 6);
    EXPECT_LT(largest, all / 20) << largest << " of " << all << " pixels";
}

TEST_F(NotchLiveTest, AClickReachesThePanelWhenItWaitsForOne) {
    Settings::shared().opensOnClick = true;
    Settings::shared().activitiesWithoutNotch = true;
    notch = std::make_unique<NotchController>();
    // A timer makes the closed notch show something, so it waits for the click.
    notch->vm.clock.startTimer(300, loop.now());
    wait(0.2);
    Rect resting = notch->restingRect();
    driver->moveTo({resting.midX(), resting.midY()});
    wait(0.5);
    EXPECT_FALSE(notch->vm.isOpen.get());
    driver->click();
    wait(0.1);
    EXPECT_TRUE(notch->vm.isOpen.get());
}

// The tabs of the open notch take clicks through its outline: a primary click switches the
// page, a secondary one opens the tab's menu in a menu window, whose item acts on the settings.
TEST_F(NotchLiveTest, ATabTakesClicksAndItsMenuActsOnTheSettings) {
    notch = std::make_unique<NotchController>();
    wait(0.2);
    openByHover();
    ASSERT_TRUE(notch->vm.isOpen.get());
    ASSERT_EQ(notch->vm.availablePages().front(), NotchPage::media);
    auto tab = element("Clock");
    ASSERT_TRUE(tab);
    driver->moveTo(*tab);
    wait(0.1);
    driver->click();
    wait(0.3);
    EXPECT_EQ(notch->vm.page.get(), NotchPage::clock);
    driver->click(3);
    wait(0.1);
    auto& menus = desktop->menus();
    ASSERT_TRUE(menus.isShowing());
    EXPECT_TRUE(notch->menuIsOpen());
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-tab-menu.png");

    // Down over the menu and away from the notch: a tracked menu holds the notch open.
    Rect menu = menus.frames().at(0);
    Point first{menu.minX() + 40, menu.maxY() - ui::MenuTracker::verticalInset - ui::MenuTracker::rowHeight / 2};
    driver->moveTo(first);
    wait(0.3);
    EXPECT_TRUE(notch->vm.isOpen.get());
    driver->click();
    wait(0.1);
    EXPECT_FALSE(menus.isShowing());
    EXPECT_FALSE(notch->menuIsOpen());
    EXPECT_EQ(notch->vm.availablePages().front(), NotchPage::clock);
}

TEST_F(NotchLiveTest, TheTimerTapeShowsItsHandsAndTheTabsTheirPointingHand) {
    notch = std::make_unique<NotchController>();
    wait(0.2);
    openByHover();
    notch->vm.page = NotchPage::clock;
    wait(0.5);
    auto tape = element("Length");
    auto tab = element("Clock");
    ASSERT_TRUE(tape && tab);
    EXPECT_EQ(panel().cursor(), platform::Cursor::arrow);
    driver->moveTo(*tab);
    wait(0.05);
    EXPECT_EQ(panel().cursor(), platform::Cursor::pointingHand);
    driver->moveTo(*tape);
    wait(0.05);
    EXPECT_EQ(panel().cursor(), platform::Cursor::openHand);
    driver->press();
    wait(0.05);
    EXPECT_EQ(panel().cursor(), platform::Cursor::closedHand);
    driver->moveTo({tape->x + 40, tape->y});
    wait(0.05);
    EXPECT_EQ(panel().cursor(), platform::Cursor::closedHand);
    driver->release();
    wait(0.05);
    EXPECT_EQ(panel().cursor(), platform::Cursor::openHand);
}

// A drive that UDisks2 mounts raises the drive alert; its Eject opens the drives page, which
// names what lsof finds holding the drive, and Try Again unmounts and ejects it.
TEST_F(NotchLiveTest, ADriveArrivesAndIsEjectedFromItsAlertAndPage) {
    pelko::testing::TempDir dir;
    std::filesystem::create_directories(dir / "STICK");
    std::ofstream(dir / "lsof") << "#!/bin/sh\nprintf 'p1\\ncPreview\\n'\n";
    chmod((dir / "lsof").c_str(), 0755);
    Drives::setLsofForTesting((dir / "lsof").string());
    settings().addOns = std::set<AddOn>{AddOn::drives};
    notch = std::make_unique<NotchController>();
    wait(0.2);
    udisks.add({"sdb", "STICK"});
    udisks.setBusy("sdb", true);
    udisks.mount("sdb", (dir / "STICK").string());
    auto until = [&](const std::function<bool()>& done) {
        return platform::X11Driver::waitUntil(
            [&] {
                wait(0.05);
                return done();
            },
            pelko::testing::liveLimit);
    };
    ASSERT_TRUE(until([&] { return notch->vm.alert.get().has_value(); }));
    EXPECT_EQ(notch->vm.alert.get()->title, "STICK");
    auto press = [&](const std::string& label) {
        wait(0.5);
        Rect frame = notch->panel().frame();
        for (const auto& e : notch->hostingView().host().accessibilityElements())
            if (e.label == label) {
                driver->moveTo({frame.minX() + e.frame.midX(), frame.maxY() - e.frame.midY()});
                wait(0.1);
                driver->click();
                wait(0.2);
                return true;
            }
        return false;
    };
    // The card's buttons take clicks only once the pointer has opened it; its Eject as pressed.
    testing::pressButton(notch->vm, loop, "Eject");
    const std::string id = (dir / "STICK").string();
    ASSERT_TRUE(until([&] {
        auto it = addOns().drives.state->find(id);
        return it != addOns().drives.state->end() && std::holds_alternative<Drives::Blocked>(it->second);
    }));
    EXPECT_EQ(addOns().drives.state->at(id), (Drives::State{Drives::Blocked{"STICK", {"Preview"}}}));
    EXPECT_TRUE(notch->vm.isOpen.get());
    EXPECT_EQ(notch->vm.page.get(), NotchPage::drives);
    // The pointer comes to the open notch, as a user's would, and keeps it open.
    driver->moveTo({screenWidth / 2.0, screenHeight - 10});
    wait(1.0);
    ASSERT_TRUE(notch->vm.isOpen.get());
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-drive-blocked.png");

    udisks.setBusy("sdb", false);
    ASSERT_TRUE(press("Try Again"));
    ASSERT_TRUE(until([&] { return addOns().drives.drives->empty(); }));
    EXPECT_EQ(udisks.calls(), (std::vector<std::string>{"busy sdb", "unmount sdb", "eject sdb"}));
    EXPECT_EQ(addOns().drives.state->at(id), Drives::State{Drives::Ejected{"STICK"}});
    Drives::setLsofForTesting("");
}

// The program's calendar reads the user's vdir folders (beside the desktop's calendar service,
// which this session does not run): an event in one drives the closed notch's event activity and
// the five-minute alert, and a file added later shows within a poll.
TEST_F(NotchLiveTest, TheCalendarFoldersDriveTheEventActivityAndTheAlert) {
    ASSERT_NE(dynamic_cast<platform::DesktopEventStore*>(&platform::EventStore::shared()), nullptr);
    auto ics = [](const std::string& uid, const std::string& title, Date start) {
        auto c = platform::TimeZone::utc().civil(start);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                      int(c.second));
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title +
               "\r\nDTSTART:" + stamp + "\r\nDURATION:PT30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    auto folder = platform::paths::dataHome() / "calendars" / "personal";
    std::filesystem::create_directories(folder);
    Date start = std::floor(loop.now()) + 260;
    std::ofstream(folder / "standup.ics") << ics("standup-1", "Standup", start);
    Settings::shared().liveExtras = std::set<LiveExtra>{LiveExtra::event};
    Settings::shared().calendarReminders = true;

    notch = std::make_unique<NotchController>();
    wait(21);  // one poll
    auto& vm = notch->vm;
    EXPECT_EQ(vm.calendar.status.get(), platform::CalendarAccess::fullAccess);
    ASSERT_TRUE(vm.calendar.upcoming.get());
    EXPECT_EQ(vm.calendar.upcoming.get()->title, "Standup");
    ASSERT_TRUE(vm.alert.get());
    EXPECT_EQ(vm.alert.get()->title, "Standup");

    std::ofstream(folder / "review.ics") << ics("review-1", "Review", start + 3600);
    wait(1);  // the change watch settles, then the calendar polls
    auto agenda = vm.calendar.agenda(loop.now());
    ASSERT_EQ(agenda.size(), 2u);
    EXPECT_EQ(agenda[1].title, "Review");
    std::filesystem::remove_all(platform::paths::dataHome() / "calendars");
}

// The reminders page over the desktop's task list (Evolution Data Server): a to-do made there
// shows, a tick marks it completed there (read back through libecal), and a reminder typed in
// the page is saved there.
TEST_F(NotchLiveTest, AReminderReadTickedAndTypedGoesThroughTheDesktopsTaskList) {
    auto& eds = testing::PrivateEds::shared();
    eds.turn = [&](const std::function<bool()>& done) { loop.waitForPosts(done, 30); };
    eds.clear("system-task-list", true);
    ASSERT_TRUE(eds.put("system-task-list",
                        "BEGIN:VTODO\r\nUID:milk\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Buy milk\r\n"
                        "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\n",
                        true));
    settings().addOns = std::set<AddOn>{AddOn::reminders};
    notch = std::make_unique<NotchController>();
    wait(0.2);
    openByHover();
    notch->vm.page = NotchPage::reminders;
    ASSERT_TRUE(loop.waitForPosts(
        [&] {
            wait(0.05);
            return element("Mark Buy milk as done").has_value();
        },
        20));
    wait(1.0);  // the page settles where it is shown
    auto tick = element("Mark Buy milk as done");
    driver->moveTo(*tick);
    wait(0.1);
    driver->click();
    wait(0.5);
    EXPECT_TRUE(element("Undo"));
    // The rest of the tick's grace, then the save, which the service answers when it will.
    std::optional<std::string> milk;
    EXPECT_TRUE(loop.waitForPosts(
        [&] {
            wait(0.05);
            milk = eds.read("system-task-list", "milk", true);
            return milk && milk->find("STATUS:COMPLETED") != std::string::npos;
        },
        20));
    ASSERT_TRUE(milk);
    EXPECT_NE(milk->find("STATUS:COMPLETED"), std::string::npos) << *milk;
    EXPECT_NE(milk->find("PERCENT-COMPLETE:100"), std::string::npos);
    EXPECT_NE(milk->find("COMPLETED:"), std::string::npos);

    typeInto("New reminder", "call ann");
    auto saved = [&] {
        for (const auto& t : eds.all("system-task-list", true))
            if (t.find("SUMMARY:call ann") != std::string::npos && t.find("STATUS:NEEDS-ACTION") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(loop.waitForPosts(
        [&] {
            wait(0.05);
            return saved();
        },
        20));
    EXPECT_TRUE(loop.waitForPosts(
        [&] {
            wait(0.05);
            return element("Mark call ann as done").has_value();
        },
        10));
    driver->writeScreenshot(platform::paths::temporary() / "pelko-eds-reminders.png");
    eds.turn = nullptr;
}

TEST_F(NotchLiveTest, AReminderTypedTickedAndEditedOutsideGoesThroughTheFiles) {
    ASSERT_NE(dynamic_cast<platform::DesktopReminderStore*>(&platform::ReminderStore::shared()), nullptr);
    settings().addOns = std::set<AddOn>{AddOn::reminders};
    notch = std::make_unique<NotchController>();
    wait(0.2);
    openByHover();
    notch->vm.page = NotchPage::reminders;
    wait(0.5);
    typeInto("New reminder", "buy milk");

    // A file a vdir client reads: one to-do with the title, still to do.
    auto list = platform::paths::dataHome() / "calendars" / "reminders";
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(list))
        if (e.path().extension() == ".ics") files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    // The file's to-dos as (title, status).
    auto todos = [&] {
        std::vector<std::pair<std::string, icalproperty_status>> out;
        if (auto document = platform::IcsDocument::parse(platform::readFile(files[0]).value_or("")))
            for (auto* c : document->components(ICAL_VTODO_COMPONENT))
                out.emplace_back(platform::icsText(c, ICAL_SUMMARY_PROPERTY).value_or(""), icalcomponent_get_status(c));
        return out;
    };
    using Todos = std::vector<std::pair<std::string, icalproperty_status>>;
    EXPECT_EQ(todos(), (Todos{{"buy milk", ICAL_STATUS_NEEDSACTION}}));

    auto tick = element("Mark buy milk as done");
    ASSERT_TRUE(tick);
    driver->moveTo(*tick);
    wait(0.1);
    driver->click();
    wait(1.0);
    EXPECT_TRUE(element("Undo"));
    EXPECT_EQ(todos(), (Todos{{"buy milk", ICAL_STATUS_NEEDSACTION}}));
    wait(0.7);
    EXPECT_EQ(todos(), (Todos{{"buy milk", ICAL_STATUS_COMPLETED}}));
    EXPECT_FALSE(element("Mark buy milk as done"));

    // Another program adds one: the page shows it once the folder is quiet.
    std::ofstream(list / "outside.ics") << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:outside\r\n"
                                           "SUMMARY:Call Ann\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    wait(1);
    EXPECT_TRUE(element("Mark Call Ann as done"));
    std::filesystem::remove_all(platform::paths::dataHome() / "calendars");
}

TEST_F(NotchLiveTest, AppIconsShowTheIconsOfTheDesktopsEntries) {
    auto png = std::filesystem::path(std::getenv("PELKO_SOURCE_DIR")) /
               "platform/ui/testdata/themes/Fixture/16x16/apps/org.example.Player.png";
    auto entries = platform::paths::dataHome() / "applications";
    std::filesystem::create_directories(entries);
    std::ofstream(entries / "org.example.Caller.desktop")
        << "[Desktop Entry]\nType=Application\nName=Caller\nExec=caller\nIcon=" << png.string() << "\n";
    ASSERT_TRUE(appIconLookup());
    auto icon = appIconLookup()("org.example.Caller");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixel(4, 4), 0xffff0000u);
    EXPECT_FALSE(appIconLookup()("org.example.NotInstalled"));
    std::filesystem::remove(entries / "org.example.Caller.desktop");
}

// A place typed by name, against a loopback pair of services (the search and the forecast on one
// HTTPS server): its card shows on the weather page, and the closed notch shows the rain due
// within the hour.
TEST_F(NotchLiveTest, ATypedPlaceShowsItsCardAndTheClosedNotchItsRain) {
    const Date start = loop.now();
    testing::HttpsTestServer server([now = start](const testing::HttpsTestServer::Request& r) {
        if (r.target.starts_with("/search"))
            return testing::HttpsTestServer::Reply{
                200,
                {},
                R"([{"lat":"59.9133","lon":"10.7389","name":"Oslo","address":{"city":"Oslo","country_code":"no"}}])",
                0,
                {},
                1};
        std::string steps;
        for (int i = 0; i < 8; ++i) {
            time_t t = time_t(now) + i * 3600;
            char iso[32];
            strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", gmtime(&t));
            steps += std::string(i ? "," : "") + R"({"time":")" + iso +
                     R"(","data":{"instant":{"details":{"air_temperature":)" + std::to_string(4 - i) +
                     R"(}},"next_1_hours":{"summary":{"symbol_code":")" + (i == 1 ? "lightrain" : "cloudy") +
                     R"("}}}})";
        }
        return testing::HttpsTestServer::Reply{200, {}, R"({"properties":{"timeseries":[)" + steps + "]}}", 0, {}, 1};
    });
    platform::HelperHttpClient http(loop, {server.certificate()});
    platform::NominatimGeocoder::Options options;
    options.host = server.host();
    options.userAgent = Weather::userAgent();
    options.timeZoneNear = [](platform::Coordinate, const std::string& country) {
        return country == "NO" ? std::optional<std::string>("Europe/Oslo") : std::nullopt;
    };
    platform::NominatimGeocoder geocoder(loop, http, options);
    platform::HttpClient::setShared(&http);
    platform::Geocoder::setShared(&geocoder);
    struct Restore {
        ~Restore() {
            platform::Geocoder::setShared(nullptr);
            platform::HttpClient::setShared(nullptr);
        }
    } restore;
    auto& weather = addOns().weather;
    weather.forecastHost = server.host();
    settings().addOns = std::set<AddOn>{AddOn::weather};
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::rain};
    Settings::shared().activitiesWithoutNotch = true;
    notch = std::make_unique<NotchController>();
    wait(0.2);

    weather.add("Oslo");
    ASSERT_TRUE(loop.waitForPosts([&] { return weather.forecast().has_value() || weather.failure.get(); },
                                  pelko::testing::liveLimit));
    ASSERT_EQ(weather.place(), (Weather::Place{"Oslo", 59.91, 10.74, "Europe/Oslo"}));
    ASSERT_TRUE(weather.rain());
    EXPECT_EQ(weather.rain()->date, start + 3600);
    wait(0.5);
    EXPECT_EQ(notch->vm.presentation(), NotchViewModel::Presentation::rain);
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-rain.png");

    // Open on the weather page: the card on its grey daytime sky (cloudy, 13:00 in Oslo).
    notch->vm.go(NotchPage::weather);
    driver->moveTo({screenWidth / 2.0, screenHeight - 10});
    wait(1.0);
    ASSERT_TRUE(notch->vm.isOpen.get());
    ASSERT_EQ(notch->vm.page.get(), NotchPage::weather);
    std::optional<Rect> card;
    Rect frame = notch->panel().frame();
    for (const auto& e : notch->hostingView().host().accessibilityElements())
        if (e.label.starts_with("Oslo, 4°"))
            card =
                Rect{frame.minX() + e.frame.minX(), frame.maxY() - e.frame.maxY(), e.frame.width(), e.frame.height()};
    ASSERT_TRUE(card) << "no conditions card";
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-weather.png");
    uint32_t sky = shown({card->minX() - 6, card->minY() - 8});
    int r = (sky >> 16) & 255, g = (sky >> 8) & 255, b = sky & 255;
    EXPECT_TRUE(r > 70 && r < 115 && b > r + 20 && g > r) << std::hex << sky;
}

// Typing into the notes page as a user does, every key through XTest: the click gives the
// panel the keyboard, a Compose sequence types one letter, Control-V pastes what another
// program copied, the note is saved half a second later, and Escape gives the keyboard back.
TEST_F(NotchLiveTest, TypingIntoTheNotesPageWithComposeAndAPasteFromAnotherProgram) {
    settings().addOns = std::set<AddOn>{AddOn::notes};
    addOns().notes.text = "";
    AppDelegate::installEditShortcuts();  // as the launch does: the edit keys of the main menu
    notch = std::make_unique<NotchController>();
    wait(0.2);
    auto* clipboard = dynamic_cast<platform::X11Clipboard*>(&platform::Pasteboard::general());
    ASSERT_NE(clipboard, nullptr);  // the desktop's clipboard is the CLIPBOARD selection
    openByHover();
    notch->vm.page = NotchPage::notes;
    wait(0.5);
    auto note = element("Note");
    ASSERT_TRUE(note);
    EXPECT_FALSE(panel().isKeyWindow());  // the page types, but no field has the focus yet
    driver->moveTo(*note);
    wait(0.1);
    EXPECT_EQ(panel().cursor(), platform::Cursor::iBeam);
    driver->click();
    wait(0.1);
    ASSERT_TRUE(panel().isKeyWindow());
    auto* c = desktop->connection().raw();
    auto focus = [&] {
        auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        xcb_window_t w = r ? r->focus : 0;
        free(r);
        return w;
    };
    EXPECT_EQ(focus(), panel().windowNumber());

    // Another program maps a spare key to Compose, as a user's layout would.
    auto other = platform::X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(other);
    platform::X11Keyboard keys(desktop->connection());
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_keycode_t compose = 0;
    for (int k = setup->max_keycode; k >= setup->min_keycode && !compose; --k) {
        bool unused = true;
        for (uint32_t sym : {0x20u, 0x61u, 0xff20u}) unused = unused && keys.keycodeFor(sym) != k;
        auto* map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(k), 1), nullptr);
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int i = 0; i < map->keysyms_per_keycode; ++i) unused = unused && syms[i] == 0;
            std::free(map);
        }
        if (unused) compose = xcb_keycode_t(k);
    }
    ASSERT_NE(compose, 0);
    const xcb_keysym_t multi[] = {0xff20, 0xff20};
    xcb_change_keyboard_mapping(other->raw(), 1, compose, 2, multi);
    other->sync();
    ASSERT_TRUE(platform::X11Driver::waitUntil(
        [&] {
            wait(0.05);
            return keys.keycodeFor(0xff20) == compose;
        },
        pelko::testing::liveLimit));
    auto tap = [&](xcb_keycode_t k) {
        driver->key(k, true);
        driver->key(k, false);
        wait(0.02);
    };
    auto type = [&](const std::string& text) {
        for (char ch : text) {
            bool upper = std::isupper(static_cast<unsigned char>(ch));
            xcb_keycode_t shift = keys.keycodeFor(0xffe1);
            if (upper) driver->key(shift, true);
            tap(keys.keycodeFor(uint32_t(std::tolower(static_cast<unsigned char>(ch)))));
            if (upper) driver->key(shift, false);
        }
    };
    type("Caf");
    tap(compose);
    tap(keys.keycodeFor('\''));
    tap(keys.keycodeFor('e'));
    EXPECT_EQ(addOns().notes.text.get(), "Caf\xC3\xA9");

    // The other program copies; Control-V here asks it for the text.
    platform::X11Clipboard theirs(*other);
    theirs.writeString(" au lait \xF0\x9F\xA5\x9B");
    ASSERT_TRUE(platform::X11Driver::waitUntil(
        [&] {
            other->sync();
            wait(0.02);
            return theirs.owns() && clipboard->changeCount() > 0;
        },
        pelko::testing::liveLimit));
    xcb_keycode_t control = keys.keycodeFor(0xffe3);
    driver->key(control, true);
    tap(keys.keycodeFor('v'));
    driver->key(control, false);
    ASSERT_TRUE(platform::X11Driver::waitUntil(
        [&] {
            other->sync();
            wait(0.02);
            return addOns().notes.text.get() != "Caf\xC3\xA9";
        },
        pelko::testing::liveLimit));
    const std::string typed = "Caf\xC3\xA9 au lait \xF0\x9F\xA5\x9B";
    EXPECT_EQ(addOns().notes.text.get(), typed);
    wait(0.6);
    EXPECT_EQ(platform::readFile(addOns().notes.file()), typed);
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notes-typed.png");

    // Escape closes the notch and hands the keyboard back.
    tap(keys.keycodeFor(0xff1b));
    wait(0.2);
    EXPECT_FALSE(notch->vm.isOpen.get());
    EXPECT_FALSE(panel().isKeyWindow());
    EXPECT_NE(focus(), panel().windowNumber());
}

// The calculator adds up what is typed on the keyboard, and the launcher shows an application
// whose theme icon is only a drawing, lists and runs the shortcuts of the user's folder,
// showing a failing one's text, while one that never ends leaves the notch working.
TEST_F(NotchLiveTest, TheCalculatorAddsUpTypedSumsAndTheLauncherRunsShortcuts) {
    settings().addOns = std::set<AddOn>{AddOn::calculator, AddOn::launcher};
    notch = std::make_unique<NotchController>();
    wait(0.2);
    openByHover();
    notch->vm.page = NotchPage::calculator;
    wait(0.5);
    auto sum = element("Sum");
    ASSERT_TRUE(sum);
    driver->moveTo(*sum);
    driver->click();
    wait(0.1);
    ASSERT_TRUE(panel().isKeyWindow());
    platform::X11Keyboard keys(desktop->connection());
    auto tap = [&](uint32_t keysym) {
        xcb_keycode_t k = keys.keycodeFor(keysym);
        ASSERT_NE(k, 0) << keysym;
        driver->key(k, true);
        driver->key(k, false);
        wait(0.02);
    };
    for (uint32_t keysym :
         {uint32_t('2'), 0xffabu /* keypad + */, uint32_t('3'), 0xffaau /* keypad * */, uint32_t('4')})
        tap(keysym);
    EXPECT_EQ(addOns().calculator.text.get(), "2+3*4");
    tap(0xff0d);  // Return
    wait(0.2);
    EXPECT_EQ(addOns().calculator.text.get(), "14");
    ASSERT_EQ(addOns().calculator.past->size(), 1u);
    auto line = element("2+3*4 = 14");
    ASSERT_TRUE(line) << "the tape shows the sum";
    // A click on the tape line adds its answer to the text; what is typed next follows it, also
    // when the caret was at the start.
    auto pickTheLine = [&] {
        driver->moveTo(*line);
        driver->click();
        wait(0.1);
    };
    tap(0xff50);  // Home
    pickTheLine();
    EXPECT_EQ(addOns().calculator.text.get(), "1414");
    for (uint32_t keysym : {0xffabu /* keypad + */, uint32_t('1')}) tap(keysym);
    EXPECT_EQ(addOns().calculator.text.get(), "1414+1");
    driver->writeScreenshot(platform::paths::temporary() / "pelko-calculator-live.png");
    // Closed with Escape and opened again, the page's field is without the keyboard until a line
    // is picked.
    tap(0xff1b);
    driver->moveTo({100, 100});
    wait(1.0);
    ASSERT_FALSE(notch->vm.isOpen.get());
    openByHover();
    notch->vm.page = NotchPage::calculator;
    wait(0.5);
    EXPECT_TRUE(notch->hostingView().host().focusedField().empty());
    pickTheLine();
    tap(uint32_t('2'));
    EXPECT_EQ(addOns().calculator.text.get(), "1414+1142");

    // Shortcuts are the executable files of the user's folder.
    const auto folder = platform::paths::preferences() / "shortcuts";
    std::filesystem::create_directories(folder);
    auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(folder / name) << "#!/bin/sh\n" << body << "\n";
        ::chmod((folder / name).c_str(), 0755);
    };
    script("Hello", "echo hi > \"$PWD/ran\"");
    script("Fails", "exit 3");
    script("Forever", "exec sleep 600");
    // The program's own folder form, on this test's loop, so the one that never ends is ended
    // with the test.
    platform::FolderShortcuts shortcuts(loop, folder);
    platform::ShortcutsTool::setShared(&shortcuts);
    // An application whose icon the theme has only as a drawing.
    const auto data = platform::paths::dataHome();
    const auto scalable = data / "icons/hicolor/scalable/apps";
    std::filesystem::create_directories(scalable);
    std::filesystem::create_directories(data / "applications");
    std::ofstream(data / "icons/hicolor/index.theme")
        << "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
           "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n";
    std::ofstream(scalable / "org.example.Drawn.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
           R"(<rect width="64" height="64" rx="12" fill="#00c850"/></svg>)";
    const auto drawn = data / "applications/org.example.Drawn.desktop";
    std::ofstream(drawn) << "[Desktop Entry]\nType=Application\nName=Drawn\nExec=drawn\nIcon=org.example.Drawn\n";
    using Item = Launcher::Item;
    addOns().launcher.items = {Item::app(drawn.string()), Item::shortcut("Forever"), Item::shortcut("Hello"),
                               Item::shortcut("Fails")};
    notch->vm.page = NotchPage::launcher;
    ASSERT_TRUE(platform::X11Driver::waitUntil(
        [&] {
            wait(0.05);
            return addOns().launcher.shortcuts->size() == 3;
        },
        pelko::testing::liveLimit))
        << "the page lists the folder as it comes on screen";
    wait(0.6);  // the page has slid into place
    auto app = element("Drawn");
    ASSERT_TRUE(app);
    // The tile's icon lies above its title, within the tile.
    bool drawnShown = false;
    for (double dy = 0; dy < 40 && !drawnShown; dy += 2) drawnShown = shown({app->x, app->y + dy}) == 0x00c850;
    EXPECT_TRUE(drawnShown) << "the drawing is the application's icon on the page";
    for (const char* name : {"Forever", "Hello"}) {
        auto tile = element(name);
        ASSERT_TRUE(tile) << name;
        driver->moveTo(*tile);
        wait(0.1);
        driver->click();
        wait(0.1);
        EXPECT_TRUE(addOns().launcher.running->contains(name) || std::filesystem::exists(folder / "ran")) << name;
    }
    ASSERT_TRUE(platform::X11Driver::waitUntil(
        [&] {
            wait(0.05);
            return std::filesystem::exists(folder / "ran");
        },
        pelko::testing::liveLimit));
    auto fails = element("Fails");
    ASSERT_TRUE(fails);
    driver->moveTo(*fails);
    wait(0.1);
    driver->click();
    ASSERT_TRUE(platform::X11Driver::waitUntil(
        [&] {
            wait(0.05);
            return element("\u201CFails\u201D didn't finish.").has_value();
        },
        pelko::testing::liveLimit));
    EXPECT_TRUE(notch->vm.isOpen.get()) << "a shortcut keeps the notch open";
    EXPECT_TRUE(addOns().launcher.running->contains("Forever"));
    driver->writeScreenshot(platform::paths::temporary() / "pelko-launcher-live.png");
    notch->vm.page = NotchPage::calculator;
    wait(0.3);
    EXPECT_TRUE(element("Sum")) << "the notch still answers while a shortcut runs";
    platform::ShortcutsTool::setShared(nullptr);
    std::filesystem::remove_all(data / "icons");  // not a symbol
    std::filesystem::remove(drawn);
}

// What `xrandr --verbose` says of the screen's ramp: its "Gamma:" and "Brightness:" values.
std::string xrandrSays(const std::string& display) {
    auto out = platform::Process::runToEnd("/usr/bin/xrandr", {"--display", display, "--verbose"});
    std::string said;
    if (!out) return said;
    for (size_t at = 0; at < out->size();) {
        size_t end = std::min(out->find('\n', at), out->size());
        std::string line = out->substr(at, end - at);
        for (const char* key : {"Gamma:", "Brightness:"})
            if (auto k = line.find(key); k != std::string::npos) {
                std::string value = line.substr(k + std::strlen(key));
                value.erase(0, value.find_first_not_of(" \t"));
                said += std::string(key) + value + " ";
            }
        at = end + 1;
    }
    return said;
}

// The warm add-on on at night glides the screen's ramp warm, as xrandr reports it; off puts
// the first ramp back exactly; and a run that ends warmed without putting it back (a kill)
// has it put back when the next one opens the display.
TEST_F(NotchLiveTest, TheWarmScreenGlidesTheRampAndPutsItBackAfterAKillToo) {
    if (access("/usr/bin/xrandr", X_OK) != 0) GTEST_SKIP() << "xrandr is not installed";
    pelko::testing::ScopedEnv tz("TZ", "UTC");
    auto& ramps = platform::GammaRamps::shared();
    auto crtcs = ramps.active();
    ASSERT_EQ(crtcs.size(), 1u);
    auto size = ramps.read(crtcs[0]);
    ASSERT_TRUE(size);
    const auto straight = platform::identityTable(size->size());  // Xvfb starts all zero
    ASSERT_TRUE(ramps.write(crtcs[0], straight));
    const std::string natural = xrandrSays(display->name());
    ASSERT_NE(natural.find("Gamma:1.0:1.0:1.0"), std::string::npos) << natural;

    loop.setWallDate(std::floor(loop.now() / 86'400) * 86'400 + 23 * 3600);  // 23:00, inside 21:00 to 07:00
    settings().addOns = std::set<AddOn>{AddOn::warm};
    notch = std::make_unique<NotchController>();
    wait(0.3);
    const auto gliding = ramps.read(crtcs[0]);
    const std::string midway = xrandrSays(display->name());
    wait(0.7);
    const auto warm = ramps.read(crtcs[0]);
    const std::string full = xrandrSays(display->name());
    EXPECT_NE(midway, natural);
    EXPECT_NE(full, midway);
    ASSERT_TRUE(gliding && warm);
    EXPECT_GT(gliding->blue.back(), warm->blue.back());  // still on its way down at 0.3 s
    EXPECT_NEAR(warm->blue.back(), WarmScreen::scale(0.55).blue, 1.0 / 65535);
    EXPECT_NEAR(warm->red.back(), 1.0, 1.0 / 65535);

    settings().addOns = std::set<AddOn>{};
    wait(0.1);
    EXPECT_EQ(ramps.read(crtcs[0]), straight);
    EXPECT_EQ(xrandrSays(display->name()), natural);

    // Warm again, then gone without a word, as a killed run.
    settings().addOns = std::set<AddOn>{AddOn::warm};
    wait(1.0);
    ASSERT_TRUE(std::filesystem::exists(ScreenTables::recoveryFile()));
    notch.reset();
    registry = std::make_unique<AddOns>(loop);  // a new run's registry: the old one never switched off
    AddOns::setShared(registry.get());
    driver.reset();
    desktop.reset();
    EXPECT_NE(xrandrSays(display->name()), natural);
    desktop = Desktop::open(loop, display->name().c_str());
    ASSERT_TRUE(desktop);
    driver = std::make_unique<platform::X11Driver>(desktop->connection());
    EXPECT_EQ(platform::GammaRamps::shared().read(crtcs[0]), straight);
    EXPECT_EQ(xrandrSays(display->name()), natural);
    EXPECT_FALSE(std::filesystem::exists(ScreenTables::recoveryFile()));
}

// The lock-screen cover in real X windows. Linux has no layer above the screen locker, so the
// test lends the controller an in-memory one; everything else is the desktop's: the panels, the
// pointer's buttons and the input idle time of XInput 2 raw events, driven through XTest.
TEST_F(NotchLiveTest, TheCoverShowsOnALockedScreenAndAKeyPutsItAside) {
    LockScreenLayer::setMaker([] { return std::make_unique<MemoryLockScreenLayer>(); });
    struct Restore {
        ~Restore() { LockScreenLayer::setMaker(nullptr); }
    } restore;
    Settings::shared().addOns = std::set<AddOn>{AddOn::lockArt};
    notch = std::make_unique<NotchController>();
    auto cover =
        std::make_shared<const platform::Picture>(platform::Picture{4, 4, std::vector<uint32_t>(16, 0xff2060e0)});
    notch->vm.nowPlaying.showDemo({"Golden Hour", "Pelko Sessions", 214, 87, cover}, loop.now());
    notch->vm.nowPlaying.isPlaying = true;
    wait(0.2);
    session.lock();
    wait(1.0);
    LockArt& art = notch->lockArt();
    ASSERT_NE(art.coverPanel(), nullptr);
    const Point middle{screenWidth / 2.0, screenHeight / 2.0};
    // The cover's blue fills the screen's middle, under the clock's row of shade.
    EXPECT_TRUE(platform::X11Driver::waitUntil(
        [&] {
            wait(0.05);
            return (shown(middle) & 0xff) > 0x90 && (shown(middle) >> 16) < 0x40;
        },
        pelko::testing::liveLimit));
    driver->writeScreenshot(platform::paths::temporary() / "pelko-lock-cover.png");

    // A key a second and more after it appeared: aside, and the small player takes its place.
    wait(0.6);
    driver->key(65, true);  // Space
    driver->key(65, false);
    wait(0.2);
    EXPECT_TRUE(art.sheet.isDown.get());
    wait(0.6);
    EXPECT_EQ(art.coverPanel(), nullptr);
    ASSERT_NE(art.playerPanel(), nullptr);
    EXPECT_TRUE(art.playerPanel()->isVisible());
    driver->writeScreenshot(platform::paths::temporary() / "pelko-lock-player.png");

    session.unlock();
    wait(0.2);
    EXPECT_EQ(art.playerPanel(), nullptr);
}

// A Claude session log in the temporary home: a turn that begins shows the agent activity in the
// closed notch within one poll, and its end is announced once.
TEST_F(NotchLiveTest, AnAgentAtWorkShowsInTheClosedNotchAndItsEndIsAnnouncedOnce) {
    const auto log = platform::paths::home() / ".claude/projects/site/session.jsonl";
    std::filesystem::create_directories(log.parent_path());
    auto stamp = [&](double ago) {
        time_t t = time_t(loop.now() - ago);
        char iso[32];
        strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S.000Z", gmtime(&t));
        return std::string(iso);
    };
    auto append = [&](const std::string& line) { std::ofstream(log, std::ios::app) << line << "\n"; };
    auto& ai = addOns().ai;
    auto poll = [&] {
        wait(AIWork::fastInterval);
        ASSERT_TRUE(loop.waitForPosts([&] { return !ai.isReading(); }, pelko::testing::liveLimit));
        wait(0.5);
    };
    settings().liveExtras = std::set<LiveExtra>{LiveExtra::agent};
    Settings::shared().activitiesWithoutNotch = true;
    notch = std::make_unique<NotchController>();
    ASSERT_TRUE(loop.waitForPosts([&] { return ai.hasRead.get(); }, pelko::testing::liveLimit));
    EXPECT_EQ(ai.interval(), AIWork::fastInterval);
    EXPECT_EQ(notch->vm.presentation(), NotchViewModel::Presentation::closed);

    append(R"({"type":"user","timestamp":")" + stamp(25) + R"(","cwd":"/home/me/Website","message":{"content":"go"}})");
    poll();
    ASSERT_TRUE(ai.working.get());
    EXPECT_EQ(ai.working.get()->project, "Website");
    EXPECT_EQ(notch->vm.presentation(), NotchViewModel::Presentation::agent);
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-agent.png");
    // The pulsing sparkle and "Working" in the wings, in Claude's colour.
    Rect frame = notch->panel().frame();
    const Color tint = AIWork::tint(AIWork::Tool::claude);
    bool tinted = false;
    platform::X11Driver::waitUntil(
        [&] {
            loop.runUntilIdle();
            desktop->connection().sync();
            cairo_surface_t* shot = driver->screenshot();
            cairo_surface_flush(shot);
            const int stride = cairo_image_surface_get_stride(shot);
            const auto* data = cairo_image_surface_get_data(shot);
            for (int x = int(frame.minX()); x < int(frame.maxX()) && !tinted; ++x)
                for (int y = screenHeight - int(frame.maxY()); y < screenHeight - int(frame.maxY()) + 100 && !tinted;
                     ++y) {
                    uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                    tinted = std::abs(int((p >> 16) & 255) - int(tint.red * 255)) < 40 &&
                             std::abs(int((p >> 8) & 255) - int(tint.green * 255)) < 40 &&
                             std::abs(int(p & 255) - int(tint.blue * 255)) < 40;
                }
            cairo_surface_destroy(shot);
            return tinted;
        },
        pelko::testing::liveLimit);
    EXPECT_TRUE(tinted) << "nothing in Claude's colour";

    addOns().whereWasI.leave(loop.now());
    append(R"({"type":"assistant","timestamp":")" + stamp(0) +
           R"(","message":{"stop_reason":"end_turn","content":[{"type":"text","text":"Done."}]}})");
    poll();
    EXPECT_EQ(ai.working.get(), std::nullopt);
    ASSERT_TRUE(notch->vm.alert.get());
    EXPECT_EQ(notch->vm.alert.get()->title, "Claude Code has finished");
    EXPECT_EQ(notch->vm.alert.get()->subtitle, "Website");
    wait(6);
    poll();
    EXPECT_FALSE(notch->vm.alert.get()) << "announced once";
    EXPECT_EQ(addOns().whereWasI.happened().size(), 1u);
    std::filesystem::remove_all(platform::paths::home() / ".claude");
}

// Where was I, as a user meets it: two programs' windows with titles, switched between by the
// window manager (this test, writing the root's _NET_ACTIVE_WINDOW as one does), build the
// trail with the windows' tidied titles; a lock and an unlock through the session tell the
// story, and the return alert's Continue asks the window manager for the window.
TEST_F(NotchLiveTest, SwitchingWindowsAndComingBackFromALockTellsWhereTheUserWas) {
    auto& settings = Settings::shared();
    settings.addOns = std::set<AddOn>{AddOn::whereWasI};
    settings.whereMinutes = 1;
    settings.whereDetail = true;
    platform::setProcessTrustedForAccessibility(true);
    platform::MemoryRunningApps apps;
    apps.apps = {{5001, "org.example.Notes", "/usr/bin/notes"}, {5002, "org.example.Browser", "/usr/bin/browser"}};
    apps.names = {{5001, "Notes"}, {5002, "Browser"}};
    platform::RunningApps::setShared(&apps);

    xcb_connection_t* other = xcb_connect(display->name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    auto& x = desktop->connection();
    auto sync = [](xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    auto window = [&](uint32_t pid, const std::string& title) {
        xcb_window_t w = xcb_generate_id(other);
        xcb_create_window(other, XCB_COPY_FROM_PARENT, w, x.root(), 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(other, XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(other, XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 8,
                            uint32_t(title.size()), title.data());
        xcb_map_window(other, w);
        return w;
    };
    const xcb_window_t notes = window(5001, "Groceries.txt - Notes");
    const xcb_window_t browser = window(5002, "Trains to Galway \u2014 Browser");
    auto activate = [&](xcb_window_t w) {
        xcb_change_property(other, XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                            1, &w);
        sync(other);
    };
    auto& place = addOns().whereWasI;
    // The titles are read on their own thread 1 s after each activation.
    auto titled = [&](const std::string& title) {
        return platform::X11Driver::waitUntil(
            [&] {
                wait(0.05);
                auto done = [&] { return !place.trail().empty() && place.trail().front().first.title == title; };
                return loop.waitForPosts(done, 0.05);
            },
            pelko::testing::liveLimit);
    };

    notch = std::make_unique<NotchController>();
    wait(0.2);
    ASSERT_TRUE(place.isRunning());
    activate(notes);
    wait(1.1);
    EXPECT_TRUE(titled("Groceries.txt"));
    activate(browser);
    wait(1.1);
    EXPECT_TRUE(titled("Trains to Galway"));
    activate(notes);
    wait(1.1);
    EXPECT_TRUE(titled("Groceries.txt"));
    ASSERT_EQ(place.trail().size(), 2u);
    EXPECT_EQ(place.trail()[1].first, (WhereWasI::Spot{"org.example.Browser", "Browser", "Trains to Galway", {}}));

    // Away behind the lock for two minutes, during which a timer rings.
    session.lock();
    wait(0.1);
    EXPECT_TRUE(place.isAway());
    activate(browser);  // the lock screen's world: not recorded
    loop.advance(120);
    notch->vm.timerFinished(ClockState::ClockTimer{300, {}, {}, {}});
    notch->vm.dismissAlert();
    session.unlock();
    wait(1.5);
    ASSERT_TRUE(place.story.get());
    const auto story = *place.story.get();
    EXPECT_EQ(story.spot->title, "Groceries.txt");
    ASSERT_EQ(story.others.size(), 1u);
    EXPECT_EQ(story.others[0].name, "Browser");
    ASSERT_EQ(story.happened.size(), 1u);
    ASSERT_TRUE(notch->vm.alert.get());
    EXPECT_EQ(notch->vm.alert.get()->title, "Groceries.txt");
    EXPECT_EQ(notch->vm.alert.get()->subtitle, "2 min away \u00b7 1 new");
    wait(0.8);
    driver->writeScreenshot(platform::paths::temporary() / "pelko-where-alert.png");

    // Continue asks the window manager for the Notes window.
    xcb_connection_t* manager = xcb_connect(display->name().c_str(), nullptr);
    uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(manager, x.root(), XCB_CW_EVENT_MASK, &redirect);
    sync(manager);
    // The card's buttons take clicks only once the pointer has opened it; its Continue as pressed.
    testing::pressButton(notch->vm, loop, "Continue");
    wait(0.3);
    sync(manager);
    std::optional<xcb_window_t> asked;
    while (auto* e = xcb_poll_for_event(manager)) {
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            if (m->type == x.atom("_NET_ACTIVE_WINDOW")) asked = m->window;
        }
        free(e);
    }
    EXPECT_EQ(asked, notes);
    EXPECT_FALSE(notch->vm.alert.get());

    // The page tells the same story.
    openByHover();
    notch->vm.page = NotchPage::whereWasI;
    wait(1.0);
    ASSERT_TRUE(notch->vm.isOpen.get());
    EXPECT_TRUE(element("Before you left"));
    EXPECT_TRUE(element("While you were away"));
    driver->writeScreenshot(platform::paths::temporary() / "pelko-where-page.png");

    xcb_disconnect(manager);
    xcb_disconnect(other);
    platform::RunningApps::setShared(nullptr);
    platform::setProcessTrustedForAccessibility(std::nullopt);
}

// The mirror as a user meets it: without a camera a swipe down over the notch offers nothing;
// with one (FFmpeg's test source on the capture path a camera takes) the swipe opens the notch
// on its mirrored picture; and a camera that cannot be opened says so, with Try Again.
TEST_F(NotchLiveTest, ASwipeDownShowsTheMirrorOnlyWithACameraAndAFailingOneSaysSo) {
    auto swipeDown = [&] {
        driver->moveTo({screenWidth / 2.0, screenHeight - 10.0});
        wait(0.1);
        driver->scroll(-3);
        wait(0.6);
    };
    auto start = [&](platform::CaptureSessions* sessions) {
        notch.reset();
        platform::CaptureSessions::setShared(sessions);
        MacCamera::setAvailableForTesting(std::nullopt);  // asked afresh
        notch = std::make_unique<NotchController>();
        wait(0.3);
    };
    // Frames come from the reader's thread: their time is real, bounded.
    auto until = [&](const std::function<bool()>& done) {
        return platform::X11Driver::waitUntil(
            [&] {
                wait(1.0 / 60);
                return done();
            },
            pelko::testing::liveLimit);
    };
    using Status = CameraMirror::Status;

    if (platform::LoadedCaptureSessions::devices().empty()) {
        start(nullptr);  // the machine's own cameras: none
        swipeDown();     // the pointer's rest may open the notch, but never on the mirror
        EXPECT_NE(notch->vm.page.get(), NotchPage::mirror);
        EXPECT_EQ(notch->vm.camera.status.get(), Status::off);
    }

    platform::LoadedCaptureSessions camera(
        platform::CameraSource{"lavfi", "testsrc2=size=640x480:rate=30,realtime", {}});
    start(&camera);
    swipeDown();
    ASSERT_TRUE(notch->vm.isOpen.get());
    ASSERT_EQ(notch->vm.page.get(), NotchPage::mirror);
    ASSERT_TRUE(
        until([&] { return notch->vm.camera.status.get() == Status::running && notch->vm.camera.frame.get(); }));
    wait(0.6);  // the page has risen
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-mirror.png");
    // The test pattern's colours fill the picture under the notch.
    Rect frame = notch->panel().frame();
    int coloured = 0;
    for (int i = 1; i < 10; ++i) {
        uint32_t p = shown({frame.midX() - 150 + 30 * i, frame.maxY() - 150});
        int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++coloured;
    }
    EXPECT_GE(coloured, 5);

    platform::LoadedCaptureSessions broken(platform::CameraSource{"lavfi", "nosuchsource", {}});
    start(&broken);
    swipeDown();
    ASSERT_EQ(notch->vm.page.get(), NotchPage::mirror);
    ASSERT_TRUE(until([&] { return notch->vm.camera.status.get() == Status::unavailable; }));
    wait(0.3);
    auto again = element("Try Again");  // below "The camera didn't start"
    ASSERT_TRUE(again);
    driver->writeScreenshot(platform::paths::temporary() / "pelko-notch-mirror-failed.png");
    auto failed = notch->vm.camera.session.get();
    driver->moveTo(*again);
    wait(0.1);
    driver->click();
    wait(0.1);
    EXPECT_NE(notch->vm.camera.session.get(), failed);  // a fresh session is tried
    ASSERT_TRUE(until([&] { return notch->vm.camera.status.get() == Status::unavailable; }));

    notch.reset();
    platform::CaptureSessions::setShared(nullptr);
    MacCamera::setAvailableForTesting(std::nullopt);
}

}  // namespace
}  // namespace pelko
