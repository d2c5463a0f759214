// The reminders add-on's model: the open reminders of every list, soonest due first and at
// most 50, refreshed when a page shows them and when the store changes. A tick completes its
// reminder 1.5 s later unless it is taken back, and stays until the store has answered (a save
// that failed takes it back); new reminders go into the default list. The
// add-on registry holds the one instance for the whole run. Main thread only.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"
#include "platform/reminder_store.h"
#include "platform/run_loop.h"

namespace pelko {

class RemindersList : public ObservableObject {
public:
    using Access = platform::CalendarAccess;

    struct Item {
        std::string id;
        std::string title;
        std::optional<Date> due;
        bool hasTime = false;
        Color colour;
        bool operator==(const Item&) const = default;

        // A timed reminder once its moment has passed; an all-day one once the day after its
        // due day has begun in the user's zone; one without a due date never.
        bool isOverdue(Date now) const;
    };

    static constexpr double tickGrace = 1.5;
    static constexpr size_t largest = 50;

    // The store defaults to the program's (ReminderStore::shared() at each use).
    explicit RemindersList(platform::RunLoop& loop, platform::ReminderStore* store = nullptr);

    Published<std::vector<Item>> items{this};
    Published<Access> status{this};
    Published<std::set<std::string>> ticked{this};
    bool isDemo = false;

    void refresh();
    void requestAccessOrOpenSettings();
    // False when nothing is asked of the store (a blank title, no access, the demo); else
    // `saved` comes with the store's answer, once the list shows what was saved.
    bool add(const std::string& title, platform::ReminderStore::Saved saved = {});
    void toggle(const Item& item);

    // Soonest due first (undated last), equal dates by title in plain character order; the first 50.
    static std::vector<Item> sorted(std::vector<Item> items);

private:
    platform::ReminderStore& store() const { return store_ ? *store_ : platform::ReminderStore::shared(); }
    void completeTick(const Item& item);

    platform::RunLoop& loop_;
    platform::ReminderStore* store_;
    bool observing_ = false;
    SubscriptionBag bag_;
    std::vector<platform::Cancellable> pending_;            // the ticks' completions; they end with the model
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // what the store's answers find
};

}  // namespace pelko
