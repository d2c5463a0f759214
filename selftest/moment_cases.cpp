/*
 * Plays scenes into a moments engine, one instant after another, and checks which moment is
 * current and what was announced. The long day in testMoments is one engine and one log carried
 * from block to block: blocks rely on the state left by earlier ones and on the exact number of
 * log entries so far, so they can't be moved or dropped singly. testMornings does the same for one
 * morning, then takes new engines for cases that must start with no history. Passes sharing one
 * declaration run from left to right, in time order.
 */
#include "selftest/moment_cases.h"

#include <string>
#include <vector>

#include "addons/add_ons.h"
#include "app/notch_root_view.h"
#include "moments/mic_check.h"
#include "moments/moments.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace pelko {

namespace {

using Item = CalendarReminders::AgendaItem;
using Kind = MomentKind;

Item agendaItem(std::string id, Date start, Date end, std::optional<std::string> join = std::nullopt,
                std::optional<std::string> location = std::nullopt) {
    Item i;
    // Copied here, because the next line moves the text away into the title.
    i.id = id;
    i.title = std::move(id);
    i.start = start;
    i.end = end;
    i.color = colors::blue;
    i.joinURL = std::move(join);
    i.location = std::move(location);
    return i;
}

// The part of the key before its first bar, or the whole key when it has none; "nothing" stands
// for no moment.
std::string kindOf(const Moments& engine) {
    auto& c = engine.current.get();
    if (!c) return "nothing";
    auto key = c->key();
    return key.substr(0, key.find('|'));
}

using Log = std::vector<std::string>;

}  // namespace

void testMoments(const Check& check) {
    const auto zone = platform::TimeZone::current();
    const Date now = platform::RunLoop::main().now();
    // 09:00 of the day after today; every instant is that wall-clock time plus some minutes.
    const auto nine = zone.civil(platform::calendar::nextTime(now + 86'400, 9, 0, zone));
    // The minutes go in as seconds past 09:00 and may run beyond the hour or the day: 809 is
    // 22:29, and 930 is 00:30 of the next day.
    auto at = [&](double minutes) { return zone.date(nine.year, nine.month, nine.day, 9, 0, minutes * 60); };

    const std::vector<Item> agenda = {
        agendaItem("call", at(60), at(90), "https://us02web.zoom.us/j/1"),
        agendaItem("later", at(92), at(120)),
        agendaItem("dentist", at(240), at(270), std::nullopt, "Smile Dental, 14 Main St"),
    };
    Moments engine;
    Log log;
    engine.onAnnounce = [&log](const Moments::Announcement& a) { log.push_back(a.describe()); };
    // Each scene is built from nothing, so whatever lasts between passes is remembered by the
    // engine. Times are minutes after 09:00, the call's start included.
    auto pass = [&](double m, std::optional<std::pair<std::string, double>> call = std::nullopt, bool inUse = true) {
        Moments::Scene s;
        s.now = at(m);
        s.kinds = {Kind::ready, Kind::timeLeft, Kind::followUp, Kind::leave, Kind::windDown};
        for (const auto& i : agenda)
            if (i.end > s.now) s.agenda.push_back(i);
        if (call) s.call = Moments::Scene::Call{call->first, at(call->second)};
        s.leaveMinutes = 30;
        s.windDownAt = 1350;
        s.isInUse = inUse;
        engine.update(s);
        return kindOf(engine);
    };
    const auto zoom = [](double since) { return std::optional(std::pair<std::string, double>("us.zoom.xos", since)); };

    {
        // The call starts at minute 60, so the five-minute mark is 55, between the second and
        // third pass.
        auto a = pass(50), b = pass(54.9), c = pass(55.1);
        check("moments: quiet until five minutes before a call",
              a == "nothing" && b == "nothing" && c == "ready" && log == Log{"ready call"});
    }
    {
        auto r = pass(60, zoom(60));
        auto* onCall = engine.current.get() ? engine.current.get()->as<Moments::Moment::OnCall>() : nullptr;
        check("joining moves on to the call, matched with the calendar",
              r == "call" && onCall && onCall->call.event && onCall->call.event->id == "call");
    }
    {
        // The event ends at 90, so the nudge is due from 85: none at 80, one at 85.5, no second at
        // 87. It names "later", which starts at 92.
        auto a = pass(80, zoom(60));
        bool oneAfterFirst = log.size() == 1;
        auto b = pass(85.5, zoom(60)), c = pass(87, zoom(60));
        check(
            "a nudge comes once, five minutes before the end, and knows about the next thing",
            a == "call" && b == "call" && c == "call" && oneAfterFirst && log == Log{"ready call", "nudge call later"});
    }
    {
        // The call is missing for 12 seconds and returns with a new start, yet nothing is
        // announced again.
        auto a = pass(88), b = pass(88.2), c = pass(88.3, zoom(88.25));
        check("muting for a moment isn't hanging up", a == "call" && b == "call" && c == "call" && log.size() == 2);
    }
    {
        // Half a minute without the call is enough to end it, where 12 seconds weren't.
        auto a = pass(89), b = pass(89.5), c = pass(91);
        check("hanging up asks for follow-ups, once",
              a == "call" && b == "after" && c == "after" && log.size() == 3 && log.back() == "follow call");
    }
    check("and then lets it go", pass(95) == "nothing");
    {
        // Last seen a minute after it began, this call ends without an "after", and the log stays
        // at three.
        auto a = pass(130, std::pair<std::string, double>("com.apple.FaceTime", 129)), b = pass(131), c = pass(131.5);
        check("a quick call isn't followed up", a == "call" && b == "call" && c == "nothing" && log.size() == 3);
    }
    {
        // By minute 151 only the dentist is left in the agenda, at 240, so no event backs the
        // browser up as a call.
        auto a = pass(150, std::pair<std::string, double>("com.apple.VoiceMemos", 149));
        auto b = pass(151, std::pair<std::string, double>("com.google.Chrome", 149));
        check("dictating isn't a call, nor is a browser with nothing in the calendar",
              a == "nothing" && b == "nothing");
    }
    {
        // Leaving is due 30 minutes before the dentist at 240, so from 210. With nobody there the
        // moment is current but not announced; the next pass, with someone there, announces it.
        auto a = pass(211, std::nullopt, false);
        bool quiet = log.size() == 3;
        auto b = pass(212);
        check("time to go waits until someone's there",
              a == "leave" && quiet && b == "leave" && log.back() == "leave dentist");
    }
    // At 213 the dentist is still ahead, so only the dismissal can keep the moment away.
    engine.finish();
    check("and can be put away", pass(213) == "nothing");
    {
        const size_t before = log.size();
        // The passes are 22:29, 22:31, 00:30 and 05:00, around a wind-down set for 1350 minutes
        // after midnight, 22:30.
        auto a = pass(809), b = pass(811), c = pass(930), d = pass(1200);
        Log evening(log.begin() + long(before), log.end());
        check("the evening comes once",
              a == "nothing" && b == "night" && c == "night" && d == "nothing" && evening == Log{"night"});
    }
    // 01:30 after the day and 23:00 of it, by the clock.
    check("a late bedtime works too",
          Moments::night(zone.date(nine.year, nine.month, nine.day + 1, 1, 30), 60).has_value() &&
              !Moments::night(zone.date(nine.year, nine.month, nine.day, 23, 0), 60).has_value());
    {
        const Item& dentist = agenda[2];
        bool ok = !dentist.address().empty() && dentist.placeName() == "Smile Dental";
        // Two of these have commas like the real address, so a comma alone mustn't make a place.
        for (const char* where : {"Room 4, Floor 2", "https://example.com/rooms/a,b", "", "Kitchen"}) {
            // Stops at the first failure, which the next round would otherwise overwrite.
            if (!ok) break;
            ok = agendaItem("x", at(0), at(1), std::nullopt, std::string(where)).address().empty();
        }
        check("places are told from rooms and links", ok);
    }
    // Seconds go in: 30 still read as a minute, and 200 past the end, 3 minutes 20, as 3.
    check("time left is short", NotchRootView::timeLeft(1440) == "24m left" &&
                                    NotchRootView::timeLeft(30) == "1m left" &&
                                    NotchRootView::timeLeft(-200) == "3m over");
    check("the mic meter runs from silence to loud", MicCheck::levelFor(-160) == 0 && MicCheck::levelFor(0) == 1);
    check("the camera stays off until it's asked for", !AddOns::shared().moments.wantsMirror.get());
}

void testMornings(const Check& check) {
    const auto zone = platform::TimeZone::current();
    const Date now = platform::RunLoop::main().now();
    const auto today = zone.civil(now);
    // A wall-clock time of tomorrow (or later days), whatever the clocks do that night.
    auto at = [&](int days, int hour, int minute) {
        return zone.date(today.year, today.month, today.day + days, hour, minute);
    };
    auto scene = [](Date when, std::set<Kind> kinds, bool inUse = true) {
        Moments::Scene s;
        s.now = when;
        s.kinds = std::move(kinds);
        s.leaveMinutes = 30;
        s.windDownAt = 1350;
        s.isInUse = inUse;
        return s;
    };
    const std::set<Kind> both{Kind::morning, Kind::windDown};

    Moments engine;
    Log log;
    engine.onAnnounce = [&log](const Moments::Announcement& a) {
        if (std::holds_alternative<Moments::Announcement::Morning>(a.value)) log.push_back("morning");
    };
    engine.update(scene(at(1, 4, 30), both));
    check("morning: nothing before five", kindOf(engine) == "nothing" && log.empty());
    // Unlike time to go, the greeting isn't even current while nobody's there, so the first look
    // at 07:30 still gets it.
    engine.update(scene(at(1, 7, 0), both, false));
    check("morning: not while nobody's there", kindOf(engine) == "nothing" && log.empty());
    engine.update(scene(at(1, 7, 30), both));
    check("morning: the first look of the day says good morning", kindOf(engine) == "morning" && log == Log{"morning"});
    engine.update(scene(at(1, 8, 0), both));
    check("morning: said once, and still there a while later", kindOf(engine) == "morning" && log == Log{"morning"});
    // This is 66 minutes after the greeting at 07:30.
    engine.update(scene(at(1, 8, 36), both));
    check("morning: gone after an hour", kindOf(engine) == "nothing");

    auto fresh = [&](Date when, std::set<Kind> kinds) {
        Moments m;
        m.update(scene(when, std::move(kinds)));
        return !m.current.get().has_value();
    };
    check("morning: a late start isn't a morning", fresh(at(1, 11, 12), {Kind::morning}));
    check("morning: can be switched off", fresh(at(1, 7, 0), {Kind::windDown}));
    {
        Moments m;
        // The real time of the run, so a greeting may or may not show; it is put away only if it
        // did.
        m.update(scene(now, {Kind::morning}));
        if (m.current.get()) m.finish();
        m.update(scene(now + 60, {Kind::morning}));
        check("morning: Done puts it away for the day", !m.current.get().has_value());
    }
    {
        auto first = Moments::morning(at(1, 7, 0)), second = Moments::morning(at(2, 7, 0));
        check("morning: it's a different key each day", first != second && !Moments::morning(at(1, 13, 0)));
    }
    check("morning: listed first among the moments", MomentKind::allCases().front() == MomentKind::morning);
}

}  // namespace pelko
