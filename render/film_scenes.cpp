// The fourteen kinds of scene the films are made of, and the patterns they share. Points are
// the staged screen's: x 400 is the notch's centre line, y 13 lies on the notch.
#include "core/platform_words.h"
#include "monitors/mirror_view.h"
#include "render/film_stage.h"

namespace pelko {

using P = NotchViewModel::Presentation;
using ui::Animation;

namespace {

// Where the pointer waits: right of the centre line and well below the notch.
const Point offNotch{585, 250};

// A pointer already on the stage stays where the scene before left it, so it does not jump at the
// cut.
void putPointerIfNone(FilmStage& stage) {
    if (!stage.cursor.get()) stage.cursor = offNotch;
}

// The buttons do nothing when pressed. A film's click is only drawn, and what follows it is played
// by the scene's own steps.
NotchAlert filmAlert(std::string symbol, Color tint, std::string title, std::string subtitle,
                     std::vector<std::pair<std::string, bool>> actions) {
    NotchAlert a;
    a.symbol = std::move(symbol);
    a.tint = tint;
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    for (auto& [text, prominent] : actions) a.actions.push_back({Uuid::make(), text, prominent, [] {}});
    return a;
}

// The pending timer is cancelled on each call, so that one started earlier cannot fire in the
// middle of a dimming that comes in several calls.
void dimTo(NotchViewModel& vm, float level) {
    vm.brightness.isDemo = true;
    vm.brightness.timer.cancel();
    vm.brightness.level = level;
}

// A key press that shows the staged search bar `top` points down, with a tag.
std::vector<FilmStep> press(double at, double top, std::string tag) {
    // The keys go down over 0.1 s and are let go after 0.16 s, so the press is complete before the
    // release begins. press(0.7, 50, ...) gives steps at 0.7 and 0.86.
    return {{at, [](NotchViewModel&,
                    FilmStage& stage) { stage.animate(Animation::easeOut(0.1), [&] { stage.keysDown = true; }); }},
            {at + 0.16, [top, tag = std::move(tag)](NotchViewModel&, FilmStage& stage) {
                 // Keys, bar and tag change in the same step but in separate calls, as each has
                 // its own curve.
                 stage.animate(Animation::easeOut(0.15), [&] { stage.keysDown = false; });
                 stage.animate(Animation::spring(0.35, 0.82, 0), [&] { stage.searchTop = top; });
                 stage.animate(Look::titleSpring(), [&] { stage.tag = tag; });
             }}};
}

Scene scene(double length, std::vector<FilmStep> steps) {
    return {length, std::move(steps)};
}

void append(std::vector<FilmStep>& to, std::vector<FilmStep> more) {
    for (auto& s : more) to.push_back(std::move(s));
}

}  // namespace

// The pattern of the scenes that open the panel by pointer. The move to the notch takes 0.7 s and
// the panel opens at 0.6, just before the pointer lands. `prepare` runs ahead of the opening, so
// the right page is chosen when the panel appears.
std::vector<FilmStep> Scenes::hoverOpen(std::string caption, std::string note, FilmAction prepare) {
    return {begin(std::move(caption), std::move(note), 1.0,
                  [](NotchViewModel& vm, FilmStage& stage) {
                      force(vm, P::music);
                      putPointerIfNone(stage);
                      move(stage, Point{400, 13}, 0.7);
                  }),
            {0.6, [prepare = std::move(prepare)](NotchViewModel& vm, FilmStage& stage) {
                 prepare(vm, stage);
                 force(vm, P::open);
             }}};
}

// The pattern of a card that is shown, clicked and put away. The pointer sets out at 0.36 of the
// length and the rest follows at fixed distances: in a 5 s scene it leaves at 1.8, arrives at 2.6,
// clicks at 2.8 and the card goes at 3.05. The last move ends 2.05 s after `reach`, so a scene
// shorter than about 3.2 s would run over into the next.
std::vector<FilmStep> Scenes::alert(double length, std::string caption, std::string note,
                                    std::function<NotchAlert()> makeAlert, FilmAction afterClick) {
    const double reach = 0.36 * length;
    return {begin(std::move(caption), std::move(note), 1.0,
                  [](NotchViewModel& vm, FilmStage& stage) {
                      force(vm, P::music);
                      putPointerIfNone(stage);
                  }),
            {0.45,
             [makeAlert](NotchViewModel& vm, FilmStage&) {
                 // The card is filled before its presentation is forced, so that it has something
                 // to show from its first frame.
                 vm.alert = makeAlert();
                 force(vm, P::alert);
             }},
            {reach,
             [](NotchViewModel&, FilmStage& stage) {
                 move(stage, Point{487, 72}, 0.8);
             }},
            {reach + 1, [](NotchViewModel&, FilmStage& stage) { stage.clicks = stage.clicks.get() + 1; }},
            {reach + 1.25, [afterClick = std::move(afterClick)](NotchViewModel& vm, FilmStage& stage) {
                 // The card is removed first; `afterClick` then chooses what the notch shows
                 // instead.
                 vm.alert = std::nullopt;
                 afterClick(vm, stage);
                 move(stage, offNotch, 0.8);
             }}};
}

// The pointer comes near and leaves again while the notch stays closed. In a 4 s scene it appears
// at 1.2, is there by 2.1 and turns back at 2.5. The last move ends 2.2 s after `at`, which needs
// a length of about 3.2 s.
Scene Scenes::empty(double length, std::string caption, std::string note) {
    const double at = 0.3 * length;
    return scene(length, {begin(std::move(caption), std::move(note), 1.22,
                                [](NotchViewModel& vm, FilmStage& stage) {
                                    force(vm, P::closed);
                                    stage.cursor = std::nullopt;
                                }),
                          {at,
                           [](NotchViewModel&, FilmStage& stage) {
                               // Set directly, not through move: the pointer was hidden, and the
                               // move that follows needs a place to start from.
                               stage.cursor = Point{470, 150};
                               move(stage, Point{418, 30}, 0.9);
                           }},
                          {at + 1.3, [](NotchViewModel&, FilmStage& stage) {
                               move(stage, Point{520, 170}, 0.9);
                           }}});
}

// From closed to music at 0.45 s, after the pointer's 0.3 s way out is over.
Scene Scenes::wake(double length, std::string caption, std::string note) {
    return scene(length, {begin(std::move(caption), std::move(note), 1.22,
                                [](NotchViewModel& vm, FilmStage& stage) {
                                    force(vm, P::closed);
                                    move(stage, std::nullopt, 0.3);
                                }),
                          {0.45, [](NotchViewModel& vm, FilmStage&) { force(vm, P::music); }}});
}

Scene Scenes::nowPlaying(double length, std::string caption, std::string note) {
    return scene(length, hoverOpen(std::move(caption), std::move(note),
                                   [](NotchViewModel& vm, FilmStage&) { vm.page = NotchViewModel::Page::media; }));
}

// Sets no cities of its own, so the page shows those the model's clock holds at that moment.
Scene Scenes::world(double length, std::string caption, std::string note) {
    return scene(length, hoverOpen(std::move(caption), std::move(note), [](NotchViewModel& vm, FilmStage&) {
                     vm.clock.tab = ClockState::Tab::world;
                     vm.page = NotchViewModel::Page::clock;
                 }));
}

// The panel opens on the running timer, then the pointer leaves and the timer goes on in the small
// notch. In a 5 s scene the pointer goes at 2.4 and the panel closes at 2.75. The length must be
// over 1.25 s, or the pointer would leave before the panel opens at 0.6.
Scene Scenes::timer(double length, std::string caption, std::string note) {
    auto steps = hoverOpen(std::move(caption), std::move(note), [](NotchViewModel& vm, FilmStage&) {
        // 299.4 s is just under five minutes. The tab is chosen after showDemo, so it holds
        // whatever that call sets.
        vm.clock.showDemo(299.4, std::nullopt, {},
                          {{"London", "Europe/London"}, {"New York", "America/New_York"}, {"Tokyo", "Asia/Tokyo"}});
        vm.clock.tab = ClockState::Tab::timer;
        vm.page = NotchViewModel::Page::clock;
    });
    const double away = 0.48 * length;
    steps.push_back({away, [](NotchViewModel&, FilmStage& stage) { move(stage, offNotch, 0.6); }});
    // Comes 0.35 s into the pointer's 0.6 s move, so the panel shrinks while the pointer is still
    // on its way out.
    steps.push_back({away + 0.35, [](NotchViewModel& vm, FilmStage& stage) {
                         force(vm, P::timer);
                         stage.animate(Look::camera(), [&] { camera(stage, 1.22); });
                     }});
    return scene(length, std::move(steps));
}

Scene Scenes::mirror(double length, std::string caption, std::string note) {
    return scene(length, {begin(std::move(caption), std::move(note), 1.0,
                                [](NotchViewModel& vm, FilmStage& stage) {
                                    force(vm, P::music);
                                    move(stage, std::nullopt, 0.3);
                                }),
                          {0.55, [](NotchViewModel& vm, FilmStage&) {
                               // The demo picture and the page are in place before the panel
                               // opens, so the mirror has its image from the first open frame.
                               vm.camera.demoImage = demoMirrorImage();
                               vm.page = NotchViewModel::Page::mirror;
                               force(vm, P::open);
                           }}});
}

Scene Scenes::lockScreen(double length, std::string caption, std::string note) {
    return scene(length, {begin(std::move(caption), std::move(note), 1.0,
                                [](NotchViewModel& vm, FilmStage& stage) {
                                    force(vm, P::music);
                                    move(stage, std::nullopt, 0.3);
                                }),
                          {0.5, [](NotchViewModel&, FilmStage& stage) {
                               // The lock is still on when the scene's own steps end; a closing
                               // card switches it off.
                               stage.animate(Animation::easeInOut(0.55), [&] { stage.lock = true; });
                           }}});
}

// The card is made when its step runs, not when the scene is built, and after the click the notch
// goes back to music.
Scene Scenes::meeting(double length, std::string caption, std::string note) {
    return scene(length, alert(
                             length, std::move(caption), std::move(note),
                             [] {
                                 return filmAlert("video.fill", colors::blue, "Design review", "In 5 min \u00b7 14:30",
                                                  {{"Join", true}, {"Dismiss", false}});
                             },
                             [](NotchViewModel& vm, FilmStage&) { force(vm, P::music); }));
}

// The alert pattern with a tail: the click on the card is followed by the brightness display and a
// dimming in small steps.
Scene Scenes::battery(double length, std::string caption, std::string note) {
    auto steps = alert(
        length, std::move(caption), std::move(note),
        [] {
            return filmAlert("sun.max.fill", colors::yellow, "Screen at 90%", "Dimming saves battery",
                             {{"Dim", true}, {"Dismiss", false}});
        },
        [](NotchViewModel& vm, FilmStage& stage) {
            // The level starts at the 90% the card names, and the steps below count down from it.
            dimTo(vm, 0.9f);
            force(vm, P::brightness);
            stage.animate(Look::camera(), [&] { camera(stage, 1.22); });
        });
    // Eight steps of 0.05, 0.07 s apart, take the level from 0.85 to 0.5. The first comes 1.67 s
    // after the pointer sets out, later than the 1.25 at which afterClick sets 0.9; an earlier one
    // would be overwritten. The last is at 2.16 s, so the length should be at least about 3.4 s.
    for (int k = 1; k <= 8; ++k) {
        const float level = 0.9f - 0.05f * float(k);
        steps.push_back(
            {0.36 * length + 1.6 + 0.07 * k, [level](NotchViewModel& vm, FilmStage&) { dimTo(vm, level); }});
    }
    return scene(length, std::move(steps));
}

Scene Scenes::volume(double length, std::string caption, std::string note) {
    std::vector<FilmStep> steps{
        begin(std::move(caption), std::move(note), 1.22, [](NotchViewModel& vm, FilmStage& stage) {
            move(stage, std::nullopt, 0.2);
            // The starting level is set before the display is forced, so it does not open on an
            // older value.
            vm.volume.level = 0.35f;
            vm.volume.isMuted = false;
            force(vm, P::volume);
        })};
    // Six steps of a sixteenth raise the level from 0.35 to 0.725, between 0.43 and 1.08 s.
    for (int k = 1; k <= 6; ++k)
        steps.push_back({0.3 + 0.13 * k, [k](NotchViewModel& vm, FilmStage&) {
                             vm.volume.level = float(0.35 + 0.0625 * k);
                             vm.volume.isMuted = false;
                         }});
    return scene(length, std::move(steps));
}

Scene Scenes::airPods(double length, std::string caption, std::string note) {
    return scene(length, {begin(std::move(caption), std::move(note), 1.22, [](NotchViewModel& vm, FilmStage& stage) {
                     move(stage, std::nullopt, 0.2);
                     // The headphones are set before the count goes up, so whatever follows the
                     // count finds them there. The count grows from its present value, so a second
                     // scene of this kind counts as a new connection.
                     vm.airPods.current = AirPodsMonitor::Headphones{"AirPods Max", "airpodsmax", 82,
                                                                     std::nullopt,  std::nullopt, std::nullopt};
                     vm.airPods.connectCount = vm.airPods.connectCount.get() + 1;
                     force(vm, P::airpods);
                 })});
}

// A card without buttons, so it does not use the alert pattern: no pointer comes, and the card is
// still set when the scene ends.
Scene Scenes::charged(double length, std::string caption, std::string note) {
    return scene(length, {begin(std::move(caption), std::move(note), 1.0, [](NotchViewModel& vm, FilmStage& stage) {
                     move(stage, std::nullopt, 0.2);
                     vm.alert = filmAlert("battery.100percent.bolt", colors::green, "Fully Charged",
                                          platformWords("You can unplug your Mac."), {});
                     force(vm, P::alert);
                 })});
}

// With `comparison` the bar is shown twice, first at 215 points and then at 50. In a 6 s scene the
// presses are at 0.7 and 3.24, and the first bar goes at 2.76. The bar comes 0.16 s after its
// press, so the length must be over about 1.9 s for the first one to appear before it is removed.
Scene Scenes::spotlight(double length, std::string caption, std::string note, bool comparison) {
    std::vector<FilmStep> steps{
        begin(std::move(caption), std::move(note), 1.0, [](NotchViewModel& vm, FilmStage& stage) {
            force(vm, P::music);
            move(stage, std::nullopt, 0.3);
            stage.animate(Look::titleSpring(), [&] {
                stage.keys = std::vector<std::string>{platformWords("\u2318"), "Space"};
            });
        })};
    if (!comparison) {
        // Only where it sits with the program: one press, the bar right under the notch.
        append(steps, press(0.7, 50, "With Pelko"));
        return scene(length, std::move(steps));
    }
    append(steps, press(0.7, 215, "Before"));
    // Only the bar goes here; the "Before" tag stays until the second release replaces it.
    steps.push_back({0.46 * length, [](NotchViewModel&, FilmStage& stage) {
                         stage.animate(Animation::easeIn(0.15), [&] { stage.searchTop = std::nullopt; });
                     }});
    append(steps, press(0.54 * length, 50, "With Pelko"));
    return scene(length, std::move(steps));
}

// Does not go through `begin`, so it clears by itself what a scene before may have left: texts,
// keys, bar and lock. They change in the same 0.45 s animation that brings the card, while the
// pointer, set outside it, goes at once.
Scene Scenes::card(double length, FilmStage::Card card) {
    std::vector<FilmStep> steps{{0, [card](NotchViewModel& vm, FilmStage& stage) {
                                     force(vm, P::closed);
                                     stage.cursor = std::nullopt;
                                     stage.animate(Animation::easeInOut(0.45), [&] {
                                         stage.card = card;
                                         stage.cardLines = 0;
                                         stage.caption = std::string();
                                         stage.note = std::string();
                                         stage.tag = std::string();
                                         stage.keys = std::vector<std::string>{};
                                         stage.searchTop = std::nullopt;
                                         stage.lock = false;
                                     });
                                 }}};
    // Only the price card has lines to add, the first at 0.35 s and the second at 1.35; other
    // cards stay at none.
    if (card == FilmStage::Card::price) {
        for (auto [at, lines] : {std::pair{0.35, 1}, std::pair{1.35, 2}})
            steps.push_back({at, [lines](NotchViewModel&, FilmStage& stage) {
                                 stage.animate(Look::titleSpring(), [&] { stage.cardLines = lines; });
                             }});
    }
    return scene(length, std::move(steps));
}

}  // namespace pelko
