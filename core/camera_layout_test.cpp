/*
 * Checks the measured geometry of made-up screens, the rule that picks a screen, and the two
 * combined. The measuring cases form a table of screen, PELKO_CAMERA value and expected layout,
 * compared as whole records. The picking tests use three adjoining screens told apart by number.
 * The last fixture installs its own screens and settings as the shared ones, so that
 * CameraLayout::current() can run against them.
 */
#include "core/camera_layout.h"

#include <gtest/gtest.h>

#include "core/display_choice.h"
#include "core/settings.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using platform::ScreenInfo;

// A screen `width` wide and 982 high; `bar` is what the menu bar and housing take from the top.
ScreenInfo screen(double width, double bar, std::optional<double> left = std::nullopt,
                  std::optional<double> right = std::nullopt, double topSafe = 0) {
    ScreenInfo s;
    s.frame = Rect(0, 0, width, 982);
    // The visible frame keeps its bottom at 0 and loses `bar` at the top, which is the difference
    // measure() takes for the menu bar's height.
    s.visibleFrame = Rect(0, 0, width, 982 - bar);
    // Both areas lie in the strip that the bar takes from the top, and an omitted one stays
    // absent. With 660 on each side of a 1512-point screen, 192 points are left for the housing.
    if (left) s.auxiliaryTopLeftArea = Rect(0, 982 - bar, *left, bar);
    if (right) s.auxiliaryTopRightArea = Rect(width - *right, 982 - bar, *right, bar);
    s.topSafeInset = topSafe;
    return s;
}

// One row of the table. The values in `expected` follow the members of CameraLayout: area, size,
// midX, topInset, scale, menuBarHeight.
struct LayoutCase {
    std::string name;
    ScreenInfo screen;
    const char* camera;  // PELKO_CAMERA, or nullptr
    CameraLayout expected;
};

class MeasureTest : public ::testing::TestWithParam<LayoutCase> {};

// Compares every field exactly. For the off-centre notch the areas are 600 and 720 wide, so the
// gap is 1512 − 600 − 720 = 192 and its middle 600 + 96 = 696, not the screen's middle at 756.
TEST_P(MeasureTest, MeasuresTheHousing) {
    // Has to stand before the call below, since measure() reads the variable each time it runs.
    pelko::testing::ScopedEnv camera("PELKO_CAMERA", GetParam().camera);
    EXPECT_EQ(CameraLayout::measure(GetParam().screen), GetParam().expected);
}

// 1512 − 2 × 726.5 = 59: a 59-point gap.
INSTANTIATE_TEST_SUITE_P(
    Screens, MeasureTest,
    ::testing::Values(
        LayoutCase{"NoHousing1512", screen(1512, 24), nullptr, {CameraArea::none, {0, 34}, 756, 29, 1.0, 24}},
        LayoutCase{"NoHousing1920", screen(1920, 24), nullptr, {CameraArea::none, {0, 34}, 960, 29, 1.2, 24}},
        LayoutCase{"NoHousing2560", screen(2560, 24), nullptr, {CameraArea::none, {0, 34}, 1280, 29, 1.3, 24}},
        LayoutCase{"HiddenMenuBar", screen(1512, 0), nullptr, {CameraArea::none, {0, 34}, 756, 29, 1.0, 24}},
        LayoutCase{"TallerMenuBar", screen(1512, 30), nullptr, {CameraArea::none, {0, 34}, 756, 35, 1.0, 30}},
        LayoutCase{"NotchBarJustAboveSafe",
                   screen(1512, 33, 660, 660, 32),
                   nullptr,
                   {CameraArea::notch, {192, 33}, 756, 0, 1, 0}},
        LayoutCase{"NotchBarFarAboveSafe",
                   screen(1512, 35, 660, 660, 32),
                   nullptr,
                   {CameraArea::notch, {192, 32}, 756, 0, 1, 0}},
        LayoutCase{"NotchBarEqualsSafe",
                   screen(1512, 32, 660, 660, 32),
                   nullptr,
                   {CameraArea::notch, {192, 32}, 756, 0, 1, 0}},
        LayoutCase{
            "NotchOffCentre", screen(1512, 32, 600, 720, 32), nullptr, {CameraArea::notch, {192, 32}, 696, 0, 1, 0}},
        LayoutCase{
            "Island", screen(1512, 24, 726.5, 726.5, 0), nullptr, {CameraArea::island, {58, 33}, 756, 6.5, 1, 0}},
        LayoutCase{"AreasWithoutSafeInset",
                   screen(1512, 24, 660, 660, 0),
                   nullptr,
                   {CameraArea::none, {0, 34}, 756, 29, 1.0, 24}},
        LayoutCase{"AreasLeavingNoGap",
                   screen(1512, 24, 756, 756, 32),
                   nullptr,
                   {CameraArea::none, {0, 34}, 756, 29, 1.0, 24}},
        LayoutCase{"OneAreaMissing",
                   screen(1512, 24, 660, std::nullopt, 32),
                   nullptr,
                   {CameraArea::none, {0, 34}, 756, 29, 1.0, 24}},
        LayoutCase{
            "SimulatedNone", screen(1512, 33, 660, 660, 32), "none", {CameraArea::none, {0, 34}, 756, 29, 1.0, 24}},
        LayoutCase{"SimulatedIsland",
                   screen(1512, 33, 660, 660, 32),
                   "island",
                   {CameraArea::island, {58, 33}, 756, 6.5, 1, 0}},
        LayoutCase{
            "SimulatedIslandTooNarrow", screen(900, 24), "island", {CameraArea::none, {0, 34}, 450, 29, 1.0, 24}},
        LayoutCase{"SimulationIsCaseSensitive",
                   screen(1512, 33, 660, 660, 32),
                   "None",
                   {CameraArea::notch, {192, 33}, 756, 0, 1, 0}},
        LayoutCase{
            "UnknownSimulationIsIgnored", screen(1512, 24), "hologram", {CameraArea::none, {0, 34}, 756, 29, 1.0, 24}},
        LayoutCase{"EmptySimulationIsIgnored",
                   screen(1512, 32, 660, 660, 32),
                   "",
                   {CameraArea::notch, {192, 32}, 756, 0, 1, 0}}),
    [](const auto& info) { return info.param.name; });

// A screen for the picking tests, where only the number, the frame and the built-in flag matter.
// Its visible frame equals its frame, so measure() would see a bar of 0 here and fall back to 24
// on a screen without a housing.
ScreenInfo placed(uint32_t number, Rect frame, bool builtIn) {
    ScreenInfo s;
    s.number = number;
    s.frame = frame;
    s.visibleFrame = frame;
    s.builtIn = builtIn;
    return s;
}

class PickTest : public ::testing::Test {
protected:
    // From left to right the screens span −1280 to 0 (side), 0 to 1920 (external) and 1920 to 3432
    // (laptop). They share edges, which the edge test relies on, and the list order differs from
    // the left-to-right order, so that "first" and "leftmost" cannot be confused.
    ScreenInfo external = placed(1, Rect(0, 0, 1920, 1080), false);
    ScreenInfo laptop = placed(2, Rect(1920, 0, 1512, 982), true);
    ScreenInfo side = placed(3, Rect(-1280, 0, 1280, 800), false);
    std::vector<ScreenInfo> all{external, laptop, side};
};

TEST_F(PickTest, EachChoiceFindsItsScreen) {
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::builtIn, all, {0, 0})->number, 2u);
    // The pointer is on the laptop here, yet `main` goes by list order alone.
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::main, all, {2000, 10})->number, 1u);
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::pointer, all, {-100, 10})->number, 3u);
    // Without a built-in screen the first of the list stands in.
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::builtIn, {external, side}, {0, 0})->number, 1u);
}

TEST_F(PickTest, APointerOnNoScreenFallsBackToTheBuiltInThenTheFirst) {
    // y = 5000 is above all three frames. The full list holds a built-in screen, which wins
    // although it is second; the list below has none, so its first entry is taken.
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::pointer, all, {500, 5000})->number, 2u);
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::pointer, {side, external}, {500, 5000})->number, 3u);
}

TEST_F(PickTest, LeftAndBottomEdgesBelongToAScreenRightAndTopEdgesDoNot) {
    // This point is on the external screen's right edge and the laptop's bottom left corner. The
    // external screen comes first in the list, so the laptop is found only because a right edge
    // does not count as inside.
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::pointer, all, {1920, 0})->number, 2u);
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::pointer, {external, side}, {1920, 500})->number, 1u);  // fallback
    // y = 1080 is the external screen's top edge and x = 0 the side screen's right edge, so
    // neither contains the point. With the side screen listed first, number 3 shows the fallback
    // at work; half a point lower, below, the external screen is hit and gives number 1.
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::pointer, {side, external}, {0, 1080})->number, 3u);    // fallback
    EXPECT_EQ(DisplayChoice::pick(DisplayChoice::pointer, {side, external}, {0, 1079.5})->number, 1u);
}

// An empty list is the one input for which pick() returns nothing, and it must do so for each
// choice.
TEST_F(PickTest, NoScreensGiveNone) {
    for (auto choice : DisplayChoice::allCases()) EXPECT_FALSE(DisplayChoice::pick(choice, {}, {0, 0}));
}

// Puts in-memory screens and settings in the place of the shared services that
// CameraLayout::current() consults.
class CurrentLayoutTest : public ::testing::Test {
protected:
    CurrentLayoutTest() {
        platform::ScreensService::setShared(&screens);
        Settings::setShared(&settings);
    }
    ~CurrentLayoutTest() override {
        // The destructor's body runs before the members are destroyed, so the shared pointers are
        // cleared while their targets still exist.
        Settings::setShared(nullptr);
        platform::ScreensService::setShared(nullptr);
    }
    // Declared before `settings`, which is built from it: members are initialised in order of
    // declaration and destroyed in reverse.
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    platform::MemoryScreens screens;
};

TEST_F(CurrentLayoutTest, MeasuresTheScreenOfTheChoice) {
    screens.list = {screen(1920, 24), placed(2, Rect(1920, 0, 1512, 982), true)};
    // The areas are in global coordinates, so the right one starts at 1920 + 1512 − 660 = 2772.
    // measure() uses only their widths.
    screens.list[1].auxiliaryTopLeftArea = Rect(1920, 950, 660, 32);
    screens.list[1].auxiliaryTopRightArea = Rect(2772, 950, 660, 32);
    screens.list[1].topSafeInset = 32;
    // With the choice left at its initial value, the notched built-in screen is expected although
    // it is second in the list.
    EXPECT_EQ(CameraLayout::current().area, CameraArea::notch);
    settings.displayChoice = DisplayChoice::main;
    // `main` moves to the plain first screen: middle 1920 / 2 = 960, inset 24 + 5 = 29, scale 1920
    // / 1600 = 1.2.
    EXPECT_EQ(CameraLayout::current(), (CameraLayout{CameraArea::none, {0, 34}, 960, 29, 1.2, 24}));
}

// pick() finds nothing in an empty list, so measure() is not reached and current() returns its
// constant layout, whose centre and menu bar height are 0.
TEST_F(CurrentLayoutTest, WithoutScreensTheFixedDropDown) {
    screens.list.clear();
    EXPECT_EQ(CameraLayout::current(), (CameraLayout{CameraArea::none, {185, 32}, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace pelko
