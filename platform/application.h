// The application's own moments that models follow, as the platform's application
// notifications tell them: the delegate sends them, models subscribe (and hold themselves weakly).
#pragma once

#include "platform/published.h"

namespace pelko::platform::application {

// Sent once as the program is about to end (Quit, SIGINT, SIGTERM), while its services still run.
inline Signal<>& willTerminate() {
    static Signal<> signal;
    return signal;
}

}  // namespace pelko::platform::application
