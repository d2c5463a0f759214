/*
 * Checks the battery tips, the drain rate and the battery detail against fixed inputs, so the
 * results don't hang on the battery of the Mac running them. Tips and drain need only a check
 * function, while the detail cases take the whole reporter because they also print a live reading.
 * The daily history is written to an in-memory suite.
 */
#include "selftest/battery_cases.h"

#include <cmath>
#include <sstream>

#include "monitors/battery_detail.h"
#include "monitors/battery_history.h"
#include "monitors/battery_samples.h"
#include "monitors/battery_tip.h"
#include "monitors/drain_tracker.h"
#include "monitors/smc.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace pelko {

using platform::PropertyDictionary;

void testBatteryTips(const Check& check) {
    using battery_tip::Conditions;
    // Brightness stays at 0.6 and the hour at 22, so the cases using this differ only in the
    // values passed.
    auto tip = [](int percent, double steady, double drain, const std::set<BatteryTip>& shown = {}) {
        return battery_tip::next(Conditions{percent, 0.6f, steady, drain, 22}, shown);
    };
    check("no tip by day at 60%", !battery_tip::next(Conditions{80, 0.6f, 300, 10, 14}, {}));
    check("brightness tip in the evening", tip(80, 300, 10) == BatteryTip::brightness);
    check("no brightness tip right after a change", !tip(80, 30, 10));
    check("fast drain tip", tip(80, 30, 18) == BatteryTip::fastDrain);
    // A drain of 18 would earn the fast-drain tip again, but that one is already in the shown set,
    // so the next that fits at 30% comes up.
    check("each tip once", tip(30, 30, 18, {BatteryTip::fastDrain}) == BatteryTip::runningLow);
    check("no tips at low battery", !tip(18, 30, 18));
}

void testBatteryDrain(const Check& check, platform::RunLoop& loop) {
    DrainTracker drain;
    const Date t = loop.now();
    drain.record(100, t);
    drain.record(95, t + 1200);
    check("drain needs half an hour", !drain.perHour(t + 1200));
    drain.record(90, t + 2400);
    // Ten points lost in 2400 seconds is 10 / (2400 / 3600) = 15 an hour; the first two records
    // spanned only 20 minutes.
    auto rate = drain.perHour(t + 2400);
    check("drain rate", rate && std::fabs(*rate - 15) < 0.01);
}

void testBatteryDetails(SelfTestReporter& reporter) {
    const BatteryDetail fresh(battery_samples::newMachine());
    auto health = fresh.health();
    // Health is cut to a whole percent, so anything from 0.97 to just under 0.98 passes. Readings
    // this sample lacks must stay empty, not become zero.
    reporter.check("a new Mac's battery is understood",
                   fresh.now == 4000 && fresh.full == 4499 && health && int(*health * 100) == 97 &&
                       fresh.cycles == 35 && fresh.flow && std::lround(*fresh.flow) == -20 && fresh.load == 16.825 &&
                       !fresh.minutesLeft && !fresh.celsius && !fresh.charger);

    const BatteryDetail older(battery_samples::olderMachine());
    auto zone = platform::TimeZone::current();
    reporter.check("and an older one's", older.full == 5100 && older.celsius == 30.45 && older.flow == 24.0 &&
                                             older.chargerWatts == 61 && older.minutesLeft == 95 && older.made &&
                                             zone.civil(*older.made).year == 2020);

    reporter.check("a Mac that says nothing shows nothing", BatteryDetail(PropertyDictionary{}) == BatteryDetail());

    if (auto now = SMC::batteryTemperature()) {
        std::ostringstream line;
        line << "battery temperature now: " << *now;
        reporter.reportLine(line.str());
    }
    // Two bytes are read as 24 + 128/256, four as a little-endian float; both give 24.5, and one
    // byte gives nothing.
    reporter.check("battery temperatures are read both ways", SMC::celsius({0x18, 0x80}) == 24.5 &&
                                                                  SMC::celsius({0x00, 0x00, 0xC4, 0x41}) == 24.5 &&
                                                                  !SMC::celsius({0x01}));

    // A private suite, and a pinned zone: an hour past the base instant is the same day in UTC.
    auto suite = platform::Defaults::inMemory("pelko.selftest.battery");
    // The base is 22:13 UTC, so an hour later is still the same day and 30 hours later is two
    // dates on: three notes, two entries.
    const Date base = 1'700'000'000;
    const auto utc = platform::TimeZone::utc();
    for (Date at : {base, base + 3600, base + 30 * 3600}) BatteryHistory::note(fresh, at, *suite, utc);
    reporter.check("battery health is noted once a day", BatteryHistory::load(*suite).size() == 2);
}

}  // namespace pelko
