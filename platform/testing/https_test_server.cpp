/*
 * Answers HTTPS requests on a loopback port with scripted replies. The constructor makes the
 * certificate, binds the socket and starts an accepting thread, which gives each connection a
 * thread of its own for one request and one reply. The mutex guards the handler and the request
 * log, which the test's thread uses too. Stopping takes a flag, a condition variable for delayed
 * replies and a pipe for the accepting thread, and the destructor uses them before it joins the
 * threads.
 */
#include "platform/testing/https_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace pelko::testing {

namespace {

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 203:
            return "Non-Authoritative Information";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        default:
            // Unlisted codes are still sent with their number, under this filler phrase.
            return "Status";
    }
}

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day.
std::pair<EVP_PKEY*, X509*> makeCertificate() {
    // The caller owns both returned objects and has to free them.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) throw std::runtime_error("cannot make a test key");
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert),
                     static_cast<long>(std::chrono::system_clock::now().time_since_epoch().count() & 0x7fffffff));
    // Starts an hour back, so a slightly different clock does not find the certificate not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is its own issuer, hence it is passed as both issuer and subject.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients match the host against the alternative names. CA:TRUE and keyCertSign let the
    // certificate also serve as its own trust root.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                              std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"},
                              std::pair{NID_ext_key_usage, "serverAuth"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Comes last because the signature covers everything set above.
    X509_sign(cert, key, EVP_sha256());
    return {key, cert};
}

bool writeAll(SSL* ssl, const char* data, size_t size) {
    while (size > 0) {
        // Pieces of at most 64 KiB keep the length within an int. A hang-up or timeout gives n <=
        // 0 and ends the sending.
        int n = SSL_write(ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 16)));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

struct HttpsTestServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() {
        if (ctx) SSL_CTX_free(ctx);
    }
};

HttpsTestServer::HttpsTestServer(Handler handler) : tls_(std::make_unique<Tls>()), handler_(std::move(handler)) {
    // A client that hangs up mid-reply must not end the test binary.
    signal(SIGPIPE, SIG_IGN);
    auto [key, cert] = makeCertificate();
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* pem = nullptr;
    long length = BIO_get_mem_data(bio, &pem);
    // The text belongs to the BIO, so it is copied before the BIO is freed.
    certificate_.assign(pem, static_cast<size_t>(length));
    BIO_free(bio);
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(tls_->ctx, cert);
    SSL_CTX_use_PrivateKey(tls_->ctx, key);
    // The context holds its own references to the certificate and key, so the local ones can go.
    X509_free(cert);
    EVP_PKEY_free(key);

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so several
    // servers can run side by side.
    address.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0)
        throw std::runtime_error("cannot listen on the loopback address");
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    // Started last, because the loop uses the listener and the pipe at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpsTestServer::~HttpsTestServer() {
    // Set before the notification. Taking the mutex there means a waiter has either seen the flag
    // or is already waiting, so the wake-up cannot be missed.
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        stopped_.notify_all();
    }
    [[maybe_unused]] auto n = write(stopPipe_[1], "x", 1);
    // Only the accepting thread adds to connections_, so it must have ended before the list is
    // walked. The descriptors are closed once no thread uses them.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

std::string HttpsTestServer::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpsTestServer::setHandler(Handler handler) {
    // A request that has already copied the old handler finishes with it.
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

bool HttpsTestServer::waitOrStop(double seconds) {
    std::unique_lock lock(mutex_);
    // True when the whole delay has passed, false when the server is stopping.
    return !stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_.load(); });
}

void HttpsTestServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // The stop byte is looked at before the listener, so a waiting connection does not delay
        // the stop.
        if (fds[1].revents || stopping_) return;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpsTestServer::serve(int fd) {
    SSL* ssl = SSL_new(tls_->ctx);
    SSL_set_fd(ssl, fd);
    // Limits each socket read and write to five seconds, so a silent client cannot block the
    // destructor's join for good.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (SSL_accept(ssl) == 1) {
        std::string head;
        char buffer[4096];
        // Reads up to the blank line that ends the headers, or to about 64 KiB. A request body is
        // not recorded.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        Request request;
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        // The first and last space bound the target: "GET /a?b=1 HTTP/1.1" gives "GET" and
        // "/a?b=1". With fewer than two spaces both stay empty, and the request is still recorded.
        size_t space1 = first.find(' '), space2 = first.rfind(' ');
        if (space1 != std::string::npos && space2 > space1) {
            request.method = first.substr(0, space1);
            request.target = first.substr(space1 + 1, space2 - space1 - 1);
        }
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t end = head.find("\r\n", at);
            if (end == std::string::npos || end == at) break;
            std::string line = head.substr(at, end - at);
            if (auto colon = line.find(':'); colon != std::string::npos)
                request.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
            at = end + 2;
        }
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so a test sees the request while its reply is
            // still delayed. The handler is copied and called outside the lock, so it may itself
            // call requests or setHandler.
            requests_.push_back(request);
            handler = handler_;
        }
        Reply reply = handler ? handler(request) : Reply{404, {}, "", 0, std::nullopt, 1};
        // When the server stops during the delay, the connection closes without a reply.
        if (reply.delay <= 0 || waitOrStop(reply.delay)) {
            // The announced length ignores cutAfter, so a client can tell that a body was cut
            // short. With 1000 bytes sent three times and a cut at 1500, the header says 3000 and
            // the loop sends 1000, then 500, then ends.
            size_t total = reply.body.size() * reply.repeatBody;
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
            if (reply.status != 304) out += "Content-Length: " + std::to_string(total) + "\r\n";
            out += "Connection: close\r\n\r\n";
            bool ok = writeAll(ssl, out.data(), out.size());
            size_t budget = reply.cutAfter.value_or(total);
            for (size_t i = 0; ok && i < reply.repeatBody && budget > 0 && !stopping_; ++i) {
                size_t n = std::min(budget, reply.body.size());
                ok = writeAll(ssl, reply.body.data(), n);
                budget -= n;
            }
            // Sends the TLS closing notice. After a cut it is left out, so the client sees the
            // connection break off.
            if (ok && !reply.cutAfter) SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    // SSL_free leaves a descriptor set with SSL_set_fd open, so it is closed here.
    close(fd);
}

}  // namespace pelko::testing
