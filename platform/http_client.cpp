/*
 * Looks up headers and hands out the shared HTTP client, with a fallback that answers each request
 * with an error and no response.
 */
#include "platform/http_client.h"

#include <strings.h>

#include "platform/run_loop.h"
#include "platform/service_slot.h"

namespace pelko::platform {

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    // Lengths are compared first because strncasecmp looks at name.size() characters at most:
    // without that, "Content" would match "Content-Type".
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    return std::nullopt;
}

namespace {
// Until the program installs its client, nothing goes out.
class OfflineHttpClient final : public HttpClient {
public:
    void send(HttpRequest, Completion done) override {
        // Posting keeps done from running inside send().
        RunLoop::main().post([done = std::move(done)] {
            done(HttpResult{std::nullopt, "No HTTP client is installed"});
        });
    }
};
}  // namespace

HttpClient& HttpClient::shared() {
    static OfflineHttpClient offline;
    return ServiceSlot<HttpClient>::get(offline);
}
void HttpClient::setShared(HttpClient* client) {
    ServiceSlot<HttpClient>::set(client);
}

}  // namespace pelko::platform
