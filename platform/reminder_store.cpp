/*
 * Gives access to the shared reminder store and implements the in-memory one. Completing and
 * adding both go through save(), which runs the change and reports its result at once, or queues
 * the pair until answerSaves().
 */
#include "platform/reminder_store.h"

#include <algorithm>

#include "platform/run_loop.h"
#include "platform/service_slot.h"

namespace pelko::platform {

ReminderStore& ReminderStore::shared() {
    static MemoryReminderStore none;
    return ServiceSlot<ReminderStore>::get(none);
}
void ReminderStore::setShared(ReminderStore* store) {
    ServiceSlot<ReminderStore>::set(store);
}

void MemoryReminderStore::requestAccess(std::function<void()> done) {
    ++accessRequests;
    // The task captures this store, which must still exist when the loop runs it. Only an
    // undecided status takes the prepared answer; an earlier decision stands.
    RunLoop::main().post([this, done = std::move(done)] {
        if (access == CalendarAccess::notDetermined) access = answer;
        if (done) done();
    });
}

void MemoryReminderStore::save(std::function<bool()> change, Saved saved) {
    // The change runs with the answer, so a queued save sees the items and the `saves` flag as
    // they are then.
    auto answer = [change = std::move(change), saved = std::move(saved)] {
        const bool ok = change();
        if (saved) saved(ok);
    };
    if (answersLater)
        unanswered_.push_back(std::move(answer));
    else
        answer();
}

void MemoryReminderStore::complete(const std::string& identifier, Saved saved) {
    save(
        [this, identifier] {
            auto it =
                std::find_if(items.begin(), items.end(), [&](const Reminder& r) { return r.identifier == identifier; });
            if (it == items.end() || !saves) return false;
            items.erase(it);
            completed.push_back(identifier);
            // Listeners hear of the change before the caller's `saved` does.
            changed.send();
            return true;
        },
        std::move(saved));
}

void MemoryReminderStore::add(const std::string& title, Saved saved) {
    save(
        [this, title] {
            if (!saves) return false;
            added.push_back(title);
            // Numbered after the push, so the first is "added-1"; completing a reminder leaves
            // `added` as it is, so the numbering goes on.
            items.push_back(
                Reminder{"added-" + std::to_string(added.size()), title, std::nullopt, false, colors::orange});
            changed.send();
            return true;
        },
        std::move(saved));
}

void MemoryReminderStore::answerSaves() {
    // Taken out first: a save queued by one of these answers waits for the next call and cannot
    // disturb the loop.
    auto answers = std::move(unanswered_);
    unanswered_.clear();
    for (auto& answer : answers) answer();
}

}  // namespace pelko::platform
