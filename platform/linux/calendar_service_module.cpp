// libPelkoCalendarService.so: the desktop's calendar service on libecal, the one symbol the
// program looks up. The caller owns what it is given.
#include "platform/linux/eds_calendar_service.h"

extern "C" __attribute__((visibility("default"))) pelko::platform::CalendarService* pelko_calendar_service(
    const pelko::platform::CalendarService::Options* options) {
    return pelko::platform::makeEdsCalendarService(options ? *options : pelko::platform::CalendarService::Options{})
        .release();
}
