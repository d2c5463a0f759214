/*
 * Takes the application from launch to quit: it builds the notch controller, the status item and
 * its menu, connects the updater to the notch, and shows a new user the welcome guide or an
 * earlier user one invitation to the add-ons. applicationDidFinishLaunching() sets the order. Much
 * of the work comes back later through callbacks held by shared objects, menus, alerts and the run
 * loop. Those that touch the delegate hold a weak_ptr to life_ and leave it alone once that has
 * expired.
 */
#include "app/app_delegate.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "addons/add_ons.h"
#include "core/diagnostic_log.h"
#include "media/screen_power.h"
#include "platform/application.h"
#include "platform/autostart.h"
#include "platform/defaults.h"
#include "platform/keys.h"
#include "platform/run_loop.h"
#include "platform/ui/symbols.h"
#include "settings/app_mover.h"
#include "settings/settings_window.h"
#include "settings/updater.h"
#include "settings/welcome_guide.h"

namespace pelko {

namespace {

// The look shared by the update offer and the add-ons invitation. The caller adds the buttons
// before showing it.
NotchAlert invitation(std::string symbol, std::string title, std::string subtitle) {
    NotchAlert a;
    a.symbol = std::move(symbol);
    a.tint = colors::blue;
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    a.silent = true;
    a.dismissAfter = 20;
    return a;
}

// Follows the link Linux keeps to the running program. The error_code overload reports a failure
// without throwing; the answer is then the bare name "pelko", so the path is not always absolute.
std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("pelko") : path;
}

}  // namespace

AppDelegate::AppDelegate(std::vector<std::string> arguments)
    : settings(Settings::shared()), arguments_(std::move(arguments)) {}

// The body runs before any member is destroyed, so a callback that fires while notch or statusItem
// is torn down already finds life_ expired.
AppDelegate::~AppDelegate() {
    life_.reset();
}

// Wraps work for callbacks that may outlive the delegate. life_ must stay unshared: a second
// shared_ptr to it would keep it from expiring in the destructor. expired() is enough without a
// lock because everything is on the main loop.
std::function<void()> AppDelegate::weakly(std::function<void()> work) const {
    return [life = std::weak_ptr<int>(life_), work = std::move(work)] {
        if (!life.expired()) work();
    };
}

void AppDelegate::applicationDidFinishLaunching() {
    installEditShortcuts();
    // A true result ends the launch before notch and statusItem are made. Both then stay null, a
    // state that rebuildMenu() and the callbacks below check for.
    if (AppMover::moveIfNeeded()) {
        if (terminate) terminate();
        return;
    }
    AppMover::removeLegacyCopy();
    if (std::find(arguments_.begin(), arguments_.end(), "--enable-login-item") != arguments_.end()) {
        auto path = executablePath();
        auto result = platform::registerLoginItem(path);
        if (result.ok)
            appLog().notice("Launch at Login enabled for " + path.string());
        else
            appLog().notice("Launch at Login failed: " + result.error);
    }
    settings.keepStartingChoices();
    notch = std::make_unique<NotchController>();
    setupStatusItem();
    setupUpdates();
    // What the guide's pages drew (texts, pictures) is kept no longer than what the notch's are.
    WelcomeGuide::shared().onClose = weakly([this] {
        if (notch) notch->hostingView().releaseCachesLater();
    });
    // The branches exclude each other: a new user gets no invitation in this run, even after
    // closing the guide.
    if (settings.defaults.boolForKey("hasSeenWelcomeGuide")) {
        introduceAddOns();
    } else {
        auto& guide = WelcomeGuide::shared();
        guide.onFirstFinish = weakly([this] {
            if (notch) notch->greet();
        });
        guide.applyAddOns = [] {
            auto& registry = AddOns::shared();
            if (registry.isStarted()) registry.apply(Settings::shared().addOns.get());
        };
        guide.show();
    }
}

void AppDelegate::applicationWillTerminate() {
    // Models that keep something (the quick note's pending save) finish it now.
    platform::application::willTerminate().send();
    AddOns::shared().warm.setRunning(false);
}

void AppDelegate::menuNeedsUpdate(platform::Menu&) {
    rebuildMenu();
}

void AppDelegate::installEditShortcuts() {
    using platform::Menu;
    using platform::MenuItem;
    auto menu = std::make_shared<Menu>();
    menu->addItem(MenuItem{});  // the application menu's place
    auto edit = std::make_shared<Menu>("Edit");
    edit->addItem({"Undo", "undo", "z"});
    MenuItem redo{"Redo", "redo", "z"};
    redo.keyModifiers = platform::KeyModifiers::command | platform::KeyModifiers::shift;
    edit->addItem(redo);
    edit->addItem(MenuItem::separator());
    edit->addItem({"Cut", "cut", "x"});
    edit->addItem({"Copy", "copy", "c"});
    edit->addItem({"Paste", "paste", "v"});
    edit->addItem({"Select All", "selectAll", "a"});
    auto window = std::make_shared<Menu>("Window");
    window->addItem({"Close", "performClose", "w"});
    // Each submenu hangs from an item of its own, which puts Edit at index 1 and Window at index
    // 2.
    for (auto& sub : {edit, window}) {
        MenuItem holder;
        holder.submenu = sub;
        menu->addItem(holder);
    }
    // The view hosts look their key equivalents up here and send the actions to the focused field.
    Menu::setMainMenu(menu);
}

// Requires that installEditShortcuts() has run, since the reference is to the menu set there.
const platform::Menu& AppDelegate::mainMenu() {
    return *platform::Menu::mainMenu();
}

void AppDelegate::setupStatusItem() {
    statusItem = platform::StatusBar::system().statusItem(platform::StatusBar::squareLength);
    statusItem->symbolName =
        ui::symbolGlyph("capsule.portrait.tophalf.filled") ? "capsule.portrait.tophalf.filled" : "capsule.fill";
    statusItem->accessibilityDescription = "Pelko";
    auto menu = std::make_shared<platform::Menu>();
    // weakly() wraps work without arguments, so this callback, which receives the menu, makes the
    // same check itself.
    std::weak_ptr<int> life = life_;
    menu->menuNeedsUpdate = [this, life](platform::Menu& m) {
        if (!life.expired()) menuNeedsUpdate(m);
    };
    statusItem->menu = menu;
    rebuildMenu();
}

// Refills the same Menu object in place, at setup and on each opening; clearing it first keeps
// entries from piling up.
void AppDelegate::rebuildMenu() {
    if (!statusItem || !statusItem->menu) return;
    using platform::MenuItem;
    auto& menu = *statusItem->menu;
    menu.removeAllItems();
    menu.addItem({"Settings…", "showSettings", ",", weakly([this] { showSettings(); })});
    menu.addItem({"Add-ons…", "showAddOns", "", weakly([this] { showAddOns(); })});
    // Asked anew on each rebuild, so a controller that arrives after launch gets its entry at the
    // next opening: six actions instead of five.
    if (Updater::shared().controller())
        menu.addItem({"Check for Updates…", "checkForUpdates", "", weakly([this] { checkForUpdates(); })});
    menu.addItem(MenuItem::separator());
    menu.addItem({"Welcome Guide…", "showGuide", "", weakly([this] { showGuide(); })});
    menu.addItem({"About Pelko", "showAbout", "", weakly([this] { showAbout(); })});
    menu.addItem(MenuItem::separator());
    // terminate is read when the entry is chosen, so it may be set or replaced after the menu is
    // built.
    menu.addItem({"Quit Pelko", "terminate", "q", weakly([this] {
                      if (terminate) terminate();
                  })});
}

void AppDelegate::setupUpdates() {
    auto& updater = Updater::shared();
    std::weak_ptr<int> life = life_;
    updater.onUpdateFound = [this, life](const std::string& version) {
        if (!life.expired()) showUpdateFound(version);
    };
    // Without a delegate or a notch the updater gets a default Activity.
    updater.activity = [this, life] {
        if (life.expired() || !notch) return Updater::Activity{};
        return notch->activity();
    };
    updater.displayAsleep = [] { return ScreenPower::shared().isAsleep.get(); };
    updater.start();
}

void AppDelegate::showUpdateFound(const std::string& version) {
    if (!notch) return;
    auto alert = invitation("arrow.down.circle.fill", "Pelko " + version + " is ready", "A new version is available");
    std::weak_ptr<int> life = life_;
    // Dismissing ends this closure and its captures, as in introduceAddOns(). After that call only
    // the shared updater is used; keep captured values out of any step added below it.
    alert.actions.push_back({.title = "Update", .prominent = true, .run = [this, life] {
                                 if (life.expired() || !notch) return;
                                 notch->vm.dismissAlert();
                                 // A desktop program cannot push itself in front; the framework's window will.
                                 if (auto* c = Updater::shared().controller()) c->checkForUpdates();
                             }});
    alert.actions.push_back({.title = "Later", .prominent = false, .run = [this, life] {
                                 if (!life.expired() && notch) notch->vm.dismissAlert();
                             }});
    notch->vm.show(std::move(alert));
}

void AppDelegate::introduceAddOns() {
    auto& defaults = settings.defaults;
    if (!settings.addOns->empty() || defaults.boolForKey("addOnsIntroduced")) return;
    std::weak_ptr<int> life = life_;
    platform::RunLoop::main().after(invitationDelay, [this, life, &defaults] {
        // The flag is written when the delay runs out, not when it starts, so a run that ends
        // within the 8 seconds leaves the invitation for the next launch. defaults belongs to
        // Settings and not to the delegate, so it can be written ahead of the life_ check.
        defaults.set("addOnsIntroduced", platform::PropertyValue(true));
        if (life.expired() || !notch) return;
        auto alert = invitation("plus.circle.fill", "Make Pelko yours",
                                std::to_string(AddOn::allCases().size()) + " add-ons to pick from");
        alert.actions.push_back({.title = "Browse", .prominent = true, .run = [this, life] {
                                     if (life.expired() || !notch) return;
                                     auto* self = this;  // dismissing ends this closure
                                     self->notch->vm.dismissAlert();
                                     // An open notch is left open. The page is set after open(),
                                     // so the gallery is chosen in both cases.
                                     if (!self->notch->vm.isOpen.get()) self->notch->open();
                                     self->notch->vm.page = NotchPage::gallery;
                                 }});
        alert.actions.push_back({.title = "Later", .prominent = false, .run = [this, life] {
                                     if (!life.expired() && notch) notch->vm.dismissAlert();
                                 }});
        notch->vm.show(std::move(alert));
    });
}

// With no place given, the window stays where it last was, unlike in the two methods below.
void AppDelegate::showSettings() {
    SettingsWindow::shared().show();
}
void AppDelegate::showAddOns() {
    SettingsWindow::shared().show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::addOns));
}
void AppDelegate::showAbout() {
    SettingsWindow::shared().show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::about));
}
void AppDelegate::showGuide() {
    WelcomeGuide::shared().show();
}

void AppDelegate::checkForUpdates() {
    if (auto* c = Updater::shared().controller()) c->checkForUpdates();
}

}  // namespace pelko
