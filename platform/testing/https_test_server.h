// A small HTTPS server on the loopback address for tests of web clients: a throwaway
// certificate made when it starts (trusted through the client's test-only setting), one thread
// per connection, and a handler that scripts each reply: status, headers, body, a delay before
// answering, or a body cut short. It records every request it was sent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"

namespace pelko::testing {

class HttpsTestServer {
public:
    struct Request {
        std::string method;
        std::string target;  // the path with its query
        platform::HttpHeaders headers;
        std::optional<std::string> header(std::string_view name) const { return platform::headerValue(headers, name); }
    };
    struct Reply {
        int status = 200;
        platform::HttpHeaders headers;
        std::string body;
        double delay = 0;                // real seconds to wait before answering (ends early when the server stops)
        std::optional<size_t> cutAfter;  // send only this many bytes of the body, then hang up
        size_t repeatBody = 1;           // the body sent this many times over (large replies)
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit HttpsTestServer(Handler handler);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // "127.0.0.1:<port>", for an https address.
    std::string host() const;
    int port() const { return port_; }
    // The PEM certificate the server presents, for HelperHttpClient::Options::testTrustedCertificate.
    const std::string& certificate() const { return certificate_; }

    std::vector<Request> requests() const;
    void setHandler(Handler handler);

private:
    void acceptLoop();
    void serve(int fd);
    bool waitOrStop(double seconds);

    struct Tls;
    std::unique_ptr<Tls> tls_;
    std::string certificate_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    Handler handler_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace pelko::testing
