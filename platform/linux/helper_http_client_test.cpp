// The program's HTTP client, running the real pelko-fetch against a loopback HTTPS server:
// replies come back on the run loop with their status, headers and body, and every way a reply
// can go wrong is an error, never a response: a redirect to http, a body over the cap, a body
// cut short, a reply too slow. Stand-in helpers show the same for a helper that goes wrong.
#include "platform/linux/helper_http_client.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <fstream>

#include "platform/linux/fetch_frames.h"
#include "platform/testing/https_test_server.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

using testing::HttpsTestServer;

class HelperHttpClientTest : public ::testing::Test {
protected:
    // Turns the loop until the completion has run. If none comes in time, the wait is reported and
    // the caller gets an empty result instead of reading an unset optional.
    HttpResult fetch(HttpRequest request) {
        std::optional<HttpResult> result;
        client.send(std::move(request), [&](HttpResult r) { result = std::move(r); });
        EXPECT_FALSE(result) << "the completion ran within send()";
        EXPECT_TRUE(loop.waitForPosts([&] { return result.has_value(); }, pelko::testing::liveLimit));
        return result.value_or(HttpResult{});
    }
    HttpRequest at(const std::string& path) {
        HttpRequest r;
        r.url = "https://" + server.host() + path;
        return r;
    }

    ManualRunLoop loop;
    // Each path provokes one outcome: /huge sends its 1 MiB body twenty times, /cut breaks off
    // after 100 of 1000 bytes, /slow holds its reply back for 30 s, and /echo returns X-Test, or
    // "-" when that header did not arrive. Any other path gets the 500.
    HttpsTestServer server{[](const HttpsTestServer::Request& r) {
        HttpsTestServer::Reply reply;
        if (r.target == "/hello")
            reply = {200, {{"Expires", "Wed, 16 Dec 2026 11:36:52 GMT"}}, "hello", 0, {}, 1};
        else if (r.target == "/moved")
            reply = {301, {{"Location", "/hello"}}, "", 0, {}, 1};
        else if (r.target == "/plain")
            reply = {302, {{"Location", "http://127.0.0.1:1/hello"}}, "", 0, {}, 1};
        else if (r.target == "/huge")
            reply = {200, {}, std::string(1 << 20, 'x'), 0, {}, 20};
        else if (r.target == "/cut")
            reply = {200, {}, std::string(1000, 'x'), 0, 100, 1};
        else if (r.target == "/slow")
            reply = {200, {}, "late", 30, {}, 1};
        else if (r.target == "/echo")
            reply = {200, {}, r.header("X-Test").value_or("-"), 0, {}, 1};
        else
            reply = {500, {}, "broken", 0, {}, 1};
        return reply;
    }};
    // Comes after loop and server because it is built from both: the server's throwaway
    // certificate is the one it trusts.
    HelperHttpClient client{loop, {server.certificate()}};
};

// A helper that is a shell script of the test's, in place of pelko-fetch.
std::filesystem::path standIn(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
    auto path = folder / name;
    // The temporary stream closes at the end of the statement, so the script is complete and no
    // longer open for writing when it is run; Linux refuses to execute a file that is open for
    // writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST_F(HelperHttpClientTest, AnswersWithStatusHeadersAndBodyOnTheLoop) {
    auto result = fetch(at("/hello"));
    ASSERT_TRUE(result.response) << result.error;
    EXPECT_EQ(result.response->status, 200);
    // Asked for in lower case although the server sends "Expires": header names match whatever
    // their case.
    EXPECT_EQ(result.response->header("expires"), "Wed, 16 Dec 2026 11:36:52 GMT");
    EXPECT_EQ(std::string(result.response->body.begin(), result.response->body.end()), "hello");

    // An HTTP error status is still a response; only a missing or broken reply counts as an error.
    auto broken = fetch(at("/other"));
    ASSERT_TRUE(broken.response);
    EXPECT_EQ(broken.response->status, 500);
}

TEST_F(HelperHttpClientTest, FollowsRedirectsOverHttpsOnlyAndKeepsTheLastReplysHeaders) {
    auto moved = fetch(at("/moved"));
    ASSERT_TRUE(moved.response) << moved.error;
    EXPECT_EQ(moved.response->status, 200);
    // Location belonged to the 301 and Expires to /hello, so the headers are those of the last
    // reply alone, not a mix of both.
    EXPECT_FALSE(moved.response->header("Location"));
    EXPECT_TRUE(moved.response->header("Expires"));

    size_t before = server.requests().size();
    auto plain = fetch(at("/plain"));
    EXPECT_FALSE(plain.response);
    EXPECT_NE(plain.error.find("Protocol \"http\" not supported"), std::string::npos) << plain.error;
    // The one added request is /plain itself; the redirect is turned down by its scheme before
    // anything is fetched from it.
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(HelperHttpClientTest, EveryBrokenReplyIsAnError) {
    struct Case {
        const char* path;
        double timeout;
        const char* why;
    };
    // The first two get 15 s so that they fail by their content and not by the clock; /slow gets
    // 0.3 s against a reply held back for 30 s.
    for (auto [path, timeout, why] : {Case{"/huge", 15, "20 MB over a 4 MB cap"}, Case{"/cut", 15, "cut short"},
                                      Case{"/slow", 0.3, "slower than the timeout"}}) {
        auto request = at(path);
        request.timeout = timeout;
        auto result = fetch(request);
        EXPECT_FALSE(result.response) << why;
        EXPECT_FALSE(result.error.empty()) << why;
    }
}

TEST_F(HelperHttpClientTest, RefusesPlainAddressesAndUntrustedServers) {
    HttpRequest plain;
    plain.url = "http://" + server.host() + "/hello";
    // send() turns this address down before it starts a helper.
    EXPECT_FALSE(fetch(plain).response);

    // Without the test's trust the throwaway certificate is refused like any unknown one.
    HelperHttpClient strict(loop);
    std::optional<HttpResult> result;
    strict.send(at("/hello"), [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(loop.waitForPosts([&] { return result.has_value(); }, pelko::testing::liveLimit));
    EXPECT_FALSE(result->response);
    // The plain address was never sent, and the strict client's TLS handshake fails before any
    // HTTP request goes out, so the server has seen neither.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(HelperHttpClientTest, HeadersThatWouldAddLinesAreDropped) {
    auto request = at("/echo");
    request.headers = {{"X-Test", "one\r\nX-Injected: yes"}};
    auto result = fetch(request);
    ASSERT_TRUE(result.response);
    // The "-" shows that the whole X-Test header was dropped, not just cut at the line break.
    EXPECT_EQ(std::string(result.response->body.begin(), result.response->body.end()), "-");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].header("X-Injected"));
}

TEST_F(HelperHttpClientTest, RequestsRunSideBySideAndAGoneClientAnswersNothing) {
    // The reply is held back for 30 s and the timeout is as long, so this request is still open
    // when the quicker one, sent after it, is answered.
    auto slow = at("/slow");
    slow.timeout = 30;
    std::optional<HttpResult> late, quick;
    {
        HelperHttpClient other(loop, {server.certificate()});
        other.send(slow, [&](HttpResult r) { late = std::move(r); });
        other.send(at("/hello"), [&](HttpResult r) { quick = std::move(r); });
        ASSERT_TRUE(loop.waitForPosts([&] { return quick.has_value(); }, pelko::testing::liveLimit));
        EXPECT_FALSE(late);
    }
    // Runs whatever the destroyed client may have left on the loop, so a completion that slipped
    // through would show up here.
    loop.runUntilIdle();
    EXPECT_FALSE(late);
}

TEST_F(HelperHttpClientTest, EveryWayTheHelperFailsIsAnError) {
    pelko::testing::TempDir folder;
    struct Case {
        const char* script;  // empty: no helper at all
        const char* error;
    };
    // A frame is a name with a byte count, a line break, that many bytes and another line break;
    // "end 0" closes the answer. So "body 10" followed by "hel" is cut short, while the fifth
    // script gives a whole 200 answer that its exit status 3 still voids. The last one sends
    // 3,000,000 bytes against a cap of 1000 + 1,048,576 and is stopped midway; exec makes head
    // take over the shell's process, so the kill reaches it.
    const Case cases[] = {
        {"", "could not be started"},
        {"kill -9 $$", "stopped by signal 9"},
        {"printf 'status 3\\n200\\nbody 10\\nhel'", "cut short"},
        {"printf 'hello\\n'", "malformed"},
        {"printf 'status 3\\n200\\nbody 2\\nhi\\nend 0\\n\\n'; exit 3", "failed with status 3"},
        {"printf 'status 3\\n200\\n'; exec head -c 3000000 /dev/zero", "larger than 1000 bytes"},
    };
    int n = 0;
    for (const auto& [script, error] : cases) {
        auto helper =
            *script ? standIn(folder.path(), "helper" + std::to_string(n++), script) : folder.path() / "missing";
        HelperHttpClient broken(loop, {}, helper);
        auto request = at("/hello");
        request.maxBytes = 1000;
        std::optional<HttpResult> result;
        broken.send(request, [&](HttpResult r) { result = std::move(r); });
        EXPECT_FALSE(result) << script;
        ASSERT_TRUE(loop.waitForPosts([&] { return result.has_value(); }, pelko::testing::liveLimit)) << script;
        EXPECT_FALSE(result->response) << script;
        EXPECT_NE(result->error.find(error), std::string::npos) << script << ": " << result->error;
        // finish() removes the record before it calls the completion, and a helper that never
        // started had no record.
        EXPECT_EQ(broken.running(), 0u);
    }
}

TEST_F(HelperHttpClientTest, AHelperThatHangsIsStoppedPastTheTimeoutAndWithItsClient) {
    pelko::testing::TempDir folder;
    auto pidFile = folder / "pid";
    // exec keeps the process number that was just written, so the sleep itself is what gets killed
    // and checked; without it the sleep would be a child that outlives the shell.
    auto helper = standIn(folder.path(), "hang", "echo $$ > '" + pidFile.string() + "'; exec sleep 60");
    auto pidOf = [&] {
        std::error_code ec;
        // The shell creates the file before it writes to it, hence the wait for a size above 0. On
        // a missing file file_size() returns the largest value, so the error code must be checked
        // as well.
        EXPECT_TRUE(loop.waitForPosts([&] { return std::filesystem::file_size(pidFile, ec) > 0 && !ec; },
                                      pelko::testing::liveLimit));
        int pid = 0;
        std::ifstream(pidFile) >> pid;
        // Removed so that the next call waits for the second helper's number and does not read the
        // first one's again.
        std::filesystem::remove(pidFile);
        return pid;
    };
    auto request = at("/hello");
    request.timeout = 2;
    std::optional<HttpResult> result;
    int pid = 0;
    {
        HelperHttpClient hanging(loop, {}, helper);
        hanging.send(request, [&](HttpResult r) { result = std::move(r); });
        pid = pidOf();
        // The deadline is 2 + 5 = 7 s: at 6.9 s nothing may have happened, and the next step to
        // 7.1 s passes it.
        loop.advance(request.timeout + HelperHttpClient::helperGrace - 0.1);
        EXPECT_FALSE(result);
        loop.advance(0.2);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->response);
        EXPECT_NE(result->error.find("timed out after 2 s"), std::string::npos) << result->error;
        // Signal 0 only asks whether the process exists. A killed helper that nobody had reaped
        // would still exist, so this shows that it was reaped too.
        EXPECT_EQ(::kill(pid, 0), -1) << "the helper still runs";

        // A client that goes stops its running helpers, and answers nothing for them.
        result.reset();
        hanging.send(request, [&](HttpResult r) { result = std::move(r); });
        pid = pidOf();
        EXPECT_EQ(::kill(pid, 0), 0);
    }
    EXPECT_EQ(::kill(pid, 0), -1) << "the helper outlived its client";
    loop.runUntilIdle();
    EXPECT_FALSE(result);
}

// The timeout goes over in whole milliseconds, rounded up, from 1 ms to a day, and what the
// helper reads it as writes again as the same count.
TEST(FetchFramesTest, TheTimeoutCrossesInWholeMillisecondsAndReadsBackTheSame) {
    struct Case {
        double seconds;
        double read;
    } cases[] = {{2.007, 2.007}, {0.035, 0.035}, {0.0015, 0.002}, {0.0001, 0.001}, {0, 0.001},
                 {-3, 0.001},    {10, 10},       {1e9, 86400},    {86400, 86400}};
    // Rounding up makes 0.0015 s, which is 1.5 ms, into 2 ms and 0.0001 s into 1 ms; 0 and -3 are
    // raised to 1 ms, and 1e9 s is held to a day. 2.007 and 0.035 must stay 2007 and 35 ms and not
    // gain one from floating-point error.
    for (auto [seconds, expected] : cases) {
        FetchOrder order;
        order.request.url = "https://example.invalid/";
        order.request.timeout = seconds;
        auto read = readFetchOrder(writeFetchOrder(order));
        ASSERT_TRUE(read) << seconds;
        EXPECT_DOUBLE_EQ(read->request.timeout, expected) << seconds;
        auto again = readFetchOrder(writeFetchOrder(*read));
        ASSERT_TRUE(again);
        // Compared exactly: a value that has crossed once must not grow by another millisecond
        // each time it is written again.
        EXPECT_EQ(again->request.timeout, read->request.timeout) << seconds;
    }
    // The helper's reader takes a longer count than a day as a day.
    auto read = readFetchOrder("url 1\nx\ntimeout 12\n999999999999\nend 0\n\n");
    ASSERT_TRUE(read);
    // Written by hand because the writer caps the count itself and would never produce these
    // twelve digits.
    EXPECT_EQ(read->request.timeout, 86400);
}

}  // namespace
}  // namespace pelko::platform
