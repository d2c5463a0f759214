// The program's HTTP client: each request runs the helper pelko-fetch (platform/linux/
// pelko_fetch_main.cpp), which does it on libcurl and exits, so the long-running program maps
// neither libcurl nor the TLS, Kerberos and SSH libraries that come with it. The request goes
// to the helper's standard input and the answer comes back on its output (fetch_frames.h),
// both watched by the run loop; requests run side by side, one helper each.
// Every way the helper can fail (missing, killed, too slow, its answer cut short, malformed or
// too large) is an error, never a response.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/http_client.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class HelperHttpClient final : public HttpClient {
public:
    // How long past the request's own timeout a silent helper is given before it is stopped.
    static constexpr double helperGrace = 5;

    struct Options {
        // For tests only: trust this PEM certificate (their loopback server's) instead of the
        // system's authorities. The program never sets it.
        std::optional<std::string> testTrustedCertificate;
    };

    // Runs the helper found by helperPath(); without one every request fails.
    explicit HelperHttpClient(RunLoop& loop, Options options = {});
    // Runs `helper` (tests give a stand-in).
    HelperHttpClient(RunLoop& loop, Options options, std::filesystem::path helper);
    // Stops the helpers still running; their requests end without calling their completions.
    ~HelperHttpClient() override;
    HelperHttpClient(const HelperHttpClient&) = delete;
    HelperHttpClient& operator=(const HelperHttpClient&) = delete;

    void send(HttpRequest request, Completion done) override;

    // Runs one request to its end on the calling thread with a run loop of its own, a
    // background queue's way (the now-playing model's cover downloads).
    static HttpResult fetchNow(HttpRequest request);

    // pelko-fetch beside the program, else where the build put it; none when neither is there.
    static std::optional<std::filesystem::path> helperPath();
    // Requests whose helper is still running.
    size_t running() const { return requests_.size(); }

private:
    struct Request;
    void finish(uint64_t id, HttpResult result);
    void fail(Completion done, std::string error);

    RunLoop& loop_;
    Options options_;
    std::optional<std::filesystem::path> helper_;
    std::map<uint64_t, std::unique_ptr<Request>> requests_;
    uint64_t nextId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
