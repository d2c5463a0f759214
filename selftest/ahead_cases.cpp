/*
 * Holds the cases for the camera mirror, screens without a housing, the choice of display and
 * travel, and runs them in a fixed order among cases declared elsewhere. The mirror case replaces
 * the shared capture sessions for its own length and moves a virtual clock by hand. The desktop
 * and display cases feed made-up screens to the layout and the picker, and each also looks at one
 * of the user's settings. The travel case drives a clock model with in-memory defaults on the
 * caller's loop.
 */
#include "selftest/ahead_cases.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock_state.h"
#include "core/camera_layout.h"
#include "core/display_choice.h"
#include "core/settings.h"
#include "monitors/camera_mirror.h"
#include "platform/camera_capture.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"
#include "selftest/camera_cases.h"
#include "selftest/lock_cases.h"
#include "selftest/moment_cases.h"
#include "selftest/where_cases.h"

namespace pelko {

namespace {

// The mirror's start, retry and stop on a camera that opens and never gives a frame (one another
// program holds), in virtual time. Not FFmpeg's test source with every frame dropped: a read
// that finds nothing never leaves FFmpeg, so a reader that got there first is never stopped.
void testMirror(const Check& check) {
    using Status = CameraMirror::Status;
    platform::ManualRunLoop loop;
    platform::SilentCaptureSessions stuck;
    // The mirrors live in inner blocks so that they are gone before the shared sessions are reset
    // and this local object ends.
    platform::CaptureSessions::setShared(&stuck);
    {
        CameraMirror mirror(loop);
        mirror.setRunning(true);
        // The first session is remembered because the status reads "starting" before and after the
        // retry; only a different session shows that a second attempt began.
        auto first = mirror.session.get();
        // With a timeout of 4 this stops at 4.05 seconds, just after the first attempt has failed.
        // The next 4 seconds reach 8.05, past the second attempt's limit as well.
        loop.advance(CameraMirror::startTimeout + 0.05);
        bool retried = mirror.status.get() == Status::starting && mirror.session.get() != first;
        loop.advance(CameraMirror::startTimeout);
        check("mirror: a failed start is tried again once", retried && mirror.status.get() == Status::unavailable);
    }
    {
        CameraMirror mirror(loop);
        mirror.setRunning(true);
        mirror.setRunning(false);
        // This is 4.9 seconds after the stop, just inside the delay of 5; the next 0.2 goes past
        // it. The 4-second start timeout also falls in this stretch, yet the status must still be
        // "starting".
        loop.advance(CameraMirror::stopDelay - 0.1);
        bool kept = mirror.isActive() && mirror.status.get() == Status::starting;
        loop.advance(0.2);
        check("mirror: stays ready briefly, starts or gives up quickly",
              CameraMirror::stopDelay == 5 && CameraMirror::startTimeout == 4 && kept && !mirror.isActive() &&
                  mirror.status.get() == Status::off);
    }
    platform::CaptureSessions::setShared(nullptr);
    CameraMirror fresh(loop);
    check("mirror: off until asked for", fresh.status.get() == Status::off);
}

// Screens without a camera housing, as CameraLayout::measure gives them.
void testDesktop(const Check& check) {
    // The last argument is the menu bar's height. A height of 25 gives an inset of 30, while an
    // unknown height of 0 counts as 24 and gives 29.
    auto barred = measuredLayout(1920, std::nullopt, 0, 25), unknown = measuredLayout(1920, std::nullopt, 0, 0);
    check("desktop: no notch, so it drops down under the menu bar",
          barred.area == CameraArea::none && barred.topInset == 25 + 5 && unknown.area == CameraArea::none &&
              unknown.topInset == 24 + 5);
    bool scaled = true;
    for (double width : {1024.0, 1440.0, 1600.0, 1800.0, 2000.0, 2080.0, 2560.0, 3840.0, 6016.0}) {
        // The scale is the width over 1600, held between 1 and 1.3: 1440 gives 1, 1800 gives
        // 1.125, 2080 just reaches 1.3 and 3840 stays there.
        double expected = std::min(std::max(width / 1600, 1.0), 1.3);
        scaled = scaled && std::abs(measuredLayout(width, std::nullopt, 0, 25).scale - expected) < 1e-9;
    }
    check("desktop: bigger on a big display, but not without limit", scaled);
    auto notch = measuredLayout(1512, 185, 32, 33);
    check("desktop: a MacBook notch is unchanged",
          notch.area == CameraArea::notch && notch.scale == 1 && notch.size == Size{185, 33});
    // The default can be seen only while nothing is stored, so a stored choice of either kind
    // passes too.
    check("desktop: the handle shows where to point",
          Settings::shared().restingHandle.get() || platform::Defaults::standard().hasStoredValue("restingHandle"));
}

void testDisplays(const Check& check) {
    platform::ScreenInfo main, builtIn, second;
    main.number = 1;
    main.frame = Rect{0, 0, 2560, 1440};
    builtIn.number = 2;
    // The built-in screen lies to the right of the main one, from x = 2560 to 4030; the second
    // lies to the left, at negative x.
    builtIn.frame = Rect{2560, 0, 1470, 956};
    builtIn.builtIn = true;
    second.number = 3;
    second.frame = Rect{-1920, 0, 1920, 1080};
    const std::vector<platform::ScreenInfo> laptop{main, builtIn}, desktop{main, second};
    auto picked = [](DisplayChoice choice, const std::vector<platform::ScreenInfo>& screens, Point pointer) {
        auto s = DisplayChoice::pick(choice, screens, pointer);
        // Zero means that nothing was picked and matches none of the screens, whose numbers start
        // at 1.
        return s ? s->number : 0;
    };
    check("displays: the MacBook's own screen by default", picked(DisplayChoice::builtIn, laptop, {100, 100}) == 2);
    check("displays: or the main display", picked(DisplayChoice::main, laptop, {3000, 100}) == 1);
    check("displays: or follow the pointer", picked(DisplayChoice::pointer, laptop, {100, 100}) == 1 &&
                                                 picked(DisplayChoice::pointer, laptop, {3000, 100}) == 2);
    // With no built-in screen the choice falls back to the main one, even though the pointer at x
    // = -500 is on the second.
    check("displays: a desktop Mac uses its main display", picked(DisplayChoice::builtIn, desktop, {-500, 100}) == 1);
    check("displays: the default is unchanged for everyone",
          Settings::shared().displayChoice.get() == DisplayChoice::builtIn ||
              platform::Defaults::standard().stringForKey("displayChoice").has_value());
}

void testTravel(const Check& check, platform::RunLoop& loop) {
    using Zone = platform::TimeZone;
    // An unknown zone becomes UTC, so missing zone data shows up as failed checks and doesn't stop
    // the run.
    auto zone = [](const char* id) { return Zone::named(id).value_or(Zone::utc()); };
    const Zone london = zone("Europe/London"), dublin = zone("Europe/Dublin"), tokyo = zone("Asia/Tokyo"),
               paris = zone("Europe/Paris");
    // Being static, the suite outlives the clock that is given a reference to it, and a second
    // call would find the same suite again.
    static auto suite = platform::Defaults::inMemory("pelko.test.travel");
    ClockState clock(loop, *suite, ClockState::StartsLive::no);
    clock.travelHome = [] { return true; };
    clock.makeHere(london);
    // Dublin has another name but the same time as London, so home must stay unset; being away
    // depends on the time, not the zone's name.
    clock.travelled(false, dublin);
    check("travel: same time isn't away", !clock.home.get());
    clock.travelled(false, tokyo);
    check("travel: a different time is", clock.home.get() == london);
    check("travel: city names read well",
          ClockState::cityName("America/New_York") == "New York" && ClockState::cityName("Asia/Tokyo") == "Tokyo");
    check("travel: home shows in the clock while away",
          clock.home.get() && clock.home.get()->identifier() == "Europe/London");
    using City = ClockState::WorldCity;
    auto names = [](const std::vector<City>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.name);
        return out;
    };
    // London is in the list and is also home, so its own row must go; Tokyo isn't in the list and
    // has to be added.
    const auto rows = ClockState::travelCities(
        london, tokyo,
        {City{"London@" + london.identifier(), "London", london}, City{"Paris@" + paris.identifier(), "Paris", paris}});
    check("travel: home first, then where you are, without repeats",
          names(rows) == std::vector<std::string>{"Home", "Tokyo", "Paris"});
    // The date is fixed because the gap changes with the season: in July London is at UTC+1 and
    // Tokyo at UTC+9, hence 8 hours, but in winter it would be 9.
    const Date july = 1'782'885'600;  // 1 July 2026, 15:00 in Tokyo
    // The size is tested first, so a short list fails the check instead of being read past its
    // end.
    check("travel: home says which city and how far",
          rows.size() == 3 && ClockState::travelLine(rows[0], july, tokyo) == "London, \u22128 hrs");
    check("travel: here says so", rows.size() == 3 && ClockState::travelLine(rows[1], july, tokyo) == "You're here");
    // This row has the same zone as the current place and still has to stay, as no home is set.
    const auto home =
        ClockState::travelCities(std::nullopt, london, {City{"Paris@" + london.identifier(), "Paris", london}});
    check("travel: at home, nothing changes", names(home) == std::vector<std::string>{"Paris"});
}

}  // namespace

void testAhead(const Check& check, platform::RunLoop& loop) {
    testMornings(check);
    testLock(check);
    testMirror(check);
    testDesktop(check);
    testDisplays(check);
    testForesight(check);
    testTravel(check, loop);
    testDone(check);
}

}  // namespace pelko
