/*
 * Keeps the published reminders in step with the store and carries ticks and new titles back to
 * it. `refresh()` is the way in for data: it takes the access, subscribes once when it is full,
 * and publishes what `sorted()` leaves. A tick goes from `toggle()` through a timer to
 * `completeTick()`, which checks the ticked set again before asking the store. The store may
 * answer after the model has gone, so the save callbacks test `life_` before they touch any
 * member.
 */
#include "more_addons/reminders_list.h"

#include <algorithm>
#include <limits>

#include "platform/time_zone.h"
#include "platform/utf8.h"

namespace pelko {

namespace {

// Stands in for a missing due date while sorting, so undated reminders fall behind dated ones.
constexpr Date distantFuture = std::numeric_limits<Date>::max();

}  // namespace

bool RemindersList::Item::isOverdue(Date now) const {
    if (!due) return false;
    if (hasTime) return *due < now;
    auto zone = platform::TimeZone::current();
    auto c = zone.civil(now);
    // Compares with the start of today, not with `now`: due on 30 March at 00:00 is not overdue at
    // 23:59 that day, but is at 00:00 on the 31st.
    return *due < zone.date(c.year, c.month, c.day, 0, 0);
}

RemindersList::RemindersList(platform::RunLoop& loop, platform::ReminderStore* store) : loop_(loop), store_(store) {
    status.set(this->store().status());
}

std::vector<RemindersList::Item> RemindersList::sorted(std::vector<Item> items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        Date da = a.due.value_or(distantFuture), db = b.due.value_or(distantFuture);
        if (da != db) return da < db;
        return a.title < b.title;
    });
    // Cutting after the sort drops the latest and undated ones; cutting first would keep whatever
    // the store listed first.
    if (items.size() > largest) items.resize(largest);
    return items;
}

void RemindersList::refresh() {
    if (isDemo) return;
    status.set(store().status());
    if (status.get() != Access::fullAccess) return;
    // `refresh()` also runs on each change, so without the flag every change would add another
    // subscription.
    if (!observing_) {
        observing_ = true;
        bag_ += store().changed.subscribe([this] { refresh(); });
    }
    std::vector<Item> read;
    for (auto& r : store().incompleteReminders())
        read.push_back(Item{std::move(r.identifier), std::move(r.title), r.due, r.hasTime, r.color});
    items.set(sorted(std::move(read)));
}

void RemindersList::requestAccessOrOpenSettings() {
    if (status.get() == Access::notDetermined)
        // Linux grants reminders by their folders: there is no application to bring forward.
        store().requestAccess([this] { refresh(); });
    else
        store().openAccessSettings();
}

void RemindersList::toggle(const Item& item) {
    // Taking a tick back removes only the id; its timer runs on and finds nothing. Ticked again
    // before that timer fires, the reminder completes at the first tick's time.
    if (ticked->contains(item.id)) {
        ticked.modify([&](auto& set) { set.erase(item.id); });
        return;
    }
    ticked.modify([&](auto& set) { set.insert(item.id); });
    // Drops timers that have ended, so the vector does not grow with each tick.
    std::erase_if(pending_, [](const platform::Cancellable& c) { return !c.isActive(); });
    pending_.push_back(loop_.schedule(tickGrace, [this, item] { completeTick(item); }));
}

void RemindersList::completeTick(const Item& item) {
    if (!ticked->contains(item.id)) return;  // taken back meanwhile
    auto untick = [this, id = item.id] { ticked.modify([&](auto& set) { set.erase(id); }); };
    if (isDemo) return untick();
    std::weak_ptr<int> life = life_;
    store().complete(item.id, [this, life, untick, id = item.id](bool saved) {
        if (life.expired()) return;
        untick();
        // The row goes only after a successful save; after a failed one it stays, unticked.
        if (saved) items.modify([&](auto& list) { std::erase_if(list, [&](const Item& i) { return i.id == id; }); });
    });
}

bool RemindersList::add(const std::string& title, platform::ReminderStore::Saved saved) {
    std::string text = platform::trimmed(title);
    if (text.empty()) return false;
    if (status.get() != Access::fullAccess || isDemo) return false;
    std::weak_ptr<int> life = life_;
    store().add(text, [this, life, saved = std::move(saved)](bool ok) {
        if (life.expired()) return;
        // Refreshing first lets `saved` find the new reminder already in the list.
        if (ok) refresh();
        if (saved) saved(ok);
    });
    return true;
}

}  // namespace pelko
