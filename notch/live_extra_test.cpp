#include "notch/live_extra.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(LiveExtraTest, StartingSets) {
    EXPECT_EQ(LiveExtra::initial(std::nullopt, false).size(), 8u);
    EXPECT_EQ(LiveExtra::initial(std::nullopt, true), std::set<LiveExtra>{LiveExtra::pairs});
    EXPECT_EQ(LiveExtra::initial(std::vector<std::string>{"song", "later"}, false),
              std::set<LiveExtra>{LiveExtra::song});
    EXPECT_TRUE(LiveExtra::initial(std::vector<std::string>{}, false).empty());
    // A saved list of names that are no case is a saved choice of none.
    EXPECT_TRUE(LiveExtra::initial(std::vector<std::string>{"later", "Pairs"}, true).empty());
}

TEST(LiveExtraTest, EachHasTheSymbolItsActivityShows) {
    EXPECT_EQ(LiveExtra(LiveExtra::pairs).symbol(), "airpods");
    EXPECT_EQ(LiveExtra(LiveExtra::agent).symbol(), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(LiveExtra(LiveExtra::done).symbol(), "checkmark.circle.fill");
}

}  // namespace
}  // namespace pelko
