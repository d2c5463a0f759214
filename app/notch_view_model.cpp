// NotchViewModel: creation and wiring, pages and sizes.
#include "app/notch_view_model.h"

#include <algorithm>
#include <cstdlib>

#include "media/screen_power.h"
#include "platform/defaults.h"
#include "platform/locale_text.h"
#include "platform/sound.h"

namespace pelko {

namespace {

// Combine-latest of published values: delivers a tuple of the latest values once every
// source has delivered, then on every change. Values arrive before they are stored, so
// the tuple is kept here rather than read back from the sources.
template <class... T>
struct Latest {
    // One slot per source, empty until that source first delivers. Slots are reached by index, so
    // two sources of the same type stay apart.
    std::tuple<std::optional<T>...> values;
    bool ready() const {
        return std::apply([](const auto&... v) { return (v.has_value() && ...); }, values);
    }
    // Dereferences every slot without a check, so ready() must have returned true first.
    std::tuple<T...> get() const {
        return std::apply([](const auto&... v) { return std::make_tuple(*v...); }, values);
    }
};

// Each sink holds its own copy of onValues and a share of the state, so the tuple lives as long as
// the subscriptions in bag. A callback that must remember something between calls has to keep it
// behind a pointer, as lastActive does below.
template <class F, class... T>
void combineLatest(SubscriptionBag& bag, F onValues, const Published<T>&... sources) {
    auto state = std::make_shared<Latest<T...>>();
    auto deliver = [state, onValues] {
        if (state->ready()) std::apply(onValues, state->get());
    };
    // The index sequence ties each source to its own slot, and the comma fold subscribes them in
    // argument order.
    auto subscribeEach = [&]<size_t... I>(std::index_sequence<I...>) {
        (bag.add(sources.sink([state, deliver](const auto& v) {
            std::get<I>(state->values) = v;
            deliver();
        })),
         ...);
    };
    subscribeEach(std::index_sequence_for<T...>{});
}

}  // namespace

// Members are built in the order the header declares them, not the order listed here; loop_ must
// stay declared ahead of the models that take it. brightnessChangedAt starts at creation time, as
// if the brightness had just changed.
NotchViewModel::NotchViewModel()
    : loop_(platform::RunLoop::main()),
      nowPlaying(loop_),
      camera(loop_),
      clock(loop_, platform::Defaults::standard(), ClockState::StartsLive::yes),
      calendar(loop_, platform::EventStore::shared(), Settings::shared()),
      settings(Settings::shared()),
      sound(loop_, [] { return Settings::shared().haptics.get(); }),
      brightnessChangedAt(loop_.now()) {
    auto relay = [this](const ObservableObject& model) {
        bag += model.objectWillChange.subscribe([this] { objectWillChange.send(); });
    };
    for (const ObservableObject* m : std::initializer_list<const ObservableObject*>{
             &nowPlaying, &battery, &volume, &brightness, &airPods, &camera, &clock, &settings})
        relay(*m);

    bag += volume.changeCount.sinkChanges([this](const int&) { flashVolume(); });
    bag += brightness.changeCount.sinkChanges([this](const int&) { flashBrightness(); });

    // The visualiser runs while music plays and the display is awake.
    auto lastActive = std::make_shared<std::optional<bool>>();
    // lastActive starts empty, so the first result goes through even when it is false; after that
    // only flips reach the spectrum. Playing while awake gives true, the display falling asleep
    // gives false, and pausing during that sleep gives false again, which is dropped.
    combineLatest(
        bag,
        [this, lastActive](bool playing, bool asleep) {
            bool active = playing && !asleep;
            if (*lastActive == active) return;
            *lastActive = active;
            spectrum.setActive(active);
        },
        nowPlaying.isPlaying, ScreenPower::shared().isAsleep);

    bag += battery.plugChangeCount.sinkChanges([this](const int&) { flashBattery(); });
    // The checks read the battery's stored fields, so they wait a turn for the announced change to
    // be in place.
    bag += battery.objectWillChange.subscribe([this] {
        later([this] {
            checkBatteryAlerts();
            trackDrain();
        });
    });
    bag += brightness.changeCount.sinkChanges([this](const int&) { brightnessChangedAt = loop_.now(); });
    // These checks depend on the time passing as well as on battery changes, so they also run
    // every 60 seconds without any event.
    tipTimer = loop_.repeating(
        60,
        [this] {
            checkForesight(loop_.now());
            checkBatteryTips();
        },
        10);
    bag += airPods.connectCount.sinkChanges([this](const int&) { flashAirPods(); });

    auto& moments = AddOns::shared().moments;
    // Decides from the values handed in, since the field that is just changing still holds its old
    // value. Closing the notch stops the camera whatever the page; on the moments page it takes
    // both a Ready moment and wantsMirror to run it.
    combineLatest(
        bag,
        [this](bool open, Page p, const std::optional<Moments::Moment>& current, bool wantsMirror) {
            bool ready = current && current->as<Moments::Moment::Ready>();
            camera.setRunning(open && (p == Page::mirror || (p == Page::moments && ready && wantsMirror)));
        },
        isOpen, page, moments.current, moments.wantsMirror);

    // Leaves a page whose add-on has just been switched off. The test uses the new set passed in,
    // but availablePages() reads the stored setting, so the move waits until that has been
    // updated. Pages without an owning add-on are left alone.
    bag += settings.addOns.sinkChanges([this](const std::set<AddOn>& addOns) {
        auto owner = page->addOn();
        if (!owner || addOns.contains(*owner)) return;
        later([this] { page = availablePages().front(); });
    });

    // What the closed notch and the page order read; the pages follow their other models themselves.
    auto& registry = AddOns::shared();
    for (const ObservableObject* m : std::initializer_list<const ObservableObject*>{
             &registry.focus, &registry.calls, &registry.progress, &registry.awake, &registry.drives, &registry.weather,
             &registry.ai, &registry.moments, &calendar})
        relay(*m);

    combineLatest(
        bag, [this](const std::string& title, bool playing) { songMayHaveChanged(title, playing); }, nowPlaying.title,
        nowPlaying.isPlaying);

    // Relayed model changes arrive here too, so dismissed activities are pruned a turn after those
    // as well.
    bag += objectWillChange.subscribe([this] { later([this] { pruneDismissed(); }); });

    // The clock and the calendar are owned here, so their callbacks may use this directly.
    clock.onTimerDone = [this](const ClockState::ClockTimer& t) { timerFinished(t); };
    clock.onAlarm = [this](const ClockState::Alarm& a) { alarmRinging(a); };
    calendar.onReminder = [this](const CalendarReminders::Reminder& r) { meetingSoon(r); };

    if (std::getenv("PELKO_TIP_DEMO")) demoBatteryTips();
}

NotchViewModel::~NotchViewModel() {
    // Subscriptions to models that outlive this one end first.
    bag.clear();
}

// The weak handle is tested when the task runs, not when it is posted, so a task may capture this
// directly even though the model could be gone by then.
void NotchViewModel::later(std::function<void()> task) {
    std::weak_ptr<int> life = life_;
    loop_.post([life, task = std::move(task)] {
        if (!life.expired()) task();
    });
}

// Unlike later(), this runs the work at once when called and only adds the check. Empty work is
// accepted and does nothing.
std::function<void()> NotchViewModel::weakly(std::function<void()> work) const {
    std::weak_ptr<int> life = life_;
    return [life, work = std::move(work)] {
        if (!life.expired() && work) work();
    };
}

void NotchViewModel::hapticTap() {
    if (settings.haptics.get()) platform::Haptics::shared().perform(platform::HapticPattern::alignment);
}

std::string NotchViewModel::timeOfDay(Date date) {
    return platform::shortTimeText(date, platform::TimeZone::current());
}

void NotchViewModel::apply(const CameraLayout& layout) {
    notchSize = layout.size;
    area = layout.area;
    topInset = layout.topInset;
    scale = layout.scale;
    menuBarHeight = layout.menuBarHeight;
}

// Follows the user's page order. Pages owned by an add-on need that add-on switched on and vanish
// in plain mode or while locked; the others are governed by hiddenPages alone. The result is never
// empty, so callers may take front() without a check.
std::vector<NotchViewModel::Page> NotchViewModel::availablePages() const {
    std::vector<Page> pages;
    auto& drives = AddOns::shared().drives;
    for (auto p : settings.pageOrder.get()) {
        // The drives page stays while either list has an entry, so a drive that has left the first
        // but still has a state keeps it in place.
        if (p == Page::drives && drives.drives->empty() && drives.state->empty()) continue;
        if (auto owner = p.addOn()) {
            if (isPlain || isLocked.get()) continue;
            if (settings.addOns->contains(*owner)) pages.push_back(p);
        } else if (!settings.hiddenPages->contains(p)) {
            pages.push_back(p);
        }
    }
    // Media is the fallback even when the user has hidden it.
    if (pages.empty()) pages.push_back(Page::media);
    return pages;
}

// Does nothing when the target is already showing or is not available.
void NotchViewModel::go(Page target) {
    if (target == page.get()) return;
    auto pages = availablePages();
    auto to = std::find(pages.begin(), pages.end(), target);
    if (to == pages.end()) return;
    auto from = std::find(pages.begin(), pages.end(), page.get());
    // A current page outside the list counts as -1, so any move from it goes forward. Otherwise
    // positions decide: from index 2 to index 1 is backward.
    long fromIndex = from == pages.end() ? -1 : long(from - pages.begin());
    movesForward = fromIndex < long(to - pages.begin());
    // The direction is published first, so the page view slides the right way.
    later([this, target] {
        // Settings may have changed during the turn in between, so availability is tested again.
        auto now = availablePages();
        if (std::find(now.begin(), now.end(), target) != now.end()) page = target;
    });
}

// Steps through the available pages without wrapping: with three pages, index 2 plus 1 is out of
// range, so neither the page nor the haptic tap happens. From the gallery, either direction leads
// to the first page, and the offset only picks the slide direction.
void NotchViewModel::turnPage(int offset) {
    auto pages = availablePages();
    if (page.get() == Page::gallery) {
        movesForward = offset > 0;
        page = pages.front();
        return;
    }
    auto at = std::find(pages.begin(), pages.end(), page.get());
    if (at == pages.end()) return;
    long index = long(at - pages.begin()) + offset;
    if (index < 0 || index >= long(pages.size())) return;
    go(pages[size_t(index)]);
    hapticTap();
}

// Tries in order: the moments page for a current moment other than WindDown, the page of the
// leading live activity, the page last set, then the first page. Only the first activity counts;
// if its page is unavailable, the second is not tried.
NotchViewModel::Page NotchViewModel::pageToOpen() const {
    auto pages = availablePages();
    auto available = [&](Page p) { return std::find(pages.begin(), pages.end(), p) != pages.end(); };
    auto& current = AddOns::shared().moments.current.get();
    if (available(Page::moments) && current && !current->as<Moments::Moment::WindDown>()) return Page::moments;

    auto list = activities();
    if (!list.empty()) {
        std::optional<Page> mapped;
        switch (list.front()) {
            case Presentation::music:
                // Music claims the media page only when it is the chosen lead activity; otherwise
                // the choice falls to the remembered or first page.
                if (settings.leadActivity.get() == Presentation::music) mapped = Page::media;
                break;
            case Presentation::timer:
            case Presentation::stopwatch:
                mapped = Page::clock;
                break;
            case Presentation::focus:
                mapped = Page::focus;
                break;
            case Presentation::event:
                mapped = Page::calendar;
                break;
            case Presentation::rain:
                mapped = Page::weather;
                break;
            default:
                break;
        }
        if (mapped && available(*mapped)) return *mapped;
    }
    if (!settings.opensOnFirstPage.get() && available(page.get())) return page.get();
    return pages.front();
}

// One enabled add-on outside these four is enough to show the strip.
bool NotchViewModel::showsStrip() const {
    if (isPlain || isLocked.get()) return false;
    for (auto a : settings.addOns.get())
        if (a != AddOn::downloads && a != AddOn::lockArt && a != AddOn::headphones && a != AddOn::screenshots)
            return true;
    return false;
}

// Matches the header height B that size() uses for the same state.
double NotchViewModel::headerHeight() const {
    return area.get() == CameraArea::none && showsStrip() ? 6 : notchSize->height;
}

double NotchViewModel::alertHeader() const {
    return area.get() == CameraArea::none ? 6 : notchSize->height;
}

Size NotchViewModel::size() const {
    return size(presentation(), page.get(), notchSize.get(), showsStrip(), area.get());
}

// Static and free of model state, so a size can be worked out for any combination of inputs.
// Closed shapes grow sideways from the notch; the larger ones also have a minimum width for narrow
// notches.
Size NotchViewModel::size(Presentation presentation, Page page, Size notch, bool strip, CameraArea camera) {
    const double W = notch.width, H = notch.height;
    const double B = strip && camera == CameraArea::none ? 6 : H;
    const double E = strip ? 30 : 0;
    switch (presentation) {
        case Presentation::closed:
            return {W, H};
        case Presentation::music:
            // Adds a square of the notch's height plus a margin on each side: a 185 by 32 notch
            // with a housing gives 185 + 2 × 44 = 273, and 259 without one.
            return {W + 2 * (H + (camera == CameraArea::notch ? 12 : 5)), H};
        case Presentation::timer:
        case Presentation::focus:
        case Presentation::stopwatch:
            return {W + 148, H};
        case Presentation::volume:
        case Presentation::brightness:
            return {W + 184, H};
        case Presentation::airpods:
            return {W + 156, H};
        case Presentation::battery:
            return {W + 192, H};
        case Presentation::call:
        case Presentation::event:
        case Presentation::download:
        case Presentation::rain:
        case Presentation::charging:
        case Presentation::agent:
            return {W + 124, H};
        case Presentation::awake:
            return {W + 2 * (H + 4), H};
        case Presentation::song:
            return {std::max(W + 150, 340.0), H + 46};
        case Presentation::alert:
            // The 92 is alertHeader()'s 6 plus the same 86 used below a housing. A 185 wide notch
            // gives 435, so the 440 minimum applies.
            return {std::max(W + 250, 440.0), camera == CameraArea::none ? 92 : H + 86};
        case Presentation::open:
            break;
    }
    switch (page) {
        case Page::media:
            // For a 185 by 32 notch with a housing and the strip: 405 is raised to 410, and the
            // height is 32 + 150 + 30 = 212. Without a housing the header shrinks to 6, giving
            // 186.
            return {std::max(W + 220, 410.0), B + 150 + E};
        case Page::clock:
            return {std::max(W + 240, 430.0), B + 168 + E};
        case Page::mirror:
            return {std::max(W + 190, 380.0), H + 262};
        case Page::tray:
        case Page::weather:
        case Page::stats:
        case Page::focus:
        case Page::codex:
        case Page::breathe:
        case Page::warm:
            return {std::max(W + 240, 430.0), B + 158 + E};
        default:
            return {std::max(W + 240, 430.0), B + 190 + E};
    }
}

// A phase switch destroys the previous tape, so a reference from an earlier call must not be kept
// across it. The minutes are read when the tape is made; a later settings change does not move an
// existing one.
TapeModel& NotchViewModel::focusTape(FocusTimer::Phase phase) {
    if (!focusTape_ || focusTapePhase_ != phase) {
        focusTape_ = std::make_unique<TapeModel>(loop_);
        focusTapePhase_ = phase;
        focusTape_->jump(phase == FocusTimer::Phase::work ? settings.focusMinutes.get() : settings.breakMinutes.get());
    }
    return *focusTape_;
}

// The chosen minutes are applied only on creation, so asking for the tape again does not undo a
// drag.
TapeModel& NotchViewModel::timerTape() {
    if (!timerTape_) {
        timerTape_ = std::make_unique<TapeModel>(loop_);
        timerTape_->jump(clock.chosenMinutes.get());
    }
    return *timerTape_;
}

AppearFlag& NotchViewModel::headphonesAppear() {
    if (!headphonesAppear_) headphonesAppear_ = std::make_unique<AppearFlag>();
    return *headphonesAppear_;
}

}  // namespace pelko
