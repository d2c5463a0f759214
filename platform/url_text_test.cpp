/*
 * Runs the address helpers on literal inputs and compares whole results. Most cases sit on an edge
 * between accepted and refused input, and one group feeds fileURL's result back through
 * pathFromFileURL.
 */
#include "platform/url_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

using namespace pelko::platform;

TEST(URLTextTest, EscapesAndReadsAddresses) {
    EXPECT_EQ(percentEncoded("a b/c?d#e%f~", "/"), "a%20b/c%3Fd%23e%25f~");
    EXPECT_EQ(fileURL("/home/me/.calendars/work/id with space?.ics"),
              "file:///home/me/.calendars/work/id%20with%20space%3F.ics");

    // Has every part at once: the scheme comes back in lower case, while the host keeps its
    // capitals and loses user, password and port.
    auto parts = parseURL("HTTPS://user:pw@Host.Example:8443/path?q#f");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "Host.Example");
    EXPECT_EQ(parseURL("https://[::1]:80/")->host, "::1");
    EXPECT_EQ(parseURL("mailto:a@b.c")->host, "");
    EXPECT_FALSE(parseURL("no scheme here"));
    EXPECT_FALSE(parseURL("1http://x"));
}

TEST(URLTextTest, DetectsLinksWithAndWithoutScheme) {
    // Two links among look-alikes: the sentence's dot and the bracket must go, and the mail
    // address, "e.g." and "3.5" must not count.
    EXPECT_EQ(detectLinks("Join: https://a.example/j/1?pwd=x. Or (see b.example/path), c@d.example, e.g. 3.5 kg"),
              (std::vector<std::string>{"https://a.example/j/1?pwd=x", "http://b.example/path"}));
    EXPECT_EQ(detectLinks("<https://x.example/a_(b)>,x:https://y.example"),
              (std::vector<std::string>{"https://x.example/a_(b)", "https://y.example"}));
    EXPECT_EQ(detectLinks("host.example:8080/p and host.example:port"),
              (std::vector<std::string>{"http://host.example:8080/p"}));
    // Each token fails on another rule: no host, nothing after the scheme mark, a label starting
    // with a hyphen, an empty label.
    EXPECT_TRUE(detectLinks("://nothing https:// -.example a..b").empty());
}

TEST(URLTextTest, FileAddressesAndURIListsAsFileManagersWriteThem) {
    char host[256] = {};
    // The machine's own name is needed for the case below that must be taken as local.
    gethostname(host, sizeof host - 1);
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    for (const Case& c : std::vector<Case>{
             {"file:///home/me/a%20b.txt", "/home/me/a b.txt"},
             {"file://localhost/tmp/x", "/tmp/x"},
             {"FILE:///tmp/%e2%82%ac%FF", "/tmp/\xE2\x82\xAC\xFF"},  // escapes decode byte for byte
             {"file:///tmp/a;b$(c)'\"%0A", "/tmp/a;b$(c)'\"\n"},
             {"file:///tmp/100%", "/tmp/100%"},  // a lone % stays
             {"file:///tmp/a?q#f", "/tmp/a"},
             {std::string("file://") + host + "/etc/hosts", "/etc/hosts"},
             {"file://elsewhere.example/etc/hosts", std::nullopt},
             {"file:relative/path", std::nullopt},
             {"file:///tmp/nul%00byte", std::nullopt},
             {"https://example.com/a", std::nullopt},
             {"file://", std::nullopt},
         })
        EXPECT_EQ(pathFromFileURL(c.url), c.path) << c.url;
    // The literal "%25" in the name becomes "%2525" and must be decoded just once; the newline and
    // the non-UTF-8 byte must survive too.
    EXPECT_EQ(pathFromFileURL(fileURL("/tmp/new\nline %25 \xFF.txt")), "/tmp/new\nline %25 \xFF.txt");

    // Mixes CRLF with LF, and has a blank line and a padded one.
    EXPECT_EQ(parseURIList("# a comment\r\nfile:///a\r\n\r\n  file:///b  \nhttps://c\n"),
              (std::vector<std::string>{"file:///a", "file:///b", "https://c"}));
    EXPECT_TRUE(parseURIList("").empty());
    EXPECT_TRUE(parseURIList("\r\n#only\r\n").empty());
}
