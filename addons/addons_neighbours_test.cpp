/*
 * Checks colour picking and byte counts without a screen or a real clipboard: memory versions of
 * the sampler and the pasteboard stand in as the shared ones, and the test itself decides when a
 * pick ends.
 */
#include <gtest/gtest.h>

#include "addons/colour_picker.h"
#include "addons/stats_page.h"
#include "platform/colour_sampler.h"
#include "platform/pasteboard.h"
#include "platform/run_loop.h"

using namespace pelko;

TEST(ColourPickerTest, HexOfSRGBComponents) {
    EXPECT_EQ(ColourPicker::hex(Color::sRGB(1, 0.5, 0)), "#FF8000");
    // Components are clamped before scaling: -0.2 gives 00 and 1.4 gives FF, while 0.5 x 255 =
    // 127.5 rounds up to 80.
    EXPECT_EQ(ColourPicker::hex(Color::sRGB(-0.2, 1.4, 0.5)), "#00FF80");
    EXPECT_EQ(ColourPicker::hex(colors::red), std::nullopt);
}

TEST(ColourPickerTest, APickGoesToThePasteboardAndTheHandler) {
    platform::MemoryColourSampler sampler;
    platform::MemoryPasteboard board;
    platform::ColourSampler::setShared(&sampler);
    platform::Pasteboard::setGeneral(&board);
    std::vector<std::string> got;
    ColourPicker::pick([&](const std::string& hex, const Color&) { got.push_back(hex); });
    // A pick that ends without a colour must not call the handler.
    sampler.finish(std::nullopt);
    EXPECT_TRUE(got.empty());
    ColourPicker::pick([&](const std::string& hex, const Color&) { got.push_back(hex); });
    sampler.finish(Color::sRGB(0, 0, 1));
    EXPECT_EQ(got, std::vector<std::string>{"#0000FF"});
    EXPECT_EQ(board.string, "#0000FF");
    platform::ColourSampler::setShared(nullptr);
    platform::Pasteboard::setGeneral(nullptr);
}

TEST(StatsPageTest, ByteCounts) {
    // 999.9 is cut to 999, but 999'999 moves up to 1 MB instead of reading 1000 KB.
    struct Case { double bytes; const char* text; } cases[] = {
        {0, "0 bytes"}, {1, "1 byte"}, {999.9, "999 bytes"}, {1000, "1 KB"}, {12'345, "12 KB"},
        {999'999, "1 MB"}, {1'500'000, "1.5 MB"}, {2'250'000'000, "2.25 GB"}, {3e12, "3 TB"}};
    for (auto& c : cases) EXPECT_EQ(StatsPage::size(c.bytes), c.text) << c.bytes;
}

