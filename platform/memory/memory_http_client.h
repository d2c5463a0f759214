// An HTTP client that tests answer by hand: it keeps every request, and each answer
// completes the oldest unanswered one on the run loop.
#pragma once

#include <deque>
#include <utility>

#include "platform/http_client.h"
#include "platform/run_loop.h"

namespace pelko::platform {

class MemoryHttpClient final : public HttpClient {
public:
    explicit MemoryHttpClient(RunLoop& loop) : loop_(loop) {}

    void send(HttpRequest request, Completion done) override {
        requests.push_back(request);
        pending_.emplace_back(std::move(request), std::move(done));
    }

    // Every request sent so far, in order.
    std::vector<HttpRequest> requests;
    size_t pendingCount() const { return pending_.size(); }
    const HttpRequest& oldestPending() const { return pending_.front().first; }

    // Completes the oldest unanswered request (false when none waits).
    bool answer(HttpResult result) {
        if (pending_.empty()) return false;
        auto done = std::move(pending_.front().second);
        pending_.pop_front();
        loop_.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        return true;
    }
    bool answer(int status, HttpHeaders headers = {}, std::string_view body = {}) {
        return answer(HttpResult{HttpResponse{status, std::move(headers), Bytes(body.begin(), body.end())}, {}});
    }
    bool fail(std::string error = "The network is unreachable") {
        return answer(HttpResult{std::nullopt, std::move(error)});
    }

private:
    RunLoop& loop_;
    std::deque<std::pair<HttpRequest, Completion>> pending_;
};

}  // namespace pelko::platform
