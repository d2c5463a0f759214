/*
 * Drives the reminders model against an in-memory store and a manual loop, so grace periods pass
 * by `advance()` and not by waiting. The sorting tests call the static function alone; the others
 * put reminders in the store, refresh the list and then compare its published state with what the
 * store recorded. Where `answersLater` is set, the store holds its answers until `answerSaves()`,
 * which makes the time between a request and its result visible.
 */
#include "more_addons/reminders_list.h"

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"
#include "platform/time_zone.h"

using namespace pelko;
using namespace pelko::platform;
using Item = RemindersList::Item;

namespace {

std::vector<std::string> titles(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.title);
    return out;
}

class RemindersListTest : public ::testing::Test {
protected:
    // The list was constructed before this body runs and so read the store's earlier access; full
    // access reaches `status` with the first `refresh()`.
    RemindersListTest() {
        RunLoop::setMain(&loop);
        store.access = CalendarAccess::fullAccess;
    }
    ~RemindersListTest() override { RunLoop::setMain(nullptr); }

    Date now() const { return loop.now(); }
    // Adds to the store without a signal; a test then calls `refresh()` or sends `changed`.
    void put(const std::string& id, const std::string& title, std::optional<Date> due = std::nullopt,
             bool hasTime = true) {
        store.items.push_back(Reminder{id, title, due, hasTime, colors::blue});
    }

    pelko::testing::ScopedEnv zone{"TZ", "Europe/Berlin"};
    // 10:00 UTC is 12:00 in Berlin, where summer time began the day before, so the local day is 30
    // March as well.
    ManualRunLoop loop{TimeZone::utc().date(2026, 3, 30, 10, 0)};
    // Declared before the list, which keeps a pointer to it and already reads its access in its
    // constructor.
    MemoryReminderStore store;
    RemindersList list{loop, &store};
};

}  // namespace

// Three items share `t - 60` and fall back to their titles: the capital in `Apples` sorts before
// small letters, and the space in `a minute ago` before the `p` of `apples`.
TEST(RemindersSorted, SoonestFirstUndatedLastEqualDatesByTitleInCharacterOrder) {
    Date t = 1'800'000'000;
    std::vector<Item> items{{"1", "in a minute", t + 60, true, {}},
                            {"2", "undated", std::nullopt, false, {}},
                            {"3", "apples", t - 60, true, {}},
                            {"4", "Apples", t - 60, true, {}},
                            {"5", "a minute ago", t - 60, true, {}}};
    EXPECT_EQ(titles(RemindersList::sorted(items)),
              (std::vector<std::string>{"Apples", "a minute ago", "apples", "in a minute", "undated"}));
}

// The undated ones come first in the input, so a cut made before sorting would keep only 20 dated.
// Cut afterwards, all 30 dated stay, with 20 undated to fill the fifty.
TEST(RemindersSorted, SixtyBecomeTheFiftySoonestAndFiftyStayWhole) {
    std::vector<Item> items;
    for (int i = 0; i < 30; ++i) items.push_back({std::to_string(i), "undated", std::nullopt, false, {}});
    for (int i = 0; i < 30; ++i) items.push_back({"d" + std::to_string(i), "dated", 1'800'000'000.0 + i, true, {}});
    auto sorted = RemindersList::sorted(items);
    ASSERT_EQ(sorted.size(), 50u);
    EXPECT_EQ(std::count_if(sorted.begin(), sorted.end(), [](const Item& i) { return i.due.has_value(); }), 30);
    // Exactly fifty is the boundary: nothing may be dropped.
    items.resize(50);
    EXPECT_EQ(RemindersList::sorted(items).size(), 50u);
}

TEST_F(RemindersListTest, OverdueByTheMomentOrFromTheNextDay) {
    TimeZone berlin = *TimeZone::named("Europe/Berlin");
    // An all-day reminder is due at midnight, which has passed by `now`; it must still not count
    // as overdue during its own day.
    Date today = berlin.date(2026, 3, 30, 0, 0);
    Item allDay{"a", "all day", today, false, {}};
    EXPECT_FALSE(allDay.isOverdue(now()));
    EXPECT_FALSE(allDay.isOverdue(berlin.date(2026, 3, 30, 23, 59)));
    EXPECT_TRUE(allDay.isOverdue(berlin.date(2026, 3, 31, 0, 0)));
    EXPECT_TRUE((Item{"t", "timed", now() - 60, true, {}}.isOverdue(now())));
    EXPECT_FALSE((Item{"t", "timed", now() + 60, true, {}}.isOverdue(now())));
    EXPECT_FALSE((Item{"u", "undated", std::nullopt, false, {}}.isOverdue(now())));
}

TEST_F(RemindersListTest, RefreshReadsTheStoreOnlyWithFullAccessAndFollowsItsChanges) {
    put("1", "Buy milk");
    store.access = CalendarAccess::writeOnly;
    list.refresh();
    EXPECT_EQ(list.status.get(), CalendarAccess::writeOnly);
    EXPECT_TRUE(list.items->empty());
    // The access is checked before the store is read, so no fetch is counted.
    EXPECT_EQ(store.fetches, 0);
    store.access = CalendarAccess::fullAccess;
    list.refresh();
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Buy milk"});
    put("2", "Call Ann", now());
    // No call to `refresh()` follows: the subscription made by the first one with full access does
    // it. The dated reminder then goes ahead of the undated one.
    store.changed.send();
    EXPECT_EQ(titles(list.items), (std::vector<std::string>{"Call Ann", "Buy milk"}));
}

TEST_F(RemindersListTest, ATickCompletesAfterItsGraceUnlessTakenBack) {
    put("1", "Buy milk");
    put("2", "Call Ann");
    list.refresh();
    // Copies, because `items` is replaced as a whole when the list changes, and a reference into
    // it would dangle.
    Item milk = list.items->at(0), ann = list.items->at(1);
    list.toggle(milk);
    list.toggle(ann);
    EXPECT_TRUE(list.ticked->contains("1"));
    // Both ticks start at 0 and fall due at 1.5 s. One is taken back at 1.0, nothing has happened
    // at 1.49, and at 1.51 the other completes.
    loop.advance(1.0);
    list.toggle(ann);  // taken back
    loop.advance(0.49);
    EXPECT_TRUE(store.completed.empty());
    loop.advance(0.02);
    EXPECT_EQ(store.completed, std::vector<std::string>{"1"});
    EXPECT_TRUE(list.ticked->empty());
    // Time enough to show that neither timer acts a second time.
    loop.advance(5);
    EXPECT_EQ(store.completed, std::vector<std::string>{"1"});
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Call Ann"});
}

// Ticked at 0, taken back at 0.5 and ticked again at 1.0, the reminder completes at 1.5 with the
// first timer, which is why 1.51 is enough. The second timer, due at 2.5, finds the id gone.
TEST_F(RemindersListTest, TickUntickTickCompletesAtTheFirstTicksTime) {
    put("1", "Buy milk");
    list.refresh();
    Item milk = list.items->at(0);
    list.toggle(milk);
    loop.advance(0.5);
    list.toggle(milk);
    loop.advance(0.5);
    list.toggle(milk);
    loop.advance(0.51);
    EXPECT_EQ(store.completed, std::vector<std::string>{"1"});
    loop.advance(2);
    EXPECT_EQ(store.completed.size(), 1u);
}

TEST_F(RemindersListTest, ATickStaysUntilTheStoreAnswersAndAFailedSaveTakesItBack) {
    put("1", "Buy milk");
    put("2", "Call Ann");
    list.refresh();
    store.answersLater = true;
    list.toggle(list.items->at(0));
    // 1.6 s is past the grace, so the store has been asked; the tick stays because no answer has
    // come.
    loop.advance(1.6);
    EXPECT_TRUE(store.completed.empty());
    EXPECT_TRUE(list.ticked->contains("1"));
    store.answerSaves();
    EXPECT_TRUE(list.ticked->empty());
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Call Ann"});

    list.toggle(list.items->at(0));
    loop.advance(1.6);
    // Set before the held answer is given, so this save fails: the tick goes and the row stays.
    store.saves = false;
    store.answerSaves();
    EXPECT_TRUE(list.ticked->empty());
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Call Ann"});
}

TEST_F(RemindersListTest, AFailedOrVanishedCompletionLeavesTheItemUnticked) {
    put("1", "Buy milk");
    list.refresh();
    // Here the store answers without being told to, so the failed save has already taken the tick
    // back when `advance()` returns.
    store.saves = false;
    list.toggle(list.items->at(0));
    loop.advance(1.6);
    EXPECT_TRUE(list.ticked->empty());
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Buy milk"});
    // Deleted elsewhere meanwhile: the change refreshes without it, the completion finds nothing.
    store.saves = true;
    list.toggle(list.items->at(0));
    // The reminder goes while its tick is pending. The timer holds its own copy of the item, so it
    // needs neither the list's row nor the store's.
    store.items.clear();
    store.changed.send();
    loop.advance(1.6);
    EXPECT_TRUE(store.completed.empty());
    EXPECT_TRUE(list.items->empty());
}

TEST_F(RemindersListTest, AddTrimsAndRefusesBlankNoAccessDemoAndFailedSaves) {
    list.refresh();
    std::vector<bool> saves;
    auto saved = [&](bool ok) { saves.push_back(ok); };
    // Refused before the store is asked, so `saved` is not called either; that is why only two
    // answers are recorded below.
    EXPECT_FALSE(list.add("   \n", saved));
    store.answersLater = true;
    EXPECT_TRUE(list.add("  Water the plants \n", saved));
    EXPECT_TRUE(list.items->empty());  // until the store has it
    store.answerSaves();
    EXPECT_EQ(store.added, std::vector<std::string>{"Water the plants"});
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Water the plants"});
    store.saves = false;
    // True says that the store was asked, not that it saved; the failure arrives through `saved`.
    EXPECT_TRUE(list.add("Fails", saved));
    store.answerSaves();
    EXPECT_EQ(saves, (std::vector<bool>{true, false}));
    store.answersLater = false;
    store.saves = true;
    list.isDemo = true;
    EXPECT_FALSE(list.add("Demo"));
    list.isDemo = false;
    store.access = CalendarAccess::denied;
    // `add()` goes by the published status, so the denied access counts only once `refresh()` has
    // copied it.
    list.refresh();
    EXPECT_FALSE(list.add("No access"));
    EXPECT_EQ(store.added.size(), 1u);
}

TEST_F(RemindersListTest, AskingForAccessOnlyWhenNeverAskedElseTheSettings) {
    store.access = CalendarAccess::notDetermined;
    put("1", "Buy milk");
    list.refresh();
    list.requestAccessOrOpenSettings();
    // The store's answer to the request comes through the loop; the model then refreshes itself,
    // which brings both the new status and the reminder.
    loop.runUntilIdle();
    EXPECT_EQ(store.accessRequests, 1);
    EXPECT_EQ(list.status.get(), CalendarAccess::fullAccess);
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Buy milk"});
    store.access = CalendarAccess::writeOnly;
    // Once access has been decided, the same call leads to the settings, and the count of requests
    // stays at 1.
    list.refresh();
    list.requestAccessOrOpenSettings();
    EXPECT_EQ(store.settingsOpened, 1);
    EXPECT_EQ(store.accessRequests, 1);
}

TEST_F(RemindersListTest, DemoModeReadsNothingAndATickIsWithdrawn) {
    list.isDemo = true;
    // Set by hand because `refresh()` returns at once in the demo and would fill neither the
    // status nor the items.
    list.status = CalendarAccess::fullAccess;
    list.items = std::vector<Item>{{"d", "Demo", std::nullopt, false, colors::red}};
    put("1", "Real");
    list.refresh();
    EXPECT_EQ(store.fetches, 0);
    // The tick lasts for the usual grace and is then withdrawn without asking the store, so the
    // demo row stays.
    list.toggle(list.items->at(0));
    loop.advance(1.6);
    EXPECT_TRUE(list.ticked->empty());
    EXPECT_EQ(titles(list.items), std::vector<std::string>{"Demo"});
    EXPECT_TRUE(store.completed.empty());
}
