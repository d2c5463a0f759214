// The codex page: the cards' order, height and bar colours, the pass it asks for when it
// appears, and pictures of its three states.
#include "more_addons/codex_page.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <fstream>

#include "addons/page_test_support.h"
#include "more_addons/ai_log_reader.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using namespace ui::testing;
using namespace pelko::testing;

constexpr Date kNow = 1'767'225'600;  // Thursday 2026-01-01 00:00 UTC
const Size kPage{398, 138};

class CodexPageTest : public ::testing::Test {
protected:
    // Each call builds a new page from the model as it is now, so a test can change the model and
    // ask again.
    View page() { return onNotchBlack(CodexPage{ai}.body()); }
    std::vector<AccessibilityElement> show() { return settledElements(host, loop, page(), kPage); }
    std::vector<std::string> labels() { return labelsOf(show()); }
    Bitmap renderPicture() { return settledPicture(loop, page(), kPage); }

    // Reset times are shown as local time, so the expected texts hold only with a fixed zone.
    pelko::testing::ScopedEnv zone{"TZ", "UTC"};
    // Members are built in this order: the loop and the home directory have to exist before the
    // model and the host that use them.
    platform::ManualRunLoop loop{kNow};
    pelko::testing::TempDir home;
    AIWork ai{loop, home.path()};
    OffscreenHost host{1, {}, &loop};
    pelko::testing::ScopedLocale us{icu::Locale::getUS()};  // last: set once the rest is made
};

TEST_F(CodexPageTest, OneCardPerWindowShortestFirst) {
    ai.isDemo = true;
    ai.hasRead = true;
    // 7000 seconds after midnight is 1:56:40, shown as 1:56. The windows are 300 minutes, or 5
    // hours, and 10,080 minutes, or 7 days; the second has no reset time, which tests the blank
    // line.
    ai.limits = std::vector<AIWork::Limit>{{300, 0.38, kNow + 7000}, {10'080, 0.81, std::nullopt}};
    auto cards = show();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].label, "5-hour limit, 38% used, Resets 1:56\u202fAM");
    EXPECT_EQ(cards[1].label, "This week, 81% used");
    EXPECT_LT(cards[0].frame.midX(), cards[1].frame.midX());
    EXPECT_EQ(cards[0].frame.height(), cards[1].frame.height()) << "a card without a reset keeps its height";
}

TEST_F(CodexPageTest, BarsTurnOrangeThenRedAsTheWindowFills) {
    const auto tint = ui::Color::from(AIWork::tint(AIWork::Tool::codex));
    // The values sit on both sides of each threshold, which itself belongs to the higher colour.
    const std::pair<double, ui::Color> cases[] = {
        {0, tint},          {0.74, tint}, {0.75, ui::Color::orange}, {0.89, ui::Color::orange}, {0.9, ui::Color::red},
        {1, ui::Color::red}};
    for (auto [used, colour] : cases) EXPECT_EQ(CodexPage::barColor(used), colour) << used;
}

TEST_F(CodexPageTest, AppearingAsksForAPassEvenWithTheAddOnOff) {
    // The log lies under the temporary home given to the model. Its reset time is 3600 seconds
    // after kNow, hence 1:00 AM, and 12.0 percent becomes a share of 0.12.
    std::filesystem::create_directories(home / ".codex/sessions");
    std::ofstream(home / ".codex/sessions/a.jsonl")
        << R"({"timestamp":"2025-12-31T23:59:00Z","type":"event_msg","payload":{"type":"token_count",)"
           R"("rate_limits":{"primary":{"used_percent":12.0,"window_minutes":300,"resets_at":1767229200}}}})"
        << "\n";
    // Shown for its side effect: appearing starts the pass, whose result arrives later through the
    // loop. The labels are therefore read from a second showing, after the wait.
    show();
    ASSERT_TRUE(loop.waitForPosts([&] { return ai.hasRead.get(); }, 20));
    EXPECT_EQ(labels(), std::vector<std::string>{"5-hour limit, 12% used, Resets 1:00\u202fAM"});
}

TEST_F(CodexPageTest, Pictures) {
    // Before the first pass, after it with nothing found, and two windows, one nearly used up.
    ai.isDemo = true;
    // The order matters: this picture needs hasRead still false and no limits, and each later step
    // changes just what the next picture needs.
    EXPECT_TRUE(matchesReference(renderPicture(), "more_addons/testdata/codex_page_checking.png"));
    ai.hasRead = true;
    EXPECT_TRUE(matchesReference(renderPicture(), "more_addons/testdata/codex_page_nothing.png"));
    // 0.93 is past the red threshold, and 200,000 seconds is over two days, so this reset falls on
    // another day than kNow.
    ai.limits = std::vector<AIWork::Limit>{{300, 0.38, kNow + 7000}, {10'080, 0.93, kNow + 200'000}};
    EXPECT_TRUE(matchesReference(renderPicture(), "more_addons/testdata/codex_page_limits.png"));
}

}  // namespace
}  // namespace pelko
