#include "platform/ui/picture_bitmaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelko::ui {
namespace {

std::shared_ptr<const platform::Picture> picture(int width, int height, uint32_t argb = 0xff2060a0) {
    return std::make_shared<const platform::Picture>(
        platform::Picture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), argb)});
}

TEST(PictureBitmapsTest, APictureIsConvertedOnceForEachSizeAndGoesWithIt) {
    PictureBitmaps::release();
    auto cover = picture(300, 200);
    Bitmap whole = PictureBitmaps::bitmap(cover, 2);
    EXPECT_EQ(PictureBitmaps::bitmap(cover, 2).id(), whole.id());
    EXPECT_EQ(whole.pointSize(), (Size{150, 100}));
    // The tile is filled: the shorter side fits and the longer is cut in the middle.
    Bitmap tile = PictureBitmaps::tile(cover, 40, 2);
    EXPECT_EQ(PictureBitmaps::tile(cover, 40, 2).id(), tile.id());
    EXPECT_EQ(tile.width(), 40);
    EXPECT_EQ(tile.pixel(20, 20), 0xff2060a0u);
    EXPECT_EQ(PictureBitmaps::count(), 2u);
    EXPECT_EQ(PictureBitmaps::bytes(), size_t(300 * 200 * 4 + 40 * 40 * 4));
    // A picture nobody keeps takes its bitmaps with it at the next look-up.
    cover.reset();
    PictureBitmaps::bitmap(picture(10, 10), 1);
    EXPECT_EQ(PictureBitmaps::count(), 1u);
    PictureBitmaps::release();
    EXPECT_EQ(PictureBitmaps::count(), 0u);
    EXPECT_EQ(PictureBitmaps::bytes(), 0u);
}

TEST(PictureBitmapsTest, TheKeptBitmapsStayWithinTheirBoundTheLeastRecentlyDrawnGoingFirst) {
    PictureBitmaps::release();
    std::vector<std::shared_ptr<const platform::Picture>> covers;
    for (int i = 0; i < 40; ++i) covers.push_back(picture(600, 600));  // 1.4 MB each
    Bitmap first = PictureBitmaps::bitmap(covers[0]);
    for (int i = 1; i < 40; ++i) {
        PictureBitmaps::bitmap(covers[i]);
        PictureBitmaps::bitmap(covers[0]);  // drawn on every frame: it stays
        EXPECT_LE(PictureBitmaps::bytes(), PictureBitmaps::maxBytes);
        EXPECT_LE(PictureBitmaps::count(), PictureBitmaps::maxEntries);
    }
    EXPECT_EQ(PictureBitmaps::bitmap(covers[0]).id(), first.id());
    // One picture larger than the bound is still kept while it is drawn.
    auto huge = picture(2400, 2400);
    Bitmap big = PictureBitmaps::bitmap(huge);
    EXPECT_EQ(PictureBitmaps::bitmap(huge).id(), big.id());
    EXPECT_EQ(PictureBitmaps::count(), 1u);
    PictureBitmaps::release();
}

}  // namespace
}  // namespace pelko::ui
