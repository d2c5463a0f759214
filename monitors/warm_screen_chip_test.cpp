#include "monitors/warm_screen_chip.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

TEST(WarmScreenChipTest, OnlyM5ProAndMaxNeedNightShift) {
    EXPECT_TRUE(WarmScreenChip::needsNightShift("Apple M5 Pro"));
    EXPECT_TRUE(WarmScreenChip::needsNightShift("apple m5 MAX"));
    EXPECT_FALSE(WarmScreenChip::needsNightShift("Apple M5"));
    EXPECT_FALSE(WarmScreenChip::needsNightShift("Apple M3 Pro"));
    EXPECT_FALSE(WarmScreenChip::needsNightShift(""));
}

TEST(WarmScreenChipTest, TheChipIsTheFirstModelNameOfCpuInfo) {
    testing::TempDir dir;
    auto file = dir / "cpuinfo";
    platform::writeFileAtomically(file,
                                  "processor\t: 0\nmodel name\t: Apple M5 Pro \nprocessor\t: 1\nmodel name\t: other\n");
    WarmScreenChip::setCpuInfoFileForTesting(file.string());
    EXPECT_EQ(WarmScreenChip::chip(), "Apple M5 Pro");
    WarmScreenChip::setCpuInfoFileForTesting((dir / "missing").string());
    EXPECT_EQ(WarmScreenChip::chip(), "");
    WarmScreenChip::setCpuInfoFileForTesting("");
}

}  // namespace
}  // namespace pelko
