/*
 * Tests the product values and the addresses built from them. The fixture replaces the information
 * file with JSON given by each test and the workspace with one that records addresses instead of
 * opening them. Each test sets its values, calls Product, and compares the result or the recorded
 * list.
 */
#include "core/product.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/bundle.h"
#include "platform/workspace.h"

namespace pelko {
namespace {

class ProductTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the recorder already exists when it is
    // installed.
    ProductTest() { platform::Workspace::setShared(&workspace); }
    ~ProductTest() override {
        // Runs before the recorder is destroyed, so the shared pointer does not outlive it.
        platform::Workspace::setShared(nullptr);
        platform::Bundle::setInfoForTesting(std::nullopt);
    }
    void info(nlohmann::json j) { platform::Bundle::setInfoForTesting(std::move(j)); }
    platform::RecordingWorkspace workspace;
};

TEST_F(ProductTest, StringsAreTrimmedOfSpacesButNotLineBreaks) {
    // Covers a no-break space, which is trimmed like an ordinary one, and a number, a boolean and
    // an array, which are not strings.
    info({{"A", " \t value\u00a0 "}, {"B", "\nvalue\n"}, {"C", "   "}, {"D", 42}, {"E", true}, {"F", {"x"}}});
    EXPECT_EQ(Product::string("A"), "value");
    EXPECT_EQ(Product::string("B"), "\nvalue\n");
    EXPECT_FALSE(Product::string("C"));
    EXPECT_FALSE(Product::string("D")) << "a non-string key gives nothing";
    EXPECT_FALSE(Product::string("E"));
    EXPECT_FALSE(Product::string("F"));
    EXPECT_FALSE(Product::string("missing"));
}

TEST_F(ProductTest, TheShippedInformationFileIsRead) {
    // No info() call comes first, so this reads the real file and fails if it lacks a needed key.
    EXPECT_TRUE(Product::string("CFBundleShortVersionString").has_value());
    EXPECT_TRUE(Product::page("privacy.html").has_value());
}

TEST_F(ProductTest, PagesAppendOneComponentToTheSite) {
    info({{"PelkoSiteURL", "https://example.org"}});
    EXPECT_EQ(Product::page("changelog.html"), "https://example.org/changelog.html");
    info({{"PelkoSiteURL", "https://example.org/pelko/"}});
    EXPECT_EQ(Product::page("privacy.html"), "https://example.org/pelko/privacy.html");
    // The slash becomes %2F because the path counts as a single component.
    EXPECT_EQ(Product::page("a b/c"), "https://example.org/pelko/a%20b%2Fc");
    // The blank value is already dropped by string(); "not a url" gets past that and fails the
    // address check.
    info({{"PelkoSiteURL", "   "}});
    EXPECT_FALSE(Product::page("privacy.html"));
    info({{"PelkoSiteURL", "not a url"}});
    EXPECT_FALSE(Product::page("privacy.html"));
    info(nlohmann::json::object());
    EXPECT_FALSE(Product::page("privacy.html"));
}

TEST_F(ProductTest, SupportOpensAMailWithTheVersion) {
    info({{"PelkoSupportEmail", "help@example.org"},
          {"CFBundleShortVersionString", "2.1"},
          {"PelkoSiteURL", "https://x.org"}});
    Product::openSupport();
    // The mail address wins although a site is set too.
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"mailto:help@example.org?subject=Pelko%202.1"});
}

TEST_F(ProductTest, WithoutAVersionTheSubjectEndsInAnEnDash) {
    info({{"PelkoSupportEmail", "help@example.org"}});
    Product::openSupport();
    // %E2%80%93 is the en dash in UTF-8, percent-encoded byte by byte.
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"mailto:help@example.org?subject=Pelko%20%E2%80%93"});
}

TEST_F(ProductTest, TheAddressIsPercentEncodedSoItCannotAddFieldsToTheMail) {
    info({{"PelkoSupportEmail", "help@example.org?bcc=someone@else.org&body=x"}});
    Product::openSupport();
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0].find("?bcc"), std::string::npos);
    // The only plain ? left is the one that openSupport adds before the subject.
    EXPECT_EQ(workspace.opened[0],
              "mailto:help@example.org%3Fbcc%3Dsomeone@else.org%26body%3Dx?subject=Pelko%20%E2%80%93");
}

TEST_F(ProductTest, SupportFallsBackToTheSiteThenToNothing) {
    info({{"PelkoSiteURL", "https://example.org"}});
    Product::openSupport();
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://example.org"});
    info({{"PelkoSiteURL", "no site"}});
    Product::openSupport();
    // The recorder still holds the first address, so a count of 1 means that the second call
    // opened nothing.
    EXPECT_EQ(workspace.opened.size(), 1u);
}

}  // namespace
}  // namespace pelko
