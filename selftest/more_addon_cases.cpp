/*
 * Feeds a device-battery model a run of levels, and the reminders' sorting and overdue rules a few
 * hand-made items, with times taken from the loop the caller passes in.
 */
#include "selftest/more_addon_cases.h"

#include <string>
#include <vector>

#include "more_addons/device_batteries.h"
#include "more_addons/reminders_list.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace pelko {

void testDeviceBatteries(const Check& check, platform::RunLoop& loop) {
    platform::MemoryAccessoryBatteries none;
    DeviceBatteries batteries(loop, &none);
    std::vector<std::string> low;
    batteries.onLow = [&low](const DeviceBatteries::Device& d) { low.push_back(d.name); };
    // 15, 14 and 9 are one low spell and give one warning; 80 ends it, so 12 gives the second.
    for (int level : {40, 15, 14, 9, 80, 12}) batteries.update({{"Mouse", level, "magicmouse.fill"}});
    check("a low battery warns once, and again after charging", low == std::vector<std::string>{"Mouse", "Mouse"});
}

void testReminders(const Check& check, platform::RunLoop& loop) {
    using Item = RemindersList::Item;
    Date now = loop.now();
    // Listed in the reverse of the expected order, so an unsorted result fails.
    std::vector<Item> items{{"c", "c", std::nullopt, true, colors::red},
                            {"b", "b", now + 60, true, colors::red},
                            {"a", "a", now - 60, true, colors::red}};
    std::vector<std::string> titles;
    for (const auto& i : RemindersList::sorted(items)) titles.push_back(i.title);
    check("reminders run soonest first, undated last", titles == std::vector<std::string>{"a", "b", "c"});

    auto zone = platform::TimeZone::current();
    auto today = zone.civil(now);
    // Its date, today's midnight, has already passed, but the fourth field is false, so it counts
    // as due all day.
    Item d{"d", "", zone.date(today.year, today.month, today.day, 0, 0), false, colors::red};
    Item a{"a", "a", now - 60, true, colors::red};
    Item c{"c", "c", std::nullopt, true, colors::red};
    check("one due today isn't overdue until tomorrow", !d.isOverdue(now) && a.isOverdue(now) && !c.isOverdue(now));
}

}  // namespace pelko
