// The libcurl client against a loopback HTTPS server: replies come back on the run loop with
// their status, headers and body, and every way a reply can go wrong is an error, never a
// response: a redirect to http, a body over the cap, a body cut short, a reply too slow.
#include "platform/linux/curl_http_client.h"

#include <gtest/gtest.h>

#include "platform/testing/https_test_server.h"

namespace pelko::platform {
namespace {

using testing::HttpsTestServer;

// Gives each test its own loop, server and client, so the request counts start from zero.
class CurlHttpClientTest : public ::testing::Test {
protected:
    // Makes the asynchronous call look synchronous by running the loop until the completion has
    // filled result. The lambda refers to a local, so the completion has to arrive before this
    // returns.
    HttpResult fetch(HttpRequest request) {
        std::optional<HttpResult> result;
        client.send(std::move(request), [&](HttpResult r) { result = std::move(r); });
        EXPECT_FALSE(result) << "the completion ran within send()";
        EXPECT_TRUE(loop.waitForPosts([&] { return result.has_value(); }, 20));
        // After a timeout this yields an empty result, so the calling test fails on its own checks
        // instead of reading a missing value.
        return result.value_or(HttpResult{});
    }
    HttpRequest at(const std::string& path) {
        HttpRequest r;
        r.url = "https://" + server.host() + path;
        return r;
    }

    // Declared first and so destroyed last: the client stops its worker before the server and the
    // loop go away.
    ManualRunLoop loop;
    // The path selects the behaviour under test; an unknown path gets the 500 that stands for an
    // ordinary server error.
    HttpsTestServer server{[](const HttpsTestServer::Request& r) {
        HttpsTestServer::Reply reply;
        if (r.target == "/hello") reply = {200, {{"Expires", "Wed, 16 Dec 2026 11:36:52 GMT"}}, "hello", 0, {}, 1};
        else if (r.target == "/moved") reply = {301, {{"Location", "/hello"}}, "", 0, {}, 1};
        else if (r.target == "/plain") reply = {302, {{"Location", "http://127.0.0.1:1/hello"}}, "", 0, {}, 1};
        else if (r.target == "/huge") reply = {200, {}, std::string(1 << 20, 'x'), 0, {}, 20};
        else if (r.target == "/cut") reply = {200, {}, std::string(1000, 'x'), 0, 100, 1};
        else if (r.target == "/slow") reply = {200, {}, "late", 30, {}, 1};
        else if (r.target == "/echo") reply = {200, {}, r.header("X-Test").value_or("-"), 0, {}, 1};
        else reply = {500, {}, "broken", 0, {}, 1};
        return reply;
    }};
    // Trusts the server's own certificate, without which every handshake with it would fail.
    CurlHttpClient client{loop, {server.certificate()}};
};

TEST_F(CurlHttpClientTest, AnswersWithStatusHeadersAndBodyOnTheLoop) {
    auto result = fetch(at("/hello"));
    ASSERT_TRUE(result.response) << result.error;
    EXPECT_EQ(result.response->status, 200);
    // Asked for in lower case though sent as "Expires", so the lookup must ignore case.
    EXPECT_EQ(result.response->header("expires"), "Wed, 16 Dec 2026 11:36:52 GMT");
    EXPECT_EQ(std::string(result.response->body.begin(), result.response->body.end()), "hello");

    // A 500 is still a complete reply: it must arrive as a response with its status, not as an
    // error.
    auto broken = fetch(at("/other"));
    ASSERT_TRUE(broken.response);
    EXPECT_EQ(broken.response->status, 500);
}

TEST_F(CurlHttpClientTest, FollowsRedirectsOverHttpsOnlyAndKeepsTheLastReplysHeaders) {
    auto moved = fetch(at("/moved"));
    ASSERT_TRUE(moved.response) << moved.error;
    EXPECT_EQ(moved.response->status, 200);
    // Location belonged to the 301; its absence shows that the headers were cleared when the
    // second status line arrived.
    EXPECT_FALSE(moved.response->header("Location"));
    EXPECT_TRUE(moved.response->header("Expires"));

    size_t before = server.requests().size();
    auto plain = fetch(at("/plain"));
    EXPECT_FALSE(plain.response);
    // The text is libcurl's own, passed on through the error buffer, so this check depends on its
    // wording.
    EXPECT_NE(plain.error.find("Protocol \"http\" not supported"), std::string::npos) << plain.error;
    // Just the /plain request itself was counted; the redirect was refused before anything else
    // reached this server.
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(CurlHttpClientTest, EveryBrokenReplyIsAnError) {
    struct Case {
        const char* path;
        double timeout;
        const char* why;
    };
    // The first two have ample time, so their size or length must be what fails; the last allows
    // 0.3 seconds for a reply held back for 30.
    for (auto [path, timeout, why] : {Case{"/huge", 15, "20 MB over a 4 MB cap"}, Case{"/cut", 15, "cut short"},
                                      Case{"/slow", 0.3, "slower than the timeout"}}) {
        auto request = at(path);
        request.timeout = timeout;
        auto result = fetch(request);
        EXPECT_FALSE(result.response) << why;
        EXPECT_FALSE(result.error.empty()) << why;
    }
}

TEST_F(CurlHttpClientTest, RefusesPlainAddressesAndUntrustedServers) {
    HttpRequest plain;
    plain.url = "http://" + server.host() + "/hello";
    EXPECT_FALSE(fetch(plain).response);

    // Without the test's trust the throwaway certificate is refused like any unknown one.
    CurlHttpClient strict(loop);
    // Sent by hand, since fetch() uses the fixture's client, which does trust the certificate.
    std::optional<HttpResult> result;
    strict.send(at("/hello"), [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(loop.waitForPosts([&] { return result.has_value(); }, 20));
    EXPECT_FALSE(result->response);
    // The plain address is refused in send(), and the strict client gives up during the handshake,
    // so no request is ever recorded.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(CurlHttpClientTest, HeadersThatWouldAddLinesAreDropped) {
    auto request = at("/echo");
    // Sent as is, this value would end the X-Test line and begin a second header.
    request.headers = {{"X-Test", "one\r\nX-Injected: yes"}};
    auto result = fetch(request);
    ASSERT_TRUE(result.response);
    // The echo's fallback "-" shows that the whole header was left out, not just cut at the line
    // break.
    EXPECT_EQ(std::string(result.response->body.begin(), result.response->body.end()), "-");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].header("X-Injected"));
}

TEST_F(CurlHttpClientTest, RequestsRunSideBySideAndAGoneClientAnswersNothing) {
    auto slow = at("/slow");
    // Long enough that the timeout cannot end the slow request while the quick one is being
    // checked.
    slow.timeout = 30;
    // Declared outside the inner scope, so the completions' references stay valid after the client
    // is gone.
    std::optional<HttpResult> late, quick;
    {
        CurlHttpClient other(loop, {server.certificate()});
        other.send(slow, [&](HttpResult r) { late = std::move(r); });
        other.send(at("/hello"), [&](HttpResult r) { quick = std::move(r); });
        // The quick answer arrives while the earlier request is still pending, which a
        // one-at-a-time client could not do.
        ASSERT_TRUE(loop.waitForPosts([&] { return quick.has_value(); }, 20));
        EXPECT_FALSE(late);
    }
    // Runs whatever the destroyed client may have posted, so that a late completion would show up
    // in the check below.
    loop.runUntilIdle();
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace pelko::platform
