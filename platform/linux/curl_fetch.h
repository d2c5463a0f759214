// One web request on libcurl, run to its end on the calling thread: what the helper pelko-fetch
// does for the program. Only https is spoken, redirects included (at most 5); a body longer than
// the request's cap, or an exchange slower than its timeout, fails the request. Certificates are
// checked against the system's authorities (or only a test's own, when the order brings one).
#pragma once

#include "platform/http_client.h"
#include "platform/linux/fetch_frames.h"

namespace pelko::platform {

HttpResult curlFetch(const FetchOrder& order);

}  // namespace pelko::platform
