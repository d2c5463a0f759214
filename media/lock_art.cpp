/*
 * Chooses what the locked screen carries: the cover, the small player, or nothing. locked
 * subscribes to the track and the display's sleep; their changes post to update, which picks the
 * panel, and to pace, which sets the timer. The timer runs watch, which polls the input, the pause
 * and the light and ends in pace, so the speed follows what is showing. layer_ doubles as the sign
 * that a lock was taken up: without it nothing is shown or timed. Posted and timed calls carry a
 * weak life_ and do nothing once the object is gone.
 */
#include "media/lock_art.h"

#include <algorithm>
#include <cmath>

#include "addons/add_on.h"
#include "core/diagnostic_log.h"
#include "core/settings.h"
#include "media/lock_art_view.h"
#include "media/lock_controls.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "platform/global_input.h"
#include "platform/input_idle.h"
#include "platform/ui/view_host.h"

namespace pelko {

// A panel of the cover with the kit's host: dark, on glass, faded in once it shows, redrawn
// whenever a model it shows changes, and its clicks going to the views.
class LockArt::Panel {
public:
    Panel(platform::RunLoop& loop, Rect frame, std::function<ui::View()> root, double fade,
          std::vector<ObservableObject*> models)
        : loop_(loop),
          root_(std::move(root)),
          fade_(fade),
          window_(platform::WindowSystem::shared().makePanel(frame)),
          host_(window_->backingScale(), {}, &loop) {
        window_->setPainter([this](cairo_t* cr, Size size, double) { draw(cr, size); });
        window_->setIgnoresMouseEvents(false);
        for (ObservableObject* m : models)
            bag_.add(m->objectWillChange.subscribe([this] { window_->setNeedsDisplay(); }));
        host_.needsDisplay = [this] { window_->setNeedsDisplay(); };
        window_->onMouseEvent = [this](const platform::MouseEvent& e) {
            using Kind = platform::MouseEventKind;
            if (e.kind == Kind::down)
                host_.pointerDown(e.location);
            else if (e.kind == Kind::up)
                host_.pointerUp(e.location);
            else if (e.kind == Kind::exited)
                host_.pointerExited();
            else
                host_.pointerMoved(e.location);
            window_->setNeedsDisplay();
        };
    }
    ~Panel() {
        // Both handlers capture this, so they are taken off before the window is closed and the
        // members go.
        window_->onMouseEvent = {};
        window_->setPainter({});
        window_->orderOut();
    }

    platform::PanelWindow& window() { return *window_; }
    ui::ViewHost& host() { return host_; }

    void draw(cairo_t* cr, Size size) {
        // The first frame is drawn at opacity 0; the second asks for 1, and that change of
        // visible_ is what the animation runs on.
        host_.update(root_()
                         .opacity(visible_ ? 1 : 0)
                         .animation(ui::Animation::easeInOut(fade_), visible_)
                         .colorScheme(ui::ColorScheme::dark)
                         .onGlass(true),
                     size);
        host_.draw(cr);
        if (!visible_) {
            // Drawn once clear: the fade runs from here.
            visible_ = true;
            window_->setNeedsDisplay();
        }
        // One pending frame at a time. The deadline is a time on the loop's uptime clock; one only
        // 5 ms away still waits 1/60 s, which limits how fast an animation schedules its frames.
        nextFrame_.cancel();
        if (auto deadline = host_.nextDeadline()) {
            double wait = std::max(*deadline - loop_.uptime(), 1.0 / 60);
            nextFrame_ = loop_.schedule(wait, [this] { window_->setNeedsDisplay(); });
        }
    }

private:
    platform::RunLoop& loop_;
    std::function<ui::View()> root_;
    double fade_;
    std::unique_ptr<platform::PanelWindow> window_;
    ui::ViewHost host_;
    SubscriptionBag bag_;
    platform::Cancellable nextFrame_;
    bool visible_ = false;
};

LockArt::LockArt(platform::RunLoop& loop, Notch notch) : sharp(loop), loop_(loop), notch_(std::move(notch)) {}

LockArt::~LockArt() {
    // Expires the weak copies first, so calls already posted, and a pending closeLater_, find
    // nothing to act on.
    life_.reset();
    timer_.cancel();
}

platform::PanelWindow* LockArt::coverPanel() const {
    return cover_ ? &cover_->window() : nullptr;
}
platform::PanelWindow* LockArt::playerPanel() const {
    return player_ ? &player_->window() : nullptr;
}

void LockArt::locked(Rect screen, LockScreenLayer& layer) {
    const Settings& settings = Settings::shared();
    if (!settings.addOns.get().contains(AddOn::lockArt) || settings.isPreview || LockWatch::isTestCopy()) return;
    layer_ = &layer;
    screen_ = screen;
    // Forgotten here, so a track paused long before the lock still gets the full pauseLimit from
    // now.
    pausedAt_.reset();
    isAside_ = false;
    std::weak_ptr<int> alive = life_;
    sheet.putAside = [this, alive] {
        if (!alive.expired()) putAside("button");
    };
    sheet.bringBack = [this, alive] {
        if (alive.expired()) return;
        isAside_ = false;
        update();
    };
    NowPlaying& np = notch_.nowPlaying;
    np.refreshPosition();
    bag_.clear();
    // The change is announced before it lands: act on the next turn.
    bag_.add(np.objectWillChange.subscribe([this, alive] {
        loop_.post([this, alive] {
            if (!alive.expired()) update();
        });
    }));
    bag_.add(ScreenPower::shared().isAsleep.sink([this, alive](bool) {
        loop_.post([this, alive] {
            if (!alive.expired()) pace();
        });
    }));
    update();
    pace();
}

void LockArt::update() {
    if (!layer_) return;
    NowPlaying& np = notch_.nowPlaying;
    const Date now = loop_.now();
    // pausedAt_ keeps the first moment seen paused; later changes during the pause do not move it.
    // Paused at 100 s, the track is recent at 129 s and no longer at 130 s.
    if (np.isPlaying.get())
        pausedAt_.reset();
    else if (!pausedAt_)
        pausedAt_ = now;
    const bool recent = !pausedAt_ || now - *pausedAt_ < pauseLimit;
    if (np.hasTrack() && np.artwork.get() && recent) {
        sharp.prepare(np, [](const std::string& line) { artLog().notice("Lock Screen cover sharpened: " + line); });
        if (isAside_)
            showPlayer();
        else
            showCover();
    } else {
        // isAside_ stays as it is, so music that returns during the same lock brings the player,
        // not the cover, if the cover had been put aside.
        lightOff();
        closePanels();
    }
    pace();
}

void LockArt::showCover() {
    if (cover_ || !layer_) return;
    player_.reset();
    sheet.isDown = false;
    NowPlaying& np = notch_.nowPlaying;
    VolumeMonitor& volume = notch_.volume;
    cover_ = std::make_unique<Panel>(
        loop_, screen_, [this, &np, &volume] { return LockArtView(np, volume, sheet, sharp); }, 0.5,
        std::vector<ObservableObject*>{&np, &volume, &sheet, &sharp});
    cover_->window().orderFront();
    layer_->show(cover_->window());
    shownAt_ = loop_.now();
    artLog().notice("Lock Screen cover shown, artwork " + std::to_string(SharpArt::width(np.artwork.get())) +
                    " pixels wide");
}

void LockArt::showPlayer() {
    // While the cover slides away cover_ is still set, so update may ask for the player early and
    // get nothing; the slide's end asks again.
    if (player_ || cover_ || !layer_) return;
    const double W = screen_.width(), H = screen_.height();
    const Rect frame{screen_.minX() + (W - 380) / 2, screen_.maxY() - 0.79 * H, 380, 132};
    NowPlaying& np = notch_.nowPlaying;
    player_ = std::make_unique<Panel>(
        loop_, frame, [this, &np] { return LockPlayer(np, sheet); }, 0.3, std::vector<ObservableObject*>{&np, &sheet});
    player_->window().orderFront();
    layer_->show(player_->window());
}

void LockArt::putAside(const std::string& reason) {
    if (!cover_ || sheet.isDown.get()) return;
    artLog().notice("Lock Screen cover put aside (" + reason + ")");
    isAside_ = true;
    cover_->window().setIgnoresMouseEvents(true);
    ui::withAnimation(ui::Animation::spring(0.45, 0.95), [this] { sheet.isDown = true; });
    // Only compared, never used: if unlocking closed the cover in the meantime, the slide's end
    // returns.
    Panel* sliding = cover_.get();
    std::weak_ptr<int> alive = life_;
    closeLater_ = loop_.schedule(0.45, [this, alive, sliding] {
        if (alive.expired() || cover_.get() != sliding) return;
        cover_.reset();
        // With the cover gone, this shows the player, or a fresh cover if bringBack was called
        // during the slide.
        update();
    });
}

void LockArt::pace() {
    const bool awake = !ScreenPower::shared().isAsleep.get();
    if (!layer_ || !awake) {
        if (timer_.isActive()) {
            timer_.cancel();
            lightOff();
        }
        return;
    }
    const double wanted = cover_ && !sheet.isDown.get() ? fastTick : slowTick;
    // watch calls pace at the end of each tick; without this check the timer would be started anew
    // every time.
    if (timer_.isActive() && interval_ == wanted) return;
    interval_ = wanted;
    std::weak_ptr<int> alive = life_;
    timer_ = loop_.repeating(
        wanted,
        [this, alive] {
            if (!alive.expired()) watch();
        },
        wanted / 5);
}

void LockArt::watch() {
    NowPlaying& np = notch_.nowPlaying;
    const Date now = loop_.now();
    // Time passing announces nothing, so the end of pauseLimit has to be noticed here. Once the
    // panels are closed, the last condition keeps this from repeating.
    if (pausedAt_ && now - *pausedAt_ >= pauseLimit && (cover_ || player_)) update();

    auto& idle = platform::InputIdle::shared();
    if (now - lightCheckedAt_ > 1) {
        lightCheckedAt_ = now;
        const BatteryMonitor& battery = notch_.battery;
        // Both times must reach quietLimit: a cover shown 700 s ago with input 200 s ago gives
        // 200, not quiet. It decides only when running on battery.
        const bool quietLong = std::min(now - shownAt_, idle.secondsSinceLastEvent()) >= quietLimit;
        const bool on = cover_ && !sheet.isDown.get() && Settings::shared().lockArtStaysOn.get() &&
                        np.isPlaying.get() && (battery.isPluggedIn.get() || !battery.hasBattery.get() || !quietLong);
        light.set(on);
    }

    auto& input = platform::GlobalInput::shared();
    const bool down = input.pressedMouseButtons() & platform::MouseButtons::left;
    if (cover_ && !sheet.isDown.get()) {
        const double shownFor = now - shownAt_;
        const double keyIdle = idle.secondsSinceLastKeyDown();
        // True for a key pressed more than a second after the cover appeared. At 1.6 s, a key 0.1
        // s ago counts (0.1 < 0.6); at 2 s, one from 1.5 s ago does not (1.5 is not below 1).
        if (shownFor > 1 && keyIdle < shownFor - 1) {
            putAside("key");
        } else if (down && !mouseWasDown_ && shownFor > 0.5) {
            const Point p = input.mouseLocation();
            const double x = p.x - screen_.minX(), y = screen_.maxY() - p.y;
            const double W = screen_.width(), H = screen_.height();
            const Size notch = notch_.size ? notch_.size() : Size{};
            const bool open = notch_.isOpen && notch_.isOpen();
            // Clicks meant for the notch leave the cover up. Closed, its zone is 50 wider on each
            // side and 38 high: a 185-wide notch on a 1470-wide screen gives 592.5 to 877.5.
            const Rect notchZone = open ? Rect{W / 2 - notch.width / 2, 0, notch.width,
                                               notch.height + (notch_.topInset ? notch_.topInset() : 0)}
                                        : Rect{W / 2 - notch.width / 2 - 50, 0, notch.width + 100, 38};
            if (notchZone.contains({x, y})) {
                // Returning here skips the end of the method, so the button's state is kept here
                // too; otherwise the same held press would count as new at the next tick.
                mouseWasDown_ = true;
                pace();
                return;
            }
            const Rect controls = LockArtLayout::controls(screen_.size);
            const Rect spared{controls.minX() - 24, controls.minY() - 12, controls.width() + 48,
                              controls.height() + 24};
            if (Rect{0, 0, W, H}.contains({x, y}) && !spared.contains({x, y})) putAside("click");
        }
    }
    mouseWasDown_ = down;
    pace();
}

void LockArt::lightOff() {
    if (light.isOn()) light.set(false);
}

void LockArt::closePanels() {
    cover_.reset();
    player_.reset();
}

void LockArt::unlocked() {
    bag_.clear();
    layer_ = nullptr;
    // layer_ is already null, so pace stops the timer; lightOff below covers the case where no
    // timer was running.
    pace();
    lightOff();
    closePanels();
}

}  // namespace pelko
