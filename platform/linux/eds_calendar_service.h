// The calendar service on Evolution Data Server through libecal: the registry's enabled
// calendars and task lists, each opened asynchronously, read through live views whose notices
// keep a cache of instances (made by libecal's own recurrence expansion from the views' master
// and detached objects), so that no question asks the service again. Calendars that go away
// are reopened when the service is back. Linked into libPelkoCalendarService.so; tests link
// it directly.
#pragma once

#include <memory>

#include "platform/linux/calendar_service.h"

namespace pelko::platform {

std::unique_ptr<CalendarService> makeEdsCalendarService(CalendarService::Options options);

}  // namespace pelko::platform
