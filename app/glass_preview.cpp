/*
 * Stages demo models in four panels, opens the settings window beside them and writes a list of
 * their window ids. Each panel has its own model, and its host is told to draw again when that
 * model reports a change. The private defaults, settings and add-ons become the shared instances
 * before the views are built. The rest hangs on the main loop: one timer writes the list and sets
 * a second, which quits the loop. Teardown is then done by hand, because std::exit does not
 * destroy this function's locals.
 */
#include "app/glass_preview.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "app/desktop.h"
#include "clock/clock_state.h"
#include "media/lock_art_view.h"
#include "media/lock_sheet.h"
#include "media/sharp_art.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "platform/ui/window_host.h"
#include "platform/x11/x11_connection.h"
#include "render/demo_model.h"
#include "render/demo_parts.h"
#include "render/staged_screen.h"
#include "settings/settings_window.h"
#include "settings/settings_window_frame.h"

namespace pelko {

using namespace ui;
using P = NotchViewModel::Presentation;

namespace {

// Members are destroyed from the last to the first: the subscriptions end before the host they
// call, the host before the window it was given, and the models last. A new order of the fields
// would change that.
struct PreviewWindow {
    std::string name;
    std::shared_ptr<NotchViewModel> vm;
    std::unique_ptr<LockSheet> sheet;
    std::unique_ptr<SharpArt> sharp;
    std::unique_ptr<platform::PanelWindow> window;
    std::unique_ptr<WindowHost> host;
    std::vector<Subscription> changes;
};

// The program's other visible windows wider than 300 points, in the server's stacking order:
// top-level windows (or a window manager's frames' children) that carry this process's id.
std::vector<uint32_t> otherWindows(platform::X11Connection& x, const std::set<uint32_t>& skip) {
    xcb_connection_t* c = x.raw();
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    std::vector<uint32_t> found;
    // Copies the ids out before the reply that holds them is freed; no reply gives an empty list.
    auto children = [c](xcb_window_t parent) {
        std::vector<xcb_window_t> list;
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
            auto* w = xcb_query_tree_children(tree);
            list.assign(w, w + xcb_query_tree_children_length(tree));
            free(tree);
        }
        return list;
    };
    // The process id is one 32-bit value, so a property of another length counts as not ours, as
    // does a window without one.
    auto ours = [&](xcb_window_t w) {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool mine = reply && xcb_get_property_value_length(reply) == 4 &&
                    *static_cast<uint32_t*>(xcb_get_property_value(reply)) == uint32_t(getpid());
        free(reply);
        return mine;
    };
    // The result says whether the window is ours, not whether it was listed: a narrow or hidden
    // one also gives true, so its children are not searched. `shown` is the window whose map state
    // counts, which is the frame for a framed window.
    auto consider = [&](xcb_window_t w, xcb_window_t shown) {
        if (skip.contains(w) || !ours(w)) return false;
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, shown), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        // The server counts in pixels: at scale 2 a width of 640 is 320 points and passes, while
        // 600 is 300 and does not.
        const bool wide = geometry && geometry->width / x.geometry().scale > 300;
        free(geometry);
        if (viewable && wide) found.push_back(w);
        return true;
    };
    for (xcb_window_t top : children(x.root())) {
        if (consider(top, top)) continue;
        for (xcb_window_t inner : children(top)) consider(inner, top);  // framed by a window manager
    }
    return found;
}

}  // namespace

void showGlassPreview(const std::string& listPath) {
    auto& loop = platform::RunLoop::main();
    // The X form is opened directly, as the list needs X window ids and connection() belongs to
    // that form.
    auto desktop = Desktop::open(loop);
    if (!desktop) std::exit(0);  // nothing to show; the picture modes say nothing

    // Private defaults and a preview store: nothing the windows or settings do is saved.
    auto defaults = platform::Defaults::inMemory("pelko.glass.standard");
    platform::Defaults::setStandard(defaults.get());
    auto settings = std::make_unique<Settings>(*defaults);
    settings->isPreview = true;
    Settings::setShared(settings.get());
    auto addOns = std::make_unique<AddOns>(loop);
    AddOns::setShared(addOns.get());
    settings->pageOrder = std::vector<NotchPage>(NotchPage::defaultOrder());
    settings->hiddenPages = std::set<NotchPage>{};
    settings->addOns = std::set<AddOn>{AddOn::calendar, AddOn::weather, AddOn::reminders};

    const CameraLayout notchLayout{CameraArea::notch, {185, 33}, 735, 0, 1, 0};
    const CameraLayout desktopLayout{CameraArea::none, {0, 34}, 720, 29, 1, 24};
    struct Row {
        const char* name;
        Rect frame;
        P presentation;
        std::optional<CameraLayout> layout;
        bool battery;
        bool mediaPage;
        bool lockScreen;
    };
    const Row rows[] = {
        {"notch-player", {40, 500, 900, 300}, P::open, notchLayout, true, true, false},
        {"notch-alert", {40, 250, 900, 220}, P::alert, notchLayout, true, false, false},
        {"desktop-player", {960, 500, 900, 320}, P::open, desktopLayout, false, true, false},
        {"lock-screen", {960, 0, 960, 600}, P::closed, std::nullopt, true, false, true},
    };
    // Held by pointer, so a window's address stays the same when the vector grows; the closures
    // below keep that address.
    std::vector<std::unique_ptr<PreviewWindow>> windows;
    for (const Row& row : rows) {
        auto w = std::make_unique<PreviewWindow>();
        w->name = row.name;
        w->vm = makeDemoModel(row.presentation);
        if (row.layout) w->vm->apply(*row.layout);
        if (row.mediaPage) w->vm->page = NotchViewModel::Page::media;
        // Compared as a string, since == on two character pointers would compare addresses.
        if (std::string(row.name) == "notch-alert") {
            w->vm->alert = demoAlert("video.fill", colors::blue, "Design review", "In 5 min \u00b7 14:30",
                                     {{"Join", true}, {"Dismiss", false}}, false);
        }
        w->sheet = std::make_unique<LockSheet>();
        w->sharp = std::make_unique<SharpArt>(loop);
        w->window = platform::WindowSystem::shared().makePanel(row.frame);
        PreviewWindow* p = w.get();
        const Size size = row.frame.size;
        const bool lock = row.lockScreen, battery = row.battery;
        // Runs again after this turn of the loop is over, so the row's size and flags are copied
        // in and the models are reached through `p`; `w` itself is moved from below.
        w->host = std::make_unique<WindowHost>(*w->window, loop, [p, size, lock, battery, &loop] {
            View content;
            if (lock) {
                content = LockArtView(p->vm->nowPlaying, p->vm->volume, *p->sheet, *p->sharp).onGlass(true);
            } else {
                StagedScreen screen;
                screen.hasBattery = battery;
                content = screen.body(p->vm, loop.now());
            }
            return content.frame(size.width, size.height).colorScheme(ColorScheme::dark);
        });
        // What the root view reads: a frame of an animation does not build it anew.
        for (ObservableObject* model :
             std::initializer_list<ObservableObject*>{w->vm.get(), w->sheet.get(), w->sharp.get()})
            w->changes.push_back(model->objectWillChange.subscribe([p] { p->host->setNeedsDisplay(); }));
        w->window->orderFront();
        w->host->setNeedsDisplay();
        windows.push_back(std::move(w));
    }

    auto clock = std::make_shared<ClockState>(loop, *defaults, ClockState::StartsLive::yes);
    clock->showDemo(std::nullopt, std::nullopt, {},
                    {{"London", "Europe/London"}, {"New York", "America/New_York"}, {"Tokyo", "Asia/Tokyo"}});
    ClockState::preview = clock;
    installSettingsWindow(loop);
    SettingsWindow::shared().show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::notch));

    // The wait gives the windows time to appear: a settings window not yet viewable would be left
    // out of the list. Capturing by reference holds because loop.run() below keeps this function's
    // locals alive.
    loop.after(2.5, [&] {
        std::string text;
        std::set<uint32_t> numbers;
        for (const auto& w : windows) {
            text += w->name + " " + std::to_string(w->window->windowNumber()) + "\n";
            // Collected so that the search below passes over the panels and does not list them a
            // second time as settings.
            numbers.insert(w->window->windowNumber());
        }
        for (uint32_t other : otherWindows(desktop->connection(), numbers))
            text += "settings " + std::to_string(other) + "\n";
        platform::writeFileAtomically(listPath, text);  // a list that cannot be written is let go
        // Counted from the writing of the list, so the windows stay up for 8 s after it: 2.5 s and
        // 8 s give 10.5 s.
        loop.after(8, [&loop] { loop.quit(); });
    });
    loop.run();

    // The settings window closes while the shared services still stand, and the panels go before
    // the settings and add-ons are withdrawn, as their views may read them. The defaults, on which
    // the settings are built, are withdrawn last.
    SettingsWindow::shared().windowWillClose();
    SettingsWindow::shared().setFrameMaker({});
    ClockState::preview = nullptr;
    windows.clear();
    AddOns::setShared(nullptr);
    Settings::setShared(nullptr);
    platform::Defaults::setStandard(nullptr);
    std::exit(0);
}

}  // namespace pelko
