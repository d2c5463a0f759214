/*
 * Checks three sets of rules with times and values chosen by hand, so that nothing has to be
 * waited for. testWhereWasI feeds a recorder visits, leaves and returns and looks at the stories
 * it hands to onReturn; testForesight asks the battery rule about a made-up agenda; testDone asks
 * the long-task rule about single operations. Only the first changes the shared settings, and it
 * puts them back at its end. Each function can run without the others.
 */
#include "selftest/where_cases.h"

#include <algorithm>

#include "app/notch_view_model.h"
#include "core/settings.h"
#include "moments/battery_foresight.h"
#include "moments/long_tasks.h"
#include "moments/where_was_i.h"
#include "notch/live_extra.h"
#include "platform/file_progress.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace pelko {

// Plays one day's visits through a recorder: a long absence that must give a story, then a short
// break and a repeated return that must not. The story is collected by the callback and checked
// afterwards.
void testWhereWasI(const Check& check) {
    using Spot = WhereWasI::Spot;
    auto& settings = Settings::shared();
    const int savedMinutes = settings.whereMinutes.get();
    const auto savedAddOns = settings.addOns.get();
    // Five minutes is the limit the breaks below are measured against: 2880 s away is over it, 180
    // s is under it. The user's own value would make the result vary.
    settings.whereMinutes = 5;
    settings.addOns = std::set<AddOn>{};
    {
        // Declared before the recorder, whose callback writes to it, so it outlives the recorder.
        std::vector<WhereWasI::Story> log;
        WhereWasI place;
        place.onReturn = [&log](const WhereWasI::Story& s) { log.push_back(s); };
        // A day back, so that even the last time used, t0 + 12000, is already past.
        const Date t0 = platform::RunLoop::main().now() - 86400;
        auto happening = [](std::string title) {
            WhereWasI::Happening h;
            h.tint = colors::blue;
            h.title = std::move(title);
            return h;
        };
        place.visit(Spot{"com.apple.mail", "Mail", std::nullopt, std::nullopt}, t0);
        place.visit(Spot{"com.apple.Safari", "Safari", std::nullopt, std::nullopt}, t0 + 600);
        // A password manager between two ordinary apps: it must leave no trace in the story's list
        // of other apps.
        place.visit(Spot{"com.1password.1password", "1Password", std::nullopt, std::nullopt}, t0 + 660);
        place.visit(Spot{"com.apple.TextEdit", "TextEdit", "Plans.rtf", std::nullopt}, t0 + 720);
        // Noted before leaving, so it must not be listed among the things that happened while
        // away.
        place.note(happening("before"));
        place.leave(t0 + 1200);
        // A second leave without a return must not move the start: 4080 - 1200 = 2880 s is the
        // expected 48 min, while counting from 1500 would give 43.
        place.leave(t0 + 1500);
        // The login window comes up while the user is away and must not replace TextEdit as the
        // place to return to.
        place.visit(Spot{"com.apple.loginwindow", "loginwindow", std::nullopt, std::nullopt}, t0 + 1560);
        place.note(happening("during"));
        place.comeBack(t0 + 4080);

        std::vector<std::string> others, happened;
        // Read only when there is exactly one story; otherwise the lists stay empty and the check
        // fails without indexing into an empty log.
        if (log.size() == 1) {
            for (const auto& s : log[0].others) others.push_back(s.name);
            for (const auto& h : log[0].happened) happened.push_back(h.title);
        }
        // The other apps come newest first, Safari before Mail, and the app that was left is not
        // among them.
        check("coming back shows where you were and what finished",
              log.size() == 1 && log[0].spot && log[0].spot->title == "Plans.rtf" &&
                  WhereWasI::duration(log[0].back - log[0].left) == "48 min" &&
                  others == std::vector<std::string>{"Safari", "Mail"} &&
                  happened == std::vector<std::string>{"during"});

        // Away for 180 s, under the limit of five minutes.
        place.leave(t0 + 4200);
        place.comeBack(t0 + 4380);
        // No leave came before this return. Were the leave at t0 + 4200 still remembered, 7800 s
        // would count as a long absence and add a second story.
        place.comeBack(t0 + 12000);
        check("a short break is left alone, and so is waking twice", log.size() == 1);

        check("password managers are never remembered",
              !log.empty() &&
                  std::none_of(log[0].others.begin(), log[0].others.end(),
                               [](const Spot& s) { return s.name == "1Password"; }) &&
                  WhereWasI::isIgnored("com.bitwarden.desktop") && !WhereWasI::isIgnored("com.apple.Safari"));
    }
    // An edited mark and a trailing app name are cut off; a title that is blank or merely repeats
    // the app's name gives no title at all.
    check("titles are tidied", WhereWasI::tidy("Plans.rtf \u2014 Edited", "TextEdit") == "Plans.rtf" &&
                                   WhereWasI::tidy("News - Google Chrome", "Google Chrome") == "News" &&
                                   !WhereWasI::tidy("Mail", "Mail") && !WhereWasI::tidy("  ", "Mail"));
    // Units are cut off, not rounded up: 3500 s is 58.3 minutes and reads 58 min, and 200,000 s is
    // 2.3 days and reads 2 days.
    check("time away reads naturally",
          WhereWasI::duration(61) == "1 min" && WhereWasI::duration(3500) == "58 min" &&
              WhereWasI::duration(3700) == "1 hour" && WhereWasI::duration(7300) == "2 hours" &&
              WhereWasI::duration(90000) == "1 day" && WhereWasI::duration(200000) == "2 days");
    // These settings are shared by the whole program, so the values read at the start go back.
    settings.whereMinutes = savedMinutes;
    settings.addOns = savedAddOns;
}

void testForesight(const Check& check) {
    using Item = CalendarReminders::AgendaItem;
    // The start of tomorrow, by the calendar, so that the day has no clock change at its start.
    const Date day = platform::calendar::nextTime(platform::RunLoop::main().now(), 0, 0, platform::TimeZone::current());
    // Start and end are seconds after midnight: 54000 is 15:00, and 57600 is 16:00.
    auto item = [day](std::string title, double start, double end, bool allDay) {
        Item i;
        i.id = title;
        i.title = std::move(title);
        i.start = day + start;
        i.end = day + end;
        i.isAllDay = allDay;
        i.color = colors::blue;
        return i;
    };
    const Item review = item("Design review", 54000, 57600, false);
    const Item lunch = item("Lunch", 43200, 46800, false);
    const Item holiday = item("Holiday", 0, 86400, true);
    const Date two = day + 50400;  // 14:00
    // Charge and drain pairs: 40 % at 20 % an hour lasts 6660 s, 20 % 3060 s, 80 % at 10 % 27 720 s,
    // 30 % at 20 % 4860 s.
    auto first = BatteryForesight::warning(40, 20.0, false, {holiday, review}, two);
    check("foresight: warns when it runs out during a call",
          first && first->title == "Design review" && !first->beforeStart && first->runsOut == two + 6660);
    // 3060 s from 14:00 is 14:51, nine minutes before the review starts.
    auto before = BatteryForesight::warning(20, 20.0, false, {review}, two);
    check("foresight: or before it starts", before && before->beforeStart);
    // 27,720 s from 14:00 is 21:42, well after the review has ended.
    check("foresight: quiet when there's enough", !BatteryForesight::warning(80, 10.0, false, {review}, two));
    check("foresight: quiet when plugged in", !BatteryForesight::warning(40, 20.0, true, {review}, two));
    check("foresight: quiet without a known rate", !BatteryForesight::warning(40, std::nullopt, false, {review}, two));
    // Asked at 10:00, the charge would be gone by 11:51, yet the review is five hours off and the
    // holiday fills the whole day, so neither gives a warning.
    check("foresight: ignores all-day events and ones far off",
          !BatteryForesight::warning(40, 20.0, false, {holiday, review}, day + 36000));
    // From 11:30 the charge lasts 4860 s, to 12:51. It fails both lunch and the review, and the
    // earlier one is named.
    auto lunchWarning = BatteryForesight::warning(30, 20.0, false, {lunch, review}, day + 41400);
    check("foresight: picks the first one it won't last through", lunchWarning && lunchWarning->title == "Lunch");
    // (53 - 3) / 10 is five hours, so 09:00 becomes 14:00.
    check("foresight: works out the time", BatteryForesight::runsOut(53, 10.0, day + 32400) == day + 50400);
    // Stays false when the first warning didn't come, so the last check fails instead of reading
    // an empty optional.
    bool named = false;
    if (first) {
        NotchViewModel vm;
        auto alert = vm.foresightAlert(*first);
        named = alert.title == "Plug in before Design review" && alert.subtitle.find("empty by") != std::string::npos;
    }
    check("foresight: the alert names the event and the time", named);
}

void testDone(const Check& check) {
    using Kind = LongTasks::Kind;
    const auto downloads = platform::paths::downloads();
    const auto movies = platform::paths::home() / "Movies" / "holiday.mov";
    // Differs from the next case only in its length: 25 is reported and 19 is not, so the limit
    // lies between them.
    check("done: says so after a long copy", LongTasks::isReported(Kind::copy, movies, 25, true, 1, false, downloads));
    check("done: not for quick ones", !LongTasks::isReported(Kind::copy, movies, 19, true, 1, false, downloads));
    check("done: not when cancelled", !LongTasks::isReported(Kind::copy, movies, 60, false, 0.4, true, downloads));
    // Long enough and complete, so the only thing left to keep it quiet is that it is a download
    // into the Downloads folder.
    check("done: downloads are left to the Downloads add-on",
          !LongTasks::isReported(Kind::download, downloads / "film.mkv", 60, true, 1, false, downloads));
    // An operation that isn't stated falls under "other" and is not taken for a copy.
    check("done: kinds read well", LongTasks::kind(platform::fileOperation::copying) == Kind::copy &&
                                       LongTasks::kind(platform::fileOperation::receiving) == Kind::airDrop &&
                                       LongTasks::kind(std::nullopt) == Kind::other);
    const auto& extras = LiveExtra::allCases();
    check("done: it's a live activity you can turn off",
          std::find(extras.begin(), extras.end(), LiveExtra::done) != extras.end());
}

}  // namespace pelko
