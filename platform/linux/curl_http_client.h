// The HTTP client on libcurl: one worker thread runs every transfer at once through a multi
// handle, and each result hops back to the run loop. Only https is spoken, redirects included;
// a body longer than the request's cap, or slower than its timeout, fails the request.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/http_client.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class CurlHttpClient final : public HttpClient {
public:
    struct Options {
        // For tests only: trust this PEM certificate (their loopback server's) instead of the
        // system's authorities. The program never sets it.
        std::optional<std::string> testTrustedCertificate;
    };

    explicit CurlHttpClient(RunLoop& loop, Options options = {});
    // Stops the worker; requests still running end without calling their completions.
    ~CurlHttpClient() override;

    void send(HttpRequest request, Completion done) override;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace pelko::platform
