// HTTP requests to web services: one GET to an https address, answered later on the run loop
// with the status, headers and body, or with why there is none. The program installs the form
// that runs the helper pelko-fetch (platform/linux/helper_http_client.h); without it every
// request fails, so nothing reaches the network unless the program asked for it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/property_value.h"

namespace pelko::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header with that name, compared without case.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string url;  // only https addresses are fetched
    HttpHeaders headers;
    double timeout = 15;                // seconds for the whole exchange
    size_t maxBytes = 4 * 1024 * 1024;  // a longer body fails the request
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;  // the final reply's, in the order received
    Bytes body;
    std::optional<std::string> header(std::string_view name) const { return headerValue(headers, name); }
};

// A response, or the reason there is none (refused, unreachable, timed out, too large, cut short).
struct HttpResult {
    std::optional<HttpResponse> response;
    std::string error;
};

class HttpClient {
public:
    using Completion = std::function<void(HttpResult)>;

    virtual ~HttpClient() = default;
    // Starts the request; done runs on the client's run loop, never within send().
    virtual void send(HttpRequest request, Completion done) = 0;

    // The installed client, else one that fails every request at once.
    static HttpClient& shared();
    static void setShared(HttpClient* client);
};

}  // namespace pelko::platform
