#include "app/desktop.h"

#include <malloc.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_delegate.h"
#include "app/network_services.h"
#include "app/system_services.h"
#include "app/welcome_view.h"
#include "core/diagnostic_log.h"
#include "core/settings.h"
#include "media/screen_power.h"
#include "media/system_now_playing.h"
#include "monitors/screen_tables.h"
#include "notch/activity_views.h"
#include "platform/desktop_entry.h"
#include "platform/drag_pasteboard.h"
#include "platform/event_store.h"
#include "platform/frontmost_app.h"
#include "platform/gamma_ramps.h"
#include "platform/global_input.h"
#include "platform/icon_theme.h"
#include "platform/idle_inhibitor.h"
#include "platform/input_idle.h"
#include "platform/instance_lock.h"
#include "platform/linux/canberra_sound_player.h"
#include "platform/linux/desktop_calendars.h"
#include "platform/linux/file_manager_workspace.h"
#include "platform/linux/linux_idle_inhibitor.h"
#include "platform/linux/linux_session_lock.h"
#include "platform/linux/loaded_text_recognizer.h"
#include "platform/linux/status_notifier.h"
#include "platform/linux/udisks2_volumes.h"
#include "platform/linux/xrandr_gamma.h"
#include "platform/linux/xrandr_screens.h"
#include "platform/panel_window.h"
#include "platform/pasteboard.h"
#include "platform/process.h"
#include "platform/reminder_store.h"
#include "platform/screens.h"
#include "platform/session_lock.h"
#include "platform/sound.h"
#include "platform/system_log.h"
#include "platform/system_time_events.h"
#include "platform/text_recognizer.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/desktop_app_icons.h"
#include "platform/ui/desktop_file_icons.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/volumes.h"
#include "platform/window_activation.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_colour_sampler.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop_scale.h"
#include "platform/x11/x11_display_power.h"
#include "platform/x11/x11_drag_pasteboard.h"
#include "platform/x11/x11_event_tap.h"
#include "platform/x11/x11_frontmost_app.h"
#include "platform/x11/x11_global_input.h"
#include "platform/x11/x11_input_idle.h"
#include "platform/x11/x11_menu_presenter.h"
#include "platform/x11/x11_panel_window.h"
#include "platform/x11/x11_settings.h"
#include "platform/x11/x11_window_activation.h"
#include "render/notch_pane_preview.h"
#include "settings/settings_window_frame.h"
#include "settings/update_framework.h"
#include "settings/updater.h"

namespace pelko {

struct Desktop::Services {
    std::unique_ptr<platform::X11Connection> connection;
    std::unique_ptr<platform::X11DesktopScale> scale;
    std::unique_ptr<platform::XRandrScreens> screens;
    std::unique_ptr<platform::X11WindowSystem> windows;
    std::unique_ptr<platform::X11GlobalInput> input;
    std::unique_ptr<platform::X11InputIdle> idle;
    std::unique_ptr<platform::X11DisplayPower> displayPower;
    std::unique_ptr<platform::X11DragPasteboard> drag;
    std::unique_ptr<platform::X11MenuPresenter> menus;
    std::unique_ptr<platform::LinuxIdleInhibitor> inhibitor;
    std::unique_ptr<platform::X11Clipboard> clipboard;
    std::unique_ptr<platform::Volumes> volumes;
    std::unique_ptr<platform::X11EventTap> keys;
    std::unique_ptr<platform::DesktopCalendarService> calendarService;
    std::unique_ptr<platform::DesktopEventStore> calendars;
    std::unique_ptr<platform::DesktopReminderStore> reminders;
    SubscriptionBag calendarFeatures;
    std::unique_ptr<platform::CanberraSoundPlayer> sounds;
    std::unique_ptr<platform::X11WindowActivation> activation;
    std::unique_ptr<platform::X11ColourSampler> colours;
    // Application icons: desktop entries and the icon theme the desktop set.
    platform::IconTheme iconTheme;
    std::unique_ptr<ui::DesktopAppIcons> appIcons;
    std::unique_ptr<ui::DesktopFileIcons> fileIcons;  // the same theme, by the files' types
    std::unique_ptr<platform::Process> themeQuery;
    std::unique_ptr<platform::XRandrGamma> gamma;
    std::unique_ptr<platform::X11FrontmostApp> front;
    std::unique_ptr<platform::LoadedTextRecognizer> text;
};

namespace {

// Seconds from the end of launching until start-up counts as settled.
constexpr double startupSettles = 8;

// The icon theme from the display's settings daemon, else from GNOME's settings (which comes a
// moment later); hicolor until then, and when neither says.
std::unique_ptr<platform::Process> followIconTheme(const std::optional<platform::XSettings>& settings,
                                                   ui::DesktopAppIcons& icons, platform::RunLoop& loop) {
    if (settings)
        if (auto name = settings->text("Net/IconThemeName"); name && !name->empty()) {
            icons.setThemeName(*name);
            return nullptr;
        }
    std::string gsettings = platform::findProgram("gsettings");
    if (gsettings.empty()) return nullptr;
    platform::Process::Options options;
    options.pipeInput = false;
    const std::string key = "icon-theme";
    auto query = platform::Process::start(loop, gsettings, {"get", "org.gnome.desktop.interface", key}, options);
    if (!query) return nullptr;
    auto answer = std::make_shared<std::string>();
    query->onOutput = [answer](std::string_view bytes) {
        if (answer->size() < 256) answer->append(bytes);
    };
    query->onExit = [answer, &icons](int status) {
        // The answer is a quoted text: 'Adwaita'
        std::string name = *answer;
        std::erase_if(name, [](char c) { return c == '\'' || c == '\n' || c == ' '; });
        if (status == 0 && !name.empty()) icons.setThemeName(name);
    };
    return query;
}

// The calendar service's libraries are loaded once something reads calendars: the calendar
// reminders (on by default), or the calendar, moments or reminders add-on.
void followCalendarFeatures(platform::DesktopCalendarService& service, SubscriptionBag& bag) {
    Settings& settings = Settings::shared();
    auto reads = [](bool reminders, const std::set<AddOn>& addOns) {
        return reminders || addOns.contains(AddOn::calendar) || addOns.contains(AddOn::moments) ||
               addOns.contains(AddOn::reminders);
    };
    if (reads(settings.calendarReminders.get(), settings.addOns.get())) {
        service.start();
        return;
    }
    bag += settings.calendarReminders.sinkChanges([&service, &settings, reads](const bool& on) {
        if (reads(on, settings.addOns.get())) service.start();
    });
    bag += settings.addOns.sinkChanges([&service, &settings, reads](const std::set<AddOn>& addOns) {
        if (reads(settings.calendarReminders.get(), addOns)) service.start();
    });
}

}  // namespace

std::unique_ptr<Desktop> Desktop::open(platform::RunLoop& loop, const char* display) {
    auto s = std::make_unique<Services>();
    s->connection = platform::X11Connection::open(loop, display);
    if (!s->connection) return nullptr;
    // The desktop's scale before any window: everything is drawn at it from the first frame.
    s->scale = std::make_unique<platform::X11DesktopScale>(*s->connection);
    // The screens next: they tell the connection where the primary screen lies.
    s->screens = std::make_unique<platform::XRandrScreens>(*s->connection);
    s->windows = std::make_unique<platform::X11WindowSystem>(*s->connection);
    s->input = std::make_unique<platform::X11GlobalInput>(*s->connection);
    s->drag = std::make_unique<platform::X11DragPasteboard>(*s->connection);
    s->menus = std::make_unique<platform::X11MenuPresenter>(*s->connection, s->windows->keyboard());
    s->clipboard = std::make_unique<platform::X11Clipboard>(*s->connection);
    s->activation = std::make_unique<platform::X11WindowActivation>(*s->connection);
    platform::ScreensService::setShared(s->screens.get());
    platform::WindowSystem::setShared(s->windows.get());
    platform::GlobalInput::setShared(s->input.get());
    s->idle = std::make_unique<platform::X11InputIdle>(*s->connection);
    platform::InputIdle::setShared(s->idle.get());
    // Sleeping displays from the server's energy saving; waking with the machine from logind.
    s->displayPower = std::make_unique<platform::X11DisplayPower>(*s->connection);
    ScreenPower::shared().follow(loop, *s->displayPower, platform::SystemTimeEvents::shared());
    platform::DragPasteboard::setShared(s->drag.get());
    ui::MenuPresenter::setShared(s->menus.get());
    // The desktop's screensaver on the session bus, else this display's screen-saver suspend.
    s->inhibitor = platform::makeLinuxIdleInhibitor(display);
    platform::IdleInhibitor::setShared(s->inhibitor.get());
    platform::Pasteboard::setGeneral(s->clipboard.get());
    // Removable drives from UDisks2 on the system bus; without it no drive is ever listed.
    // The displays' ramps for the warm screen; a run that ended warmed has them put back now.
    s->gamma = std::make_unique<platform::XRandrGamma>(*s->connection);
    platform::GammaRamps::setShared(s->gamma.get());
    ScreenTables::recover();
    s->front = std::make_unique<platform::X11FrontmostApp>(*s->connection, display ? display : "");
    platform::FrontmostApp::setShared(s->front.get());
    s->volumes = platform::makeUDisks2Volumes(loop);
    if (s->volumes) platform::Volumes::setShared(s->volumes.get());
    s->keys = std::make_unique<platform::X11EventTap>(*s->connection, s->windows->keyboard());
    platform::EventTap::setShared(s->keys.get());
    // The desktop's calendar service and the user's calendar folders, and the sound theme for
    // alerts (silent without a sound driver).
    s->calendarService = std::make_unique<platform::DesktopCalendarService>(loop);
    s->calendars = std::make_unique<platform::DesktopEventStore>(loop, *s->calendarService,
                                                                 platform::VdirEventStore::userOptions());
    platform::EventStore::setShared(s->calendars.get());
    s->reminders = std::make_unique<platform::DesktopReminderStore>(
        loop, *s->calendarService, platform::VdirReminderStore::Options{platform::reminderRoots()});
    platform::ReminderStore::setShared(s->reminders.get());
    followCalendarFeatures(*s->calendarService, s->calendarFeatures);
    s->sounds = platform::CanberraSoundPlayer::open();
    if (s->sounds) platform::SoundPlayer::setShared(s->sounds.get());
    platform::WindowActivation::setShared(s->activation.get());
    s->colours = std::make_unique<platform::X11ColourSampler>(*s->connection, s->windows->keyboard(), loop);
    platform::ColourSampler::setShared(s->colours.get());
    s->appIcons = std::make_unique<ui::DesktopAppIcons>(platform::DesktopEntries::shared(), s->iconTheme);
    platform::AppIcons::setShared(s->appIcons.get());
    s->fileIcons = std::make_unique<ui::DesktopFileIcons>(platform::MimeTypes::standard(), s->iconTheme);
    platform::FileIcons::setShared(s->fileIcons.get());
    // Pictures from files (a new screenshot in its alert, and for Copy Text) decode with the kit.
    ui::Bitmap::installPictureLoader();
    s->themeQuery = followIconTheme(s->scale->settings(), *s->appIcons, loop);
    // Views ask for icons by desktop id; 64 points serve every size the notch draws them at, in
    // the pixels of the desktop's scale.
    setAppIconLookup([icons = s->appIcons.get(), scale = s->scale.get()](const std::string& id) {
        return icons->icon(id, 64, scale->scale());
    });
    // Text in pictures (a screenshot's "Copy Text"); the engine loads on first use.
    s->text = std::make_unique<platform::LoadedTextRecognizer>();
    platform::TextRecognizer::setShared(s->text.get());
    return std::unique_ptr<Desktop>(new Desktop(std::move(s)));
}

Desktop::Desktop(std::unique_ptr<Services> services) : services_(std::move(services)) {}

Desktop::~Desktop() {
    ScreenPower::shared().stop();
    platform::InputIdle::setShared(nullptr);
    platform::TextRecognizer::setShared(nullptr);
    platform::Volumes::setShared(nullptr);
    platform::EventTap::setShared(nullptr);
    setAppIconLookup({});
    platform::AppIcons::setShared(nullptr);
    platform::FrontmostApp::setShared(nullptr);
    platform::GammaRamps::setShared(nullptr);
    platform::FileIcons::setShared(nullptr);
    ui::MenuPresenter::setShared(nullptr);
    platform::IdleInhibitor::setShared(nullptr);
    platform::Pasteboard::setGeneral(nullptr);
    if (services_->sounds) platform::SoundPlayer::setShared(nullptr);
    platform::ReminderStore::setShared(nullptr);
    platform::EventStore::setShared(nullptr);
    platform::WindowActivation::setShared(nullptr);
    platform::ColourSampler::setShared(nullptr);
    platform::DragPasteboard::setShared(nullptr);
    platform::GlobalInput::setShared(nullptr);
    platform::WindowSystem::setShared(nullptr);
    platform::ScreensService::setShared(nullptr);
}

platform::X11Connection& Desktop::connection() const {
    return *services_->connection;
}
platform::X11MenuPresenter& Desktop::menus() const {
    return *services_->menus;
}

bool claimInstance() {
    // Held until the process ends; a restart in place (the update's) keeps it.
    static std::unique_ptr<platform::InstanceLock> held;
    if (held) return true;
    auto file = platform::InstanceLock::userFile();
    if (!file) {
        platform::platformNotice("$XDG_RUNTIME_DIR names no folder: a second copy is not kept from starting");
        return true;
    }
    auto lock = platform::InstanceLock::take(*file);
    switch (lock.outcome) {
        case platform::InstanceLock::Outcome::taken:
            held = std::move(lock.lock);
            return true;
        case platform::InstanceLock::Outcome::heldElsewhere:
            std::fputs("Pelko is already running\n", stderr);
            appLog().notice("Pelko is already running");
            return false;
        case platform::InstanceLock::Outcome::unavailable:
            platform::platformNotice(lock.why + ": a second copy is not kept from starting");
            return true;
    }
    return true;
}

int runApplication(const std::vector<std::string>& arguments, std::function<void()> launched) {
    // SIGINT and SIGTERM end the run as Quit does, so the displays get their colours back and
    // a pending note is saved. They are blocked before any service starts a thread, since a
    // thread that left them unblocked would let the default action end the program at once.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    struct Blocked {
        sigset_t before;
        explicit Blocked(const sigset_t& mask) { pthread_sigmask(SIG_BLOCK, &mask, &before); }
        ~Blocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    } blocked(mask);

    auto& loop = platform::RunLoop::main();
    auto desktop = Desktop::open(loop);
    if (!desktop) {
        platform::platformNotice(std::getenv("DISPLAY")
                                     ? "the X display did not answer: the notch cannot be shown"
                                     : "no X display ($DISPLAY is not set): the notch cannot be shown");
        return 1;
    }
    NetworkServices network(loop);
    auto lock = platform::makeLinuxSessionLock(loop);
    if (lock)
        platform::SessionLockService::setShared(lock.get());
    else
        platform::platformNotice("neither logind nor a screensaver answers on D-Bus: the lock screen is not followed");
    auto system = SystemServices::install(loop);
    // The status icon and its menu go to the desktop's tray over the session bus.
    auto tray = platform::StatusNotifierBar::make(loop);
    if (tray) platform::StatusBar::setSystem(tray.get());
    // Files are shown selected in the file manager, over the session bus; else their folder opens.
    auto files = platform::FileManagerWorkspace::make(loop, platform::Workspace::shared());
    platform::Workspace::setShared(files.get());

    // What plays comes from the now-playing helper, which the interactive program alone starts.
    SystemNowPlaying::setStartsHelper(true);
    // The settings window opens as an ordinary window of this display.
    installSettingsWindow(loop);
    // Its notch pane plays the demo notch on a small staged screen.
    installNotchPanePreview();
    // The welcome guide opens as an ordinary window too, with its demo notch.
    installWelcomeGuide(loop);
    // Updates come through the program's own framework, when the information file names a feed.
    Updater::shared().setControllerMaker(UpdateFramework::make);

    int signals = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    int status = 0;
    {
        AppDelegate delegate(arguments);
        bool ended = false;
        delegate.terminate = [&] {
            if (ended) return;
            ended = true;
            delegate.applicationWillTerminate();
            loop.quit();
        };
        platform::Cancellable watch;
        if (signals >= 0)
            watch = loop.watchReadable(signals, [&] {
                signalfd_siginfo info;
                while (read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
                }
                delegate.terminate();
            });
        // Without its X server (a logout, a crash) there is nothing left to show: the run ends
        // as on SIGTERM.
        platform::Cancellable ending;
        auto endWithTheServer = [&] { ending = loop.schedule(0, [&] { delegate.terminate(); }); };
        auto serverGone = desktop->connection().brokeOff.subscribe(endWithTheServer);
        if (desktop->connection().hasError()) endWithTheServer();
        delegate.applicationDidFinishLaunching();
        // Start-up reads and builds much that it frees again (settings, fonts, the calendars'
        // first answers): once it has settled, the freed pages go back to the system.
        platform::Cancellable settled = loop.schedule(startupSettles, [] { malloc_trim(0); });
        if (launched) loop.post(std::move(launched));
        if (!ended) loop.run();
    }
    if (signals >= 0) close(signals);
    SettingsWindow::shared().windowWillClose();
    SettingsWindow::shared().setFrameMaker({});
    setNotchPreviewMaker({});
    Updater::shared().setControllerMaker({});
    WelcomeGuide::shared().releaseWindow();
    WelcomeGuide::shared().setMakers({}, {});
    platform::StatusBar::setSystem(nullptr);
    platform::Workspace::setShared(nullptr);
    platform::SessionLockService::setShared(nullptr);
    SystemNowPlaying::setStartsHelper(false);
    return status;
}

int runUpdateRehearsal() {
    auto& loop = platform::RunLoop::main();
    NetworkServices network(loop);
    auto& updater = Updater::shared();
    updater.setControllerMaker(UpdateFramework::make);
    loop.post([] { Updater::rehearse(); });
    loop.run();
    return 0;
}

}  // namespace pelko
