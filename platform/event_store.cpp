/*
 * Supplies the default event store and the in-memory store's access requests and span queries.
 */
#include "platform/event_store.h"

#include "platform/run_loop.h"
#include "platform/service_slot.h"

namespace pelko::platform {

EventStore& EventStore::shared() {
    static MemoryEventStore none;
    return ServiceSlot<EventStore>::get(none);
}
void EventStore::setShared(EventStore* store) {
    ServiceSlot<EventStore>::set(store);
}

void MemoryEventStore::requestAccess(std::function<void(CalendarAccess)> done) {
    ++accessRequests;
    // Posted so that done never runs inside requestAccess; the store must outlive the posted task.
    // Only an undetermined access takes the answer, so an earlier refusal stays.
    RunLoop::main().post([this, done = std::move(done)] {
        if (access == CalendarAccess::notDetermined) access = answer;
        if (done) done(access);
    });
}

std::vector<CalendarEvent> MemoryEventStore::events(Date from, Date to) {
    ++queries;
    std::vector<CalendarEvent> out;
    if (access != CalendarAccess::fullAccess) return out;
    // For a span from 11, an event from 10 to 11 is left out, but one of no length at 11 is
    // included.
    for (const auto& e : items) {
        // An event of no length overlaps a span it starts in.
        bool overlaps = e.start < to && (e.end > from || (e.end <= e.start && e.start >= from));
        if (overlaps) out.push_back(e);
    }
    return out;
}

}  // namespace pelko::platform
