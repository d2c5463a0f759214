/*
 * Builds the notch's view tree from the view model and AddOns::shared(). body() reads the winning
 * presentation and the size, derives a Geometry from them, and wraps what content() returns in the
 * frame, clip shape, glass and shadow before adding bubbles, outline, handle and drop target.
 * content() picks one view per presentation and leans on the small text and symbol helpers, which
 * work only from their arguments. No state is kept here: closures either copy the values they need
 * or refer back to the model, so the model has to outlive those that hold plain references.
 */
#include "app/notch_root_view.h"

#include <algorithm>
#include <cmath>

#include "addons/focus_page.h"
#include "app/open_notch_view.h"
#include "clock/clock_activity.h"
#include "media/air_play_menu.h"
#include "notch/activity_views.h"
#include "notch/alert_card.h"
#include "notch/glass.h"
#include "notch/notch_shape.h"
#include "notch/now_playing_views.h"
#include "notch/resting_handle.h"
#include "notch/status_widgets.h"
#include "notch/wings.h"
#include "platform/locale_text.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"
#include "platform/ui/picture_bitmaps.h"
#include "platform/url_text.h"

namespace pelko {

using namespace ui;
using Presentation = NotchViewModel::Presentation;

namespace {

// In points: the notch's own width and height, and the width of one of the two equal wings beside
// it.
struct WingSizes {
    double notchWidth, wing, notchHeight;
};

// Splits the width the body has beyond the notch evenly between both sides: a 200-point notch in a
// 320-point body gives wings of (320 - 200) * 0.5 = 60. The body size is asked for p, not for the
// presentation now showing, so the result fits whatever content() was told to draw.
WingSizes wingSizes(const NotchViewModel& vm, Presentation p) {
    Size notch = vm.notchSize.get();
    Size body = NotchViewModel::size(p, vm.page.get(), notch, vm.showsStrip(), vm.area.get());
    return {notch.width, (body.width - notch.width) * 0.5, notch.height};
}

View symbol(const std::string& name, double size, FontWeight weight = FontWeight::semibold) {
    return SystemImage(name).font(Font::system(size, weight));
}

View levelBar(double value) {
    return LevelBar(value, ui::Color::white).frame(56, 6);
}

// The cover scaled once to the tile (at scale 2): scaling a large cover on every frame
// costs more than the rest of the frame together.
Bitmap coverTile(const std::shared_ptr<const platform::Picture>& cover, double side) {
    // A side of 22 becomes 44 pixels, two per point. The lower bound of 1 keeps a zero or negative
    // side from asking for a tile without pixels.
    return PictureBitmaps::tile(cover, std::max(1, int(std::lround(side * 2))), 2);
}

// The cover at its own size for the media page, converted once per cover.
Bitmap coverBitmap(const std::shared_ptr<const platform::Picture>& cover) {
    return PictureBitmaps::bitmap(cover, 2);
}

View simpleActivity(const WingSizes& w, View icon, const std::string& value, ui::Color tint) {
    return SimpleActivity(value, tint, w.notchWidth, w.wing, std::move(icon));
}

// The cover is 10 points shorter than the notch, so a 32-point notch gets a 22-point tile. Without
// artwork ArtworkView receives an empty bitmap in a frame of the same size, which keeps the left
// wing's layout unchanged. content() uses this both on its own and as the top row of the song
// display.
View musicWings(const NotchViewModel& vm, const WingSizes& w) {
    const double tile = w.notchHeight - 10;
    const auto& cover = vm.nowPlaying.artwork.get();
    View art = ArtworkView(cover ? coverTile(cover, tile) : Bitmap(), 6).frame(tile, tile);
    return Wings(w.notchWidth, w.wing, art, AudioIndicator(nowPlayingSource(vm), spectrumLevels(vm), 14));
}

// Gathers in one value what either companion bubble may need, so both draw from the same reading
// of the model. Fields whose source is inactive keep their defaults. Most values are copied, but
// timerLeft and focusLeft hold references to the clock and the focus timer and ask them again for
// each date, so the state must not outlive those objects.
CompanionState companionState(const NotchViewModel& vm) {
    AddOns& addOns = AddOns::shared();
    CompanionState state;
    state.notchHeight = vm.notchSize->height;
    if (const auto& cover = vm.nowPlaying.artwork.get()) state.artwork = coverTile(cover, state.notchHeight - 6);
    const ClockState& clock = vm.clock;
    // The timer is dereferenced only behind timerActive(); keep the test ahead of the read of its
    // duration.
    if (clock.timerActive()) {
        state.timerLeft = [&clock](Date d) { return clock.timerRemaining(d); };
        state.timerDuration = clock.timer.get()->duration;
    }
    const FocusTimer& focus = addOns.focus;
    if (focus.isActive()) {
        state.focusLeft = [&focus](Date d) { return focus.remaining(d); };
        state.focusLength = FocusTimer::length(focus.phase.get());
        state.focusOnBreak = focus.phase.get() == FocusTimer::Phase::rest;
    }
    if (const auto& call = addOns.calls.call.get()) state.callBundleID = call->bundleID;
    if (const auto& item = vm.calendar.upcoming.get()) state.eventColor = ui::Color::from(item->color);
    // An unknown fraction becomes 0, the same value a download that has not advanced would have.
    state.downloadFraction = addOns.progress.fraction.get().value_or(0);
    if (auto hour = addOns.weather.rain()) state.rainSymbol = hour->symbol;
    state.batteryPercent = vm.battery.percent.get();
    if (const auto& work = addOns.ai.working.get())
        state.agent = CompanionState::Agent{AIWork::symbol(work->tool), ui::Color::from(AIWork::tint(work->tool))};
    return state;
}

}  // namespace

// Packs the now-playing model for the widgets: the track data is copied as it stands now, while
// position, levels and the commands are closures that reach the live model. Those closures and
// levelsSource refer to vm without owning it, so the source is valid only as long as vm is.
// Casting away const is sound only because the model object itself is not const; do not pass one
// that is.
NowPlayingSource nowPlayingSource(const NotchViewModel& vm) {
    NowPlaying& np = const_cast<NowPlaying&>(vm.nowPlaying);  // the commands act on the model
    NowPlayingSource source;
    source.artwork = coverBitmap(np.artwork.get());
    source.title = np.title.get();
    source.artist = np.artist.get();
    source.hasTrack = np.hasTrack();
    source.isPlaying = np.isPlaying.get();
    source.duration = np.duration.get();
    source.accent = ui::Color::from(np.accent.get());
    source.airPlaySymbol = np.airPlaySymbol();
    source.showAirPlayMenu = [&np] { AirPlayMenu::show(np.airPlayMenuModel()); };
    source.position = [&np](Date d) { return np.position(d); };
    source.togglePlayPause = [&np] { np.togglePlayPause(); };
    // Play is offered without a track too, as long as a player can be started.
    source.canPlay = np.hasTrack() || np.canStartPlayer.get();
    source.previousTrack = [&np] { np.previousTrack(); };
    source.nextTrack = [&np] { np.nextTrack(); };
    source.seekToFraction = [&np](double f) { np.seek(f); };
    source.activatePlayer = [&np] { np.activatePlayer(); };
    source.levelsSource = &vm.spectrum;
    source.levels = [&vm] { return spectrumLevels(vm); };
    return source;
}

// Returns a copy converted to double, so the result does not follow later changes of the spectrum.
// Whoever needs fresh values calls again, which is what the levels closure above does.
std::vector<double> spectrumLevels(const NotchViewModel& vm) {
    const auto& levels = vm.spectrum.levels.get();
    return std::vector<double>(levels.begin(), levels.end());
}

// Large presentations are decided first, so an open body has the same radius whether it floats or
// not. A small floating body gets half its height, which rounds it fully: 32 points give 16. A
// small body at the notch gets height / 2.6 but at most 12, so 26 points give 10 and 32 points
// give 12. Small presentations keep the default spring of the struct.
NotchRootView::Geometry NotchRootView::geometry(Presentation p, CameraArea area, Size size) {
    Geometry g;
    g.large = p == Presentation::alert || p == Presentation::open || p == Presentation::song;
    g.floating = area != CameraArea::notch;
    g.glass = area == CameraArea::none && systemHasGlass();
    // The inset widens the frame on both sides in body() and is taken off the content again there.
    // A floating body has none.
    g.sideInset = g.floating ? 0 : (g.large ? 14 : 6);
    if (g.large)
        g.bottomRadius = p == Presentation::song ? 24 : 32;
    else if (g.floating)
        g.bottomRadius = size.height * 0.5;
    else
        g.bottomRadius = std::min(size.height / 2.6, 12.0);
    if (g.large) g.springResponse = 0.42, g.springDamping = 0.8;
    return g;
}

// Mute wins over the level. The bounds are exclusive, so a level of exactly 0.33f already shows
// two waves and 0.66f shows three.
std::string NotchRootView::volumeSymbol(float level, bool muted) {
    if (muted || level == 0.0f) return "speaker.slash.fill";
    if (level < 0.33f) return "speaker.wave.1.fill";
    if (level < 0.66f) return "speaker.wave.2.fill";
    return "speaker.wave.3.fill";
}

std::string NotchRootView::brightnessSymbol(float level) {
    return level < 0.5f ? "sun.min.fill" : "sun.max.fill";
}

// Time left is rounded up and time over is rounded down, so a minute is counted as over only once
// it has fully passed. 230 seconds give 3.83 and "4m left"; -90 gives 1.5 and "1m over". Zero
// takes the second branch and reads "0m over".
std::string NotchRootView::timeLeft(double seconds) {
    double minutes = std::abs(seconds) / 60;
    long m = long(seconds > 0 ? std::ceil(minutes) : std::floor(minutes));
    return std::to_string(m) + (seconds > 0 ? "m left" : "m over");
}

// Without an end the value is the time elapsed since the call began, in orange. With one, the tint
// follows the seconds left: above 300 green, from 300 down to just above 0 orange, and red from
// the end on.
NotchRootView::CallText NotchRootView::callText(Date since, std::optional<Date> ends, Date at) {
    if (!ends) return {ClockState::format(at - since), ui::Color::orange};
    double r = *ends - at;
    ui::Color tint = r > 300 ? ui::Color::green : (r > 0 ? ui::Color::orange : ui::Color::red);
    return {timeLeft(r), tint};
}

std::string NotchRootView::eventText(Date start, Date at) {
    // Rounding up keeps "Now" for the start itself: one second before it still gives 1 and "1
    // min", 61 seconds give "2 min". Times after the start are zero or negative here and also read
    // "Now".
    double m = std::ceil((start - at) / 60);
    if (m < 1) return "Now";
    return std::to_string(long(m)) + " min";
}

std::string NotchRootView::downloadText(double fraction) {
    // Zero counts as unknown, which fits content(), where a missing fraction is passed on as 0.
    return fraction > 0 ? platform::percentText(fraction) : "\u2026";
}

// Draws p as given, without checking that it is the presentation that currently wins. The data
// behind p can therefore be absent, so the cases that read an optional item test it first and
// return an empty view. Cases with a running text wrap it in a timeline starting at `at`; the
// others show the values read in this call.
View NotchRootView::content(const std::shared_ptr<NotchViewModel>& vmPtr, Presentation p, Date at) {
    const NotchViewModel& vm = *vmPtr;
    const WingSizes w = wingSizes(vm, p);
    AddOns& addOns = AddOns::shared();
    switch (p) {
        case Presentation::closed:
            return View(ui::Color::clear);
        case Presentation::music:
            return musicWings(vm, w);
        case Presentation::timer:
        // Timer and stopwatch share one view and differ only in the kind passed to it.
        case Presentation::stopwatch: {
            const bool timer = p == Presentation::timer;
            ClockActivity activity{vm.clock, timer ? ClockActivity::Kind::timer : ClockActivity::Kind::stopwatch,
                                   w.notchWidth, w.wing};
            // The activity's digits keep their own timeline: each tick lays out only them.
            return activity.body(at);
        }
        case Presentation::focus:
            return FocusActivity{addOns.focus, w.notchWidth, w.wing}.body(at);
        case Presentation::volume: {
            // A muted device can still report its last level, so the bar is forced to 0 to agree
            // with the crossed-out speaker.
            double value = vm.volume.isMuted.get() ? 0 : double(vm.volume.level.get());
            return Wings(w.notchWidth, w.wing,
                         symbol(volumeSymbol(vm.volume.level.get(), vm.volume.isMuted.get()), 14)
                             .contentTransition(ContentTransition::symbolReplace()),
                         levelBar(value));
        }
        case Presentation::brightness:
            return Wings(w.notchWidth, w.wing,
                         symbol(brightnessSymbol(vm.brightness.level.get()), 14)
                             .contentTransition(ContentTransition::symbolReplace()),
                         levelBar(double(vm.brightness.level.get())));
        case Presentation::airpods: {
            const auto& current = vm.airPods.current.get();
            if (!current) return EmptyView();
            HeadphonesState state{current->symbol, current->single, current->left, current->right};
            // The flag goes back when the activity leaves, so the next connection shown enters anew.
            AppearFlag& appear = vmPtr->headphonesAppear();
            // The closure keeps a plain pointer to the flag, so the flag has to live longer than
            // this view.
            return AirPodsActivity(state, w.notchWidth, w.wing, appear).onDisappear([flag = &appear] {
                flag->shown = false;
            });
        }
        case Presentation::battery: {
            bool plugged = vm.battery.isPluggedIn.get();
            int percent = vm.battery.percent.get();
            View plug = plugged ? SystemImage("bolt.fill").foregroundStyle(ui::Color::green)
                                : SystemImage("powerplug").foregroundStyle(ui::Color::white.opacity(0.7));
            View left = HStack(VerticalAlignment::center, 5, {plug, Text(plugged ? "Charging" : "On Battery")})
                            .font(Font::system(12, FontWeight::semibold));
            View right = HStack(
                VerticalAlignment::center, 6,
                {Text(std::to_string(percent) + "%").font(Font::system(12, FontWeight::semibold).monospacedDigit()),
                 BatteryGlyph(percent, plugged)});
            return Wings(w.notchWidth, w.wing, left, right);
        }
        case Presentation::alert:
            if (!vm.alert.get()) return EmptyView();
            return AlertCard(*vm.alert.get(), vm.alertHeader());
        case Presentation::open:
            return OpenNotchView(vmPtr, at);
        case Presentation::call: {
            const auto& call = addOns.calls.call.get();
            if (!call) return EmptyView();
            const Date since = call->since;
            const std::optional<Date> ends = vm.callEnds();
            const std::string app = call->bundleID;
            // The closure copies the wing sizes, start, end and app, so each one-second tick
            // computes its text without touching the call, which may have ended by then. Changes
            // to the call itself show only when content() runs again.
            return TimelineView(TimelineSchedule::periodic(1, at), [w, since, ends, app](Date d) {
                CallText t = callText(since, ends, d);
                return simpleActivity(w, AppIcon(app).frame(18, 18), t.value, t.tint);
            });
        }
        case Presentation::event: {
            const auto& item = vm.calendar.upcoming.get();
            if (!item) return EmptyView();
            const std::string icon = item->joinURL ? "video.fill" : "calendar";
            const Date start = item->start;
            const ui::Color tint = ui::Color::from(item->color);
            // The text changes once a minute, so a tick every 10 seconds is enough and leaves it
            // at most about 10 seconds behind.
            return TimelineView(TimelineSchedule::periodic(10, at), [w, icon, start, tint](Date d) {
                return simpleActivity(w, SystemImage(icon), eventText(start, d), tint);
            });
        }
        case Presentation::download: {
            // The ring and the text use the same fraction: while it is unknown the ring is at 0
            // and the text is an ellipsis.
            double f = addOns.progress.fraction.get().value_or(0);
            View icon = ZStack({ProgressRing(f, ui::Color::blue, 2.5), symbol("arrow.down", 8, FontWeight::heavy)})
                            .frame(18, 18);
            return simpleActivity(w, icon, downloadText(f), ui::Color::blue);
        }
        case Presentation::rain: {
            auto hour = addOns.weather.rain();
            if (!hour) return EmptyView();
            return simpleActivity(w, SystemImage(hour->symbol).symbolRenderingMode(SymbolRenderingMode::multicolor),
                                  platform::shortTimeText(hour->date, platform::TimeZone::current()), ui::Color::cyan);
        }
        case Presentation::charging: {
            int percent = vm.battery.percent.get();
            // The glyph is always drawn as plugged in here; isPluggedIn is not consulted, unlike
            // in the battery case.
            return simpleActivity(w, BatteryGlyph(percent, true), std::to_string(percent) + "%", ui::Color::green);
        }
        case Presentation::awake:
            // The right wing is filled with a clear colour because Wings takes a view for each
            // side.
            return Wings(w.notchWidth, w.wing, symbol("cup.and.saucer.fill", 13).foregroundStyle(ui::Color::orange),
                         View(ui::Color::clear));
        case Presentation::song:
            // The first row is held to the notch's height, so title and artist start below the
            // camera housing. The spacer takes the height left over and keeps both rows at the
            // top; each text is cut to one line so a long title cannot push the artist down.
            return VStack(
                HorizontalAlignment::center, 0,
                {
                    musicWings(vm, w).frame({.height = w.notchHeight}),
                    VStack(
                        HorizontalAlignment::center, 0,
                        {
                            Text(vm.nowPlaying.title.get()).font(Font::system(13, FontWeight::semibold)).lineLimit(1),
                            Text(vm.nowPlaying.artist.get())
                                .font(Font::system(12))
                                .foregroundStyle(ui::Color::white.opacity(0.6))
                                .lineLimit(1),
                        })
                        .padding(EdgeInsets{2, 16, 0, 16}),
                    Spacer(0),
                });
        case Presentation::agent: {
            const auto& work = addOns.ai.working.get();
            if (!work) return EmptyView();
            return simpleActivity(w, SystemImage(AIWork::symbol(work->tool)).symbolEffect(SymbolEffect::pulse()),
                                  "Working", ui::Color::from(AIWork::tint(work->tool)));
        }
    }
    // Reached only if p holds a value that no case above names.
    return EmptyView();
}

// Assembles the whole view for one moment. The order of the modifiers matters: clipping comes
// before the bubbles are overlaid, since they lie outside the outline and would be cut off, and
// the handle is added after the body's opacity and scale, so it stays visible while a closed body
// is hidden.
View NotchRootView::body(const std::shared_ptr<NotchViewModel>& vmPtr, Date at) {
    const NotchViewModel& vm = *vmPtr;
    const Presentation p = vm.presentation();
    const Size size = vm.size();
    const Geometry g = geometry(p, vm.area.get(), size);
    const double s = g.sideInset;
    const NotchShape outline(s, g.bottomRadius, g.floating);

    // New content grows in from the top once the body has started to move; old content fades at once.
    const Transition contentChange = Transition::asymmetric(Transition::scale(0.92, UnitPoint::top())
                                                                .combined(Transition::opacity())
                                                                .animation(Animation::easeOut(0.25).delay(0.08)),
                                                            Transition::opacity().animation(Animation::easeIn(0.1)));
    // The frame is wider than the body by the inset on both sides and the content is padded by the
    // same amount, so content keeps exactly size.width: 400 points with an inset of 14 make a
    // 428-point frame. The id carries the presentation's name, so a change of presentation
    // replaces the content and runs the transition, while new values within one presentation do
    // not.
    View notch = ZStack(Alignment::top,
                        {
                            View(g.glass ? ui::Color::clear : ui::Color::black),
                            content(vmPtr, p, at)
                                .padding(Edges::horizontal(), s)
                                .transition(contentChange)
                                .id(std::string(p.rawName())),
                        })
                     .frame(size.width + 2 * s, size.height)
                     .clipShape(outline)
                     .modifier(PanelGlass{g.glass, outline})
                     .shadow(ui::Color::black.opacity(g.large && !g.glass ? 0.55 : 0), 14, 0, 6, outline);

    // The first companion right of the notch, the second left of it; a third is never drawn.
    std::vector<Presentation> companions = vm.companions();
    if (!companions.empty()) {
        const CompanionState state = companionState(vm);
        // Held weakly so that an action stored in the view tree does not keep the model alive.
        std::weak_ptr<NotchViewModel> weakModel = vmPtr;
        // `side` is 1 for the right and -1 for the left. It sets the sign of the offset, so with a
        // 32-point notch the bubbles move 32 points outwards, and it picks the edge facing the
        // notch as the anchor, so a bubble seems to grow out of the body.
        auto bubble = [&](Presentation kind, double side) {
            const bool hovered = vm.hoveredCompanion.get() == kind;
            const UnitPoint anchor = side > 0 ? UnitPoint::leading() : UnitPoint::trailing();
            return CompanionBubble(kind, state)
                .scaleEffect(hovered ? 1.14 : 1)
                .animation(Animation::spring(0.25, 0.6), vm.hoveredCompanion.get())
                .accessibilityElementIgnoringChildren()
                .accessibilityLabel(std::string(kind.activityTitle()) + ". Click to show it in the notch")
                .accessibilityAddTraits({.isButton = true})
                .accessibilityAction([weakModel, kind] {
                    if (auto model = weakModel.lock()) model->lead(kind);
                })
                .offset(vm.notchSize->height * side, 3)
                .transition(Transition::scale(0.2, anchor).combined(Transition::opacity()))
                .id(std::string(kind.rawName()));
        };
        notch = notch.overlay(bubble(companions[0], 1), Alignment::topTrailing);
        if (companions.size() > 1) notch = notch.overlay(bubble(companions[1], -1), Alignment::topLeading);
    }
    // Keyed on the list of companions, so bubbles coming, going or swapping places use this spring
    // and not the one for the body's size.
    notch = notch.animation(Animation::spring(0.45, 0.72), companions);

    // An area of none always makes the geometry floating, so the literal true below gives the same
    // shape as `outline`. The inset of 0.5 puts the 1-point line wholly inside the body's edge.
    const bool drawsOutline = vm.area.get() == CameraArea::none && p != Presentation::closed && !g.glass;
    View outlineView = drawsOutline ? NotchShape(s, g.bottomRadius, true)
                                          .shape()
                                          .inset(0.5)
                                          .stroke(ui::Color::white.opacity(0.14), 1)
                                          .frame(size.width + 2 * s, size.height)
                                          .allowsHitTesting(false)  // a line drawn over the content it frames
                                    : EmptyView();
    // A closed floating body stays in the tree, transparent and shrunk to 0.6, so that opening it
    // can animate from there.
    const bool hidden = p == Presentation::closed && g.floating;
    // The padding centres a height of 6 in the menu bar: a 24-point bar gives (24 - 6) * 0.5 = 9.
    // A bar lower than 6 gives 0 instead of a negative padding.
    View handle = vm.showsHandle() ? RestingHandle()
                                         .padding(Edges(Edge::top), std::max((vm.menuBarHeight.get() - 6) * 0.5, 0.0))
                                         .transition(Transition::opacity())
                                         .id("handle")
                                   : EmptyView();
    const Animation spring = Animation::spring(g.springResponse, g.springDamping);

    // Files go to the tray while its add-on is on and the screen is not locked.
    const bool canDrop = vm.settings.addOns->contains(AddOn::tray) && !vm.isLocked.get();
    std::weak_ptr<NotchViewModel> weak = vmPtr;
    auto dropFiles = [weak](const std::vector<DropItem>& items) {
        auto model = weak.lock();
        // Checked again at the drop, because the add-on may have been turned off or the screen
        // locked since canDrop was computed. Returning false declines the files.
        if (!model || !model->settings.addOns->contains(AddOn::tray) || model->isLocked.get()) return false;
        std::vector<std::filesystem::path> files;
        // Items whose value does not yield a file path are left out.
        for (const auto& item : items)
            if (auto path = platform::pathFromFileURL(item.value)) files.emplace_back(*path);
        AddOns::shared().tray.add(files);
        model->page = NotchViewModel::Page::tray;
        return true;
    };

    // Scaling is anchored at the top, so the body shrinks towards the screen edge. The flexible
    // frame then fills the host and pins the body to the top. The spring is attached twice, since
    // the size can change while the presentation stays the same and the other way round. An empty
    // type list is what turns dropping off.
    return notch.overlay(outlineView)
        .opacity(hidden ? 0 : 1)
        .scaleEffect(vm.scale.get() * (hidden ? 0.6 : 1), UnitPoint::top())
        .padding(Edges(Edge::top), vm.topInset.get())
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
        .overlay(handle, Alignment::top)
        .animation(spring, std::string(p.rawName()))
        .animation(spring, size)
        .colorScheme(ColorScheme::dark)
        .foregroundStyle(ui::Color::white)
        .onDrop(canDrop ? std::vector<std::string>{kFileURLType} : std::vector<std::string>{}, dropFiles)
        .environmentObject(vmPtr);
}

View NotchRootView::fromEnvironment() {
    // The model is looked up when the reader is evaluated; with none in the environment the result
    // is an empty view.
    return EnvironmentReader([](const EnvironmentValues& env) {
        auto vm = env.object<NotchViewModel>();
        return vm ? body(vm, platform::RunLoop::main().now()) : EmptyView();
    });
}

}  // namespace pelko
