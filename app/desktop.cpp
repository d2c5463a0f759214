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
#include "more_addons/text_capture.h"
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
#include "platform/linux/mutter_idle_monitor.h"
#include "platform/linux/portal_screenshot.h"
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
#include "platform/wayland/wayland_clipboard.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_desktop_settings.h"
#include "platform/wayland/wayland_drag_pasteboard.h"
#include "platform/wayland/wayland_frontmost_app.h"
#include "platform/wayland/wayland_gamma.h"
#include "platform/wayland/grim_screen_tools.h"
#include "platform/wayland/wayland_global_input.h"
#include "platform/wayland/wayland_input_idle.h"
#include "platform/wayland/wayland_menu_presenter.h"
#include "platform/wayland/wayland_panel_window.h"
#include "platform/wayland/wayland_screens.h"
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
#include "platform/x11/x11_keyboard.h"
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
    // The Wayland form's, when it runs; then the X connection is Xwayland's, where it runs.
    std::unique_ptr<platform::WaylandConnection> wayland;
    std::unique_ptr<platform::WaylandScreens> waylandScreens;
    std::unique_ptr<platform::WaylandWindowSystem> waylandWindows;
    std::unique_ptr<platform::WaylandGlobalInput> waylandInput;
    std::unique_ptr<platform::WaylandMenuPresenter> waylandMenus;
    std::unique_ptr<platform::WaylandInputIdle> waylandIdle;
    std::unique_ptr<platform::WaylandClipboard> waylandClipboard;
    std::unique_ptr<platform::WaylandDragPasteboard> waylandDrag;
    std::unique_ptr<platform::WaylandFrontmostApp> waylandFront;
    std::unique_ptr<platform::WaylandWindowActivation> waylandActivation;
    std::unique_ptr<platform::WaylandGamma> waylandGamma;
    std::unique_ptr<platform::GrimColourSampler> waylandColours;
    std::unique_ptr<platform::PortalScreenshot> portal;
    std::unique_ptr<platform::PortalColourSampler> portalColours;
    std::unique_ptr<platform::Process> waylandSettingsQuery;
    std::unique_ptr<platform::X11Connection> connection;
    std::unique_ptr<platform::X11DesktopScale> scale;
    std::unique_ptr<platform::X11Keyboard> keyboard;  // the X services' own, beside the Wayland form
    std::unique_ptr<platform::XRandrScreens> screens;
    std::unique_ptr<platform::X11WindowSystem> windows;
    std::unique_ptr<platform::X11GlobalInput> input;
    std::unique_ptr<platform::X11InputIdle> idle;
    std::unique_ptr<platform::MutterIdleMonitor> mutterIdle;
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

    // The pixels per point of pictures drawn for the notch: the Wayland main screen's, else the
    // X desktop's.
    double iconScale() const {
        if (waylandScreens) {
            auto screens = waylandScreens->screens();
            return screens.empty() ? 1 : screens.front().backingScale;
        }
        return scale ? scale->scale() : 1;
    }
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

// A service whose Wayland form the compositor does not offer: it goes through Xwayland's X form
// where that runs, else it stays off; one line says which.
void withoutWaylandForm(const std::string& what, const std::string& missing, bool throughX) {
    if (throughX)
        platform::platformNotice(what + " go through Xwayland, which sees only X windows: the compositor offers no " +
                                 missing);
    else
        platform::platformNotice(what + " stay off: the compositor offers no " + missing +
                                 ", and there is no X display");
}

// Text capture and the colour picker through the desktop portal, where nothing of the
// program's own can read the Wayland windows; false when there is no portal. Whether it offers
// Screenshot comes later: where it does not, `xColours` (if any) picks colours, and `without`
// says what is left.
bool takeScreenThroughPortal(platform::RunLoop& loop, std::unique_ptr<platform::PortalScreenshot>& portal,
                             std::unique_ptr<platform::PortalColourSampler>& colours,
                             std::unique_ptr<platform::X11ColourSampler>& xColours, const std::string& why,
                             std::function<void()> without = {}) {
    portal = platform::PortalScreenshot::make(loop);
    if (!portal) return false;
    platform::PortalScreenshot* p = portal.get();
    TextCapture::pictureTaker = [p](std::function<void(std::optional<std::string>)> done) {
        p->takePicture(std::move(done));
    };
    colours = std::make_unique<platform::PortalColourSampler>(*p);
    platform::ColourSampler::setShared(colours.get());
    p->whenKnown([&xColours, why, without = std::move(without)](std::optional<uint32_t> version) {
        if (!version) {
            TextCapture::pictureTaker = nullptr;
            platform::ColourSampler::setShared(xColours.get());
            if (without) without();
        } else if (*version >= 2) {
            platform::platformNotice("Text capture and the colour picker go through the desktop portal's Screenshot: " +
                                     why);
        } else {
            platform::ColourSampler::setShared(xColours.get());
            platform::platformNotice("Text capture goes through the desktop portal's Screenshot (" + why +
                                     "); its version " + std::to_string(*version) + " has no PickColor, so the "
                                     "colour picker stays as it is");
        }
    });
    return true;
}

}  // namespace

std::unique_ptr<Desktop> Desktop::open(platform::RunLoop& loop, const char* display) {
    return start(loop, nullptr, display);
}

std::unique_ptr<Desktop> Desktop::openWayland(platform::RunLoop& loop, const char* wayland, const char* display,
                                              std::string* why) {
    auto connection = platform::WaylandConnection::open(loop, wayland);
    if (!connection) {
        if (why) *why = "no Wayland compositor answers";
        return nullptr;
    }
    if (!connection->globals().layerShell) {
        if (why) *why = "the Wayland compositor offers no layer shell (zwlr_layer_shell_v1)";
        return nullptr;
    }
    return start(loop, std::move(connection), display);
}

std::unique_ptr<Desktop> Desktop::choose(platform::RunLoop& loop) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    const bool hasX = display && *display;
    if (wayland && *wayland) {
        std::string why;
        if (auto desktop = openWayland(loop, nullptr, nullptr, &why)) {
            platform::platformNotice(std::string("The notch runs in its Wayland form: the compositor offers the layer shell") +
                                     (desktop->x11() ? "; X services go through Xwayland (" + std::string(display) + ")"
                                                     : "; no X display, so what only X offers stays off"));
            return desktop;
        }
        if (!hasX) {
            platform::platformNotice("The notch cannot run: " + why + ", and there is no X display ($DISPLAY)");
            return nullptr;
        }
        auto desktop = open(loop);
        if (!desktop)
            platform::platformNotice("The notch cannot run: " + why + ", and the X display did not answer");
        if (desktop)
            platform::platformNotice(
                "The notch runs in its X form under Xwayland: " + why +
                ". There X sees the pointer only over X windows: the closed notch notices the pointer on a strip "
                "just below the desktop's bar, idle time comes from the compositor where it tells it (GNOME's), "
                "else from input over X windows alone, and the media keys are the desktop's");
        return desktop;
    }
    auto desktop = open(loop);
    if (desktop) platform::platformNotice("The notch runs in its X form: $WAYLAND_DISPLAY is not set");
    return desktop;
}

std::unique_ptr<Desktop> Desktop::start(platform::RunLoop& loop, std::unique_ptr<platform::WaylandConnection> wayland,
                                        const char* display) {
    auto s = std::make_unique<Services>();
    s->wayland = std::move(wayland);
    const char* xDisplay = display ? display : std::getenv("DISPLAY");
    if (!s->wayland || (xDisplay && *xDisplay)) s->connection = platform::X11Connection::open(loop, display);
    if (!s->wayland && !s->connection) return nullptr;
    auto* x = s->connection.get();
    // The X desktop's scale before any X window: everything is drawn at it from the first frame.
    if (x) s->scale = std::make_unique<platform::X11DesktopScale>(*x);
    if (s->wayland) {
        auto& w = *s->wayland;
        s->waylandScreens = std::make_unique<platform::WaylandScreens>(w);
        s->waylandWindows = std::make_unique<platform::WaylandWindowSystem>(w);
        platform::ScreensService::setShared(s->waylandScreens.get());
        platform::WindowSystem::setShared(s->waylandWindows.get());
        s->waylandInput = std::make_unique<platform::WaylandGlobalInput>(w);
        platform::GlobalInput::setShared(s->waylandInput.get());
        // Natural scrolling and the pointer's theme, where the desktop tells them.
        s->waylandSettingsQuery = platform::WaylandDesktopSettings::read(
            loop, [&w, input = s->waylandInput.get()](platform::WaylandDesktopSettings settings) {
                input->setNaturalScrolling(settings.naturalScrolling.value_or(false));
                w.setCursorStyle(settings.cursor);
            });
        s->waylandMenus = std::make_unique<platform::WaylandMenuPresenter>(w);
        ui::MenuPresenter::setShared(s->waylandMenus.get());
        s->waylandIdle = platform::WaylandInputIdle::make(w);
        if (s->waylandIdle) {
            platform::InputIdle::setShared(s->waylandIdle.get());
        } else if (x) {
            s->idle = std::make_unique<platform::X11InputIdle>(*x);
            platform::InputIdle::setShared(s->idle.get());
            platform::platformNotice(
                "The compositor tells no idle time (ext_idle_notifier_v1, org_kde_kwin_idle): idle time counts only "
                "input over X windows");
        } else {
            platform::platformNotice(
                "The compositor tells no idle time (ext_idle_notifier_v1, org_kde_kwin_idle): the user never reads "
                "as away");
        }
        // Files dragged onto the notch.
        s->waylandDrag = platform::WaylandDragPasteboard::make(w);
        if (s->waylandDrag)
            platform::DragPasteboard::setShared(s->waylandDrag.get());
        else
            withoutWaylandForm("Files dragged onto the notch", "data devices (wl_data_device_manager)", x);
        // The window in front, for the warm screen's pause and where-was-I.
        s->waylandFront = platform::WaylandFrontmostApp::make(w);
        if (s->waylandFront) {
            platform::FrontmostApp::setShared(s->waylandFront.get());
            // Another program's window brought forward through the same toplevels.
            s->waylandActivation = std::make_unique<platform::WaylandWindowActivation>(*s->waylandFront);
            platform::WindowActivation::setShared(s->waylandActivation.get());
        } else {
            withoutWaylandForm("The window in front and its title, and activating other programs' windows",
                               "foreign toplevels (zwlr_foreign_toplevel_manager_v1)", x);
        }
        // The displays' ramps for the warm screen; a run that ended warmed has them put back now.
        s->waylandGamma = platform::WaylandGamma::make(w);
        if (s->waylandGamma) {
            platform::GammaRamps::setShared(s->waylandGamma.get());
            ScreenTables::recover();
        } else {
            withoutWaylandForm("The warm screen's ramps", "gamma control (zwlr_gamma_control_manager_v1)", x);
        }
        // Text capture and the colour picker through the desktop's own tools, which read the
        // screen through the compositor's screencopy.
        if (w.offers("zwlr_screencopy_manager_v1")) s->waylandColours = platform::GrimColourSampler::make(loop);
        if (s->waylandColours) {
            platform::ColourSampler::setShared(s->waylandColours.get());
            TextCapture::tool = platform::grimRegionTool();
        } else {
            auto without = [through = x != nullptr] {
                withoutWaylandForm("Text capture and the colour picker",
                                   "screencopy (zwlr_screencopy_manager_v1) with grim and slurp installed, nor does a "
                                   "desktop portal offer Screenshot",
                                   through);
            };
            if (!takeScreenThroughPortal(loop, s->portal, s->portalColours, s->colours,
                                         "the compositor offers no screencopy (or grim and slurp are missing)",
                                         without))
                without();
        }
        s->waylandClipboard = platform::WaylandClipboard::make(w);
        if (s->waylandClipboard)
            platform::Pasteboard::setGeneral(s->waylandClipboard.get());
        else
            withoutWaylandForm("Copying, pasting and the clipboard history", "data control (zwlr_data_control_manager_v1)",
                               x);
        if (x) s->keyboard = std::make_unique<platform::X11Keyboard>(*x);
        platform::platformNotice("The media keys are the desktop's on Wayland: a program's X key grab does not see them");
    } else {
        // The screens next: they tell the connection where the primary screen lies.
        s->screens = std::make_unique<platform::XRandrScreens>(*x);
        // XRandR names Xwayland's outputs XWAYLAND0, XWAYLAND1, ...
        for (const auto& screen : s->screens->screens())
            if (screen.name.rfind("XWAYLAND", 0) == 0) x->setUnderXwayland(true);
        s->windows = std::make_unique<platform::X11WindowSystem>(*x);
        s->input = std::make_unique<platform::X11GlobalInput>(*x);
        s->menus = std::make_unique<platform::X11MenuPresenter>(*x, s->windows->keyboard());
        platform::ScreensService::setShared(s->screens.get());
        platform::WindowSystem::setShared(s->windows.get());
        platform::GlobalInput::setShared(s->input.get());
        ui::MenuPresenter::setShared(s->menus.get());
        // Under Xwayland X hears of input only over X windows; GNOME's compositor of all of it.
        if (x->underXwayland()) s->mutterIdle = platform::MutterIdleMonitor::make(loop);
        // Xwayland's root window holds no Wayland window: the portal sees them all.
        if (x->underXwayland())
            takeScreenThroughPortal(loop, s->portal, s->portalColours, s->colours, "the X form runs under Xwayland");
        if (s->mutterIdle) {
            platform::InputIdle::setShared(s->mutterIdle.get());
        } else {
            s->idle = std::make_unique<platform::X11InputIdle>(*x);
            platform::InputIdle::setShared(s->idle.get());
            if (x->underXwayland())
                platform::platformNotice(
                    "No idle monitor of the compositor's answers on the session bus: idle time counts only input "
                    "over X windows");
        }
    }
    if (x) {
        platform::X11Keyboard& keyboard = s->windows ? s->windows->keyboard() : *s->keyboard;
        if (!s->waylandDrag) {
            s->drag = std::make_unique<platform::X11DragPasteboard>(*x);
            platform::DragPasteboard::setShared(s->drag.get());
        }
        if (!s->waylandActivation) s->activation = std::make_unique<platform::X11WindowActivation>(*x);
        // Sleeping displays from the server's energy saving; waking with the machine from logind.
        s->displayPower = std::make_unique<platform::X11DisplayPower>(*x);
        ScreenPower::shared().follow(loop, *s->displayPower, platform::SystemTimeEvents::shared());
        if (!s->waylandClipboard) {
            s->clipboard = std::make_unique<platform::X11Clipboard>(*x);
            platform::Pasteboard::setGeneral(s->clipboard.get());
        }
        // The displays' ramps for the warm screen; a run that ended warmed has them put back now.
        if (!s->waylandGamma) {
            s->gamma = std::make_unique<platform::XRandrGamma>(*x);
            platform::GammaRamps::setShared(s->gamma.get());
            ScreenTables::recover();
        }
        if (!s->waylandFront) {
            s->front = std::make_unique<platform::X11FrontmostApp>(*x, display ? display : "");
            platform::FrontmostApp::setShared(s->front.get());
        }
        s->keys = std::make_unique<platform::X11EventTap>(*x, keyboard);
        platform::EventTap::setShared(s->keys.get());
        if (s->activation) platform::WindowActivation::setShared(s->activation.get());
        // Also beside the portal's, for when the portal turns out to offer no colour picker.
        if (!s->waylandColours) {
            s->colours = std::make_unique<platform::X11ColourSampler>(*x, keyboard, loop);
            if (!s->portalColours) platform::ColourSampler::setShared(s->colours.get());
        }
    } else {
        // What has no Wayland form here stays off without Xwayland.
        // (Activating other programs' windows has its own line where the compositor lacks it.)
        platform::platformNotice("Without an X display, display sleep stays off");
    }
    // The desktop's screensaver on the session bus, else this display's screen-saver suspend.
    s->inhibitor = platform::makeLinuxIdleInhibitor(display);
    platform::IdleInhibitor::setShared(s->inhibitor.get());
    // Removable drives from UDisks2 on the system bus; without it no drive is ever listed.
    s->volumes = platform::makeUDisks2Volumes(loop);
    if (s->volumes) platform::Volumes::setShared(s->volumes.get());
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
    s->appIcons = std::make_unique<ui::DesktopAppIcons>(platform::DesktopEntries::shared(), s->iconTheme);
    platform::AppIcons::setShared(s->appIcons.get());
    s->fileIcons = std::make_unique<ui::DesktopFileIcons>(platform::MimeTypes::standard(), s->iconTheme);
    platform::FileIcons::setShared(s->fileIcons.get());
    // Pictures from files (a new screenshot in its alert, and for Copy Text) decode with the kit.
    ui::Bitmap::installPictureLoader();
    s->themeQuery = followIconTheme(s->scale ? s->scale->settings() : std::optional<platform::XSettings>{}, *s->appIcons, loop);
    // Views ask for icons by desktop id; 64 points serve every size the notch draws them at, in
    // the pixels of the desktop's scale.
    setAppIconLookup([icons = s->appIcons.get(), d = s.get()](const std::string& id) {
        return icons->icon(id, 64, d->iconScale());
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
    if (services_->waylandColours) TextCapture::tool.reset();
    if (services_->portal) TextCapture::pictureTaker = nullptr;
    platform::DragPasteboard::setShared(nullptr);
    platform::GlobalInput::setShared(nullptr);
    platform::WindowSystem::setShared(nullptr);
    platform::ScreensService::setShared(nullptr);
}

platform::X11Connection& Desktop::connection() const {
    return *services_->connection;
}
platform::X11Connection* Desktop::x11() const {
    return services_->connection.get();
}
platform::WaylandConnection* Desktop::wayland() const {
    return services_->wayland.get();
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
    auto desktop = Desktop::choose(loop);
    if (!desktop) {
        if (!std::getenv("WAYLAND_DISPLAY") || !*std::getenv("WAYLAND_DISPLAY"))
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
    if (tray && desktop->wayland())
        tray->onActivationToken([w = desktop->wayland()](const std::string& token) { w->offerActivationToken(token); });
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
        // The compositor going away ends the run as SIGTERM does (what is pending is saved).
        Subscription lost;
        if (auto* wayland = desktop->wayland()) lost = wayland->lost.subscribe([&] { delegate.terminate(); });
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
        Subscription serverGone;
        if (auto* x = desktop->x11()) {  // the Wayland form may run without one
            serverGone = x->brokeOff.subscribe(endWithTheServer);
            if (x->hasError()) endWithTheServer();
        }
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
