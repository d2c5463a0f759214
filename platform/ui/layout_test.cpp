// Worked sizes for the proposal layout: each case states what the parent offers and what
// the children must end up with.
#include <gtest/gtest.h>

#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "platform/ui/view_node.h"

namespace pelko::ui {
namespace {

// A new set of default values for each call, so no test sees what another one changed.
Env testEnv() { return std::make_shared<EnvironmentValues>(); }
// An empty proposal, {}, offers neither width nor height and so asks for the ideal size.
Size measure(const View& v, ProposedSize p) { return testing::sizeFor(v, p); }
// The frames come in drawing order, backgrounds before what they lie behind. Spacers and stacks
// draw nothing and have no entry, so an index counts drawn views and not children.
std::vector<Rect> leaves(const View& v, Size size) { return testing::drawnFrames(v, size); }

View box(double w, double h) { return View(Color::red).frame(w, h); }

TEST(LayoutTest, StackTakesItsChildrenAndSpacing) {
    View v = HStack(10, {box(50, 20), box(30, 40)});
    // The width is 50 + 10 + 30 = 90 and the height is that of the taller box. The stack keeps to
    // its content and leaves the rest of the offer unused.
    EXPECT_EQ(measure(v, {200, 100}), (Size{90, 40}));
    auto f = leaves(v, {90, 40});
    EXPECT_EQ(f[0], (Rect{0, 10, 50, 20}));  // centred across
    EXPECT_EQ(f[1], (Rect{60, 0, 30, 40}));
}

TEST(LayoutTest, StackGivesTheLeastFlexibleChildItsShareFirst) {
    // The fixed box settles first and takes 40, then the colours split the other 160 into 80 each.
    // Going strictly left to right would give red 200 / 3, about 67, and leave blue with about 93.
    View v = HStack(0, {View(Color::red), box(40, 10), View(Color::blue)});
    auto f = leaves(v, {200, 10});
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], (Rect{0, 0, 80, 10}));
    EXPECT_EQ(f[1], (Rect{80, 0, 40, 10}));
    EXPECT_EQ(f[2], (Rect{120, 0, 80, 10}));
}

TEST(LayoutTest, DefaultSpacingIsEightButNoneBesideSpacers) {
    EXPECT_EQ(measure(HStack({box(10, 10), box(10, 10)}), {100, 10}).width, 28);
    // An EmptyView takes no place in the row, so there is one gap of 8 and not two: 10 + 8 + 10.
    EXPECT_EQ(measure(HStack({box(10, 10), EmptyView(), box(10, 10)}), {100, 10}).width, 28);
    // The spacer stretches over the 80 points the boxes leave, so the stack now fills its offer.
    EXPECT_EQ(measure(HStack({box(10, 10), Spacer(), box(10, 10)}), {100, 10}).width, 100);
}

// offer is the width given to the row, and spacer is the gap expected between the two boxes.
struct SpacerCase {
    double offer;
    double spacer;
};
class SpacerTest : public ::testing::TestWithParam<SpacerCase> {};
TEST_P(SpacerTest, TakesWhatIsLeftButNeverLessThanItsMinimum) {
    View v = HStack(0, {box(50, 10), Spacer(20), box(50, 10)});
    auto f = leaves(v, {GetParam().offer, 10});
    // The spacer draws nothing, so its length is read as the distance between its neighbours.
    EXPECT_DOUBLE_EQ(f[1].minX() - f[0].maxX(), GetParam().spacer);
}
// The boxes need 100, so offers of 300 and 120 leave 200 and 20. An offer of 100 leaves nothing,
// yet the spacer keeps its 20 and the row runs over its offer.
INSTANTIATE_TEST_SUITE_P(Offers, SpacerTest, ::testing::Values(SpacerCase{300, 200}, SpacerCase{120, 20}, SpacerCase{100, 20}));

TEST(LayoutTest, SpacersTakeOnlyWhatTheOthersLeave) {
    // A text that needs more than half the row is not cut for the spacer beside it.
    Size title = measure(Text("Timer done"), {});
    View v = HStack(0, {Text("Timer done").lineLimit(1), Spacer(8), box(30, 10)});
    // The extra 50 is the box's 30 plus 20 for the spacer, which is more than its minimum of 8.
    // The text must therefore keep its full ideal width.
    auto f = leaves(v, {title.width + 50, 20});
    EXPECT_DOUBLE_EQ(f[0].width(), title.width);
    EXPECT_DOUBLE_EQ(f[1].minX(), title.width + 20);
}

TEST(LayoutTest, AStackHoldingASpacerIsFlexibleToItsParent) {
    // The fixed box is laid out first; the inner stack gets what is left, so nothing overflows.
    View v = HStack({HStack(5, {Spacer(0)}), box(60, 10)});
    // The inner stack absorbs whatever the fixed box leaves, so the total meets the offer exactly,
    // fraction included.
    EXPECT_EQ(measure(v, {98.5, 10}).width, 98.5);
    // With one child there is no gap to add, so the spacing of 5 does not count and the spacer's
    // minimum of 0 is all that remains.
    EXPECT_EQ(measure(HStack(5, {Spacer(0)}), {}).width, 0);  // its ideal size stays the minimum
}

TEST(LayoutTest, DividersSpanTheirStack) {
    // A divider is 1 point thick along the stack and as long as the stack is across. Blue gets 500
    // - 210 - 1 = 289.
    auto across = leaves(HStack(0, {box(210, 40), Divider(), View(Color::blue)}), {500, 40});
    EXPECT_EQ(across[1], (Rect{210, 0, 1, 40}));
    EXPECT_EQ(across[2], (Rect{211, 0, 289, 40}));
    // The same view turns into a horizontal line inside a VStack, so it takes its direction from
    // the stack around it.
    auto down = leaves(VStack(0, {box(100, 20), Divider(), box(100, 20)}), {100, 41});
    EXPECT_EQ(down[1], (Rect{0, 20, 100, 1}));
}

TEST(LayoutTest, VStackSharesHeightAndAlignsLeading) {
    // A nullopt height leaves that axis open. The blue view takes what is left of 100 after the
    // box and the gap: 100 - 10 - 4 = 86, starting at 14.
    View v = VStack(HorizontalAlignment::leading, 4, {box(30, 10), View(Color::blue).frame(60, std::nullopt)});
    EXPECT_EQ(measure(v, {100, 100}), (Size{60, 100}));
    auto f = leaves(v, {60, 100});
    EXPECT_EQ(f[0], (Rect{0, 0, 30, 10}));
    EXPECT_EQ(f[1], (Rect{0, 14, 60, 86}));
}

// One row of the table: the frame under test, what its parent offers and the size it must report.
// The name is printed on failure, since the parameters alone say little.
struct FrameCase {
    const char* name;
    FlexFrame frame;
    ProposedSize offer;
    Size expected;
};
class FlexFrameTest : public ::testing::TestWithParam<FrameCase> {};
TEST_P(FlexFrameTest, ClampsTheOfferAndTheChild) {
    // The child is a 50 × 20 box.
    EXPECT_EQ(measure(box(50, 20).frame(GetParam().frame), GetParam().offer), GetParam().expected) << GetParam().name;
}
// The order of the rules matters: an infinite maximum turns the offer into the size, a finite one
// caps it (200 becomes 80), and a minimum wins even over a smaller offer (80 becomes 100). An axis
// without limits keeps the child's size, as the height of 20 shows.
INSTANTIATE_TEST_SUITE_P(
    Frames, FlexFrameTest,
    ::testing::Values(FrameCase{"infinite max width takes the offer", {.maxWidth = infinity}, {200, 100}, {200, 20}},
                      FrameCase{"infinite max without an offer is the child", {.maxWidth = infinity}, {}, {50, 20}},
                      FrameCase{"minimum grows the child", {.minWidth = 100}, {300, 100}, {100, 20}},
                      FrameCase{"minimum beats a smaller offer", {.minWidth = 100}, {80, 100}, {100, 20}},
                      FrameCase{"maximum caps the offer", {.maxWidth = 80, .maxHeight = infinity}, {200, 100}, {80, 100}},
                      FrameCase{"ideal stands in for a missing offer", {.idealWidth = 70, .maxWidth = infinity}, {}, {70, 20}}));

TEST(LayoutTest, FlexibleFrameAlignsItsChild) {
    auto f = leaves(box(50, 20).frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::bottomTrailing}),
                    {200, 100});
    // The frame fills 200 × 100 and the slack all goes before the child: 200 - 50 = 150 and 100 -
    // 20 = 80.
    EXPECT_EQ(f[0], (Rect{150, 80, 50, 20}));
}

TEST(LayoutTest, FixedFrameIsExactWhateverTheChild) {
    // The text needs more room than this, but a fixed frame reports its own size and does not grow
    // with its content.
    EXPECT_EQ(measure(Text("A fairly long line of text").frame(64, 6), {300, 300}), (Size{64, 6}));
    // An axis left open passes the offer through to the colour, which fills it: 50 high here, 300
    // wide in the next line.
    EXPECT_EQ(measure(View(Color::red).frame(64, std::nullopt), {300, 50}), (Size{64, 50}));
    EXPECT_EQ(measure(View(Color::red).frame({.height = 6}), {300, 50}), (Size{300, 6}));
}

TEST(LayoutTest, PaddingAddsPerEdge) {
    // The insets run top, leading, bottom, trailing, so the width grows by 2 + 4 and the height by
    // 1 + 3.
    EXPECT_EQ(measure(box(10, 10).padding(EdgeInsets{1, 2, 3, 4}), {100, 100}), (Size{16, 14}));
    // Padding is taken off the offer before the child sees it and added back afterwards: the
    // colour fills 100 - 40 = 60, and the whole is 100 again.
    EXPECT_EQ(measure(View(Color::red).padding(Edges::horizontal(), 20), {100, 30}), (Size{100, 30}));
    auto f = leaves(View(Color::red).padding(Edges::horizontal(), 20), {100, 30});
    EXPECT_EQ(f[0], (Rect{20, 0, 60, 30}));
}

// A view placed by its padding in a top-left stack, as the lock-screen cover places its
// controls: the stack keeps its size, and the flexible views inside the padded child fill what
// the child's frame gives them from the inset on.
TEST(LayoutTest, PaddingPlacesAChildOfFlexibleViewsInATopLeftStack) {
    // Inside a 120 × 60 frame the spacer gets 60 - 10 - 10 = 40, which pushes the row to the
    // bottom, and the bar gets 120 - 10 - 10 = 100.
    View controls = VStack(
        HorizontalAlignment::leading, 0,
        {box(40, 10), Spacer(0), HStack(0, {box(10, 10), View(Color::blue).frame({.height = 10}), box(10, 10)})});
    View v =
        ZStack(Alignment::topLeading, {View(Color::gray).frame(300, 200),
                                       controls.frame(120, 60).padding(EdgeInsets{.top = 110, .leading = 90}),
                                       View(Color::green).frame(30, 30).padding(EdgeInsets{.top = 10, .leading = 260})})
            .frame(300, 200, Alignment::topLeading);
    EXPECT_EQ(measure(v, {300, 200}), (Size{300, 200}));
    auto f = leaves(v, {300, 200});
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[1], (Rect{90, 110, 40, 10}));
    // The row starts 50 below the top of the controls, at 110 + 50 = 160.
    EXPECT_EQ(f[2], (Rect{90, 160, 10, 10}));
    EXPECT_EQ(f[3], (Rect{100, 160, 100, 10}));  // the flexible bar takes the frame's width, no more
    EXPECT_EQ(f[4], (Rect{200, 160, 10, 10}));
    EXPECT_EQ(f[5], (Rect{260, 10, 30, 30}));
    // The frames above pin the numbers; the picture also covers how the views are painted.
    OffscreenHost host(2);
    EXPECT_TRUE(
        testing::matchesReference(host.render(v, {300, 200}), "platform/ui/testdata/padding_in_top_left_stack.png"));
}

// Padding followed by a flexible frame aligned to the leading edge, as the codex page's cards
// are: each card fills its share of the row and its content keeps the leading inset.
TEST(LayoutTest, PaddingKeepsItsLeadingInsetInALeadingFlexibleFrame) {
    // The order of the modifiers matters: the padding is inside the flexible frame and the
    // background outside it, so the gray fills the whole card while the content stays 12 points
    // in.
    auto card = [](Color tint) {
        return VStack(HorizontalAlignment::leading, 0, {box(40, 10), Spacer(2), View(tint).frame({.height = 7})})
            .padding(12)
            .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading})
            .background(View(Color::gray));
    };
    // The two cards share 300 - 8 = 292, so each is 146 wide and the second starts at 154. Inside
    // the padding 122 points remain for the bar.
    View v = HStack(VerticalAlignment::center, 8, {card(Color::blue), card(Color::green)});
    auto f = leaves(v, {300, 100});
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0], (Rect{0, 0, 146, 100}));
    EXPECT_EQ(f[1], (Rect{12, 12, 40, 10}));
    // The height inside the padding is 76, of which the spacer takes 76 - 10 - 7 = 59, so the bar
    // starts at 12 + 10 + 59 = 81.
    EXPECT_EQ(f[2], (Rect{12, 81, 122, 7}));
    EXPECT_EQ(f[3], (Rect{154, 0, 146, 100}));
    EXPECT_EQ(f[4], (Rect{166, 12, 40, 10}));
    EXPECT_EQ(f[5], (Rect{166, 81, 122, 7}));
    OffscreenHost host(2);
    EXPECT_TRUE(
        testing::matchesReference(host.render(v, {300, 100}), "platform/ui/testdata/padding_in_leading_frame.png"));
}

TEST(LayoutTest, OverlayAndBackgroundTakeThePrimarysSize) {
    View v = box(40, 20).background(View(Color::blue)).overlay(box(10, 10), Alignment::topTrailing);
    EXPECT_EQ(measure(v, {200, 200}), (Size{40, 20}));
    auto f = leaves(v, {40, 20});
    ASSERT_EQ(f.size(), 3u);
    // The blue view has no size of its own and fills the box it lies behind. The overlay keeps its
    // 10 × 10 and is placed at 40 - 10 = 30.
    EXPECT_EQ(f[0], (Rect{0, 0, 40, 20}));   // background first
    EXPECT_EQ(f[2], (Rect{30, 0, 10, 10}));  // overlay in the corner
}

TEST(LayoutTest, TextWrapsTruncatesOrKeepsItsIdealWidth) {
    const std::string s = "A long title that will not fit in the space";
    Size natural = measure(Text(s), {});
    Size oneLine = measure(Text(s).lineLimit(1), {80, 100});
    Size wrapped = measure(Text(s), {80, 100});
    Size fixed = measure(Text(s).fixedSize(), {80, 100});
    // This guards the cases below: a text that fitted into 80 points would pass them without
    // wrapping or being cut.
    EXPECT_GT(natural.width, 200);
    EXPECT_LE(oneLine.width, 80);
    EXPECT_DOUBLE_EQ(oneLine.height, natural.height);
    EXPECT_LE(wrapped.width, 80);
    // More than 200 points of text in lines of at most 80 needs three lines or more, hence over
    // twice the height of one.
    EXPECT_GT(wrapped.height, 2 * natural.height);
    EXPECT_EQ(fixed, natural);
}

TEST(LayoutTest, MinimumScaleFactorShrinksBeforeTruncating) {
    const std::string s = "Shrinks to fit";
    Size natural = measure(Text(s), {});
    // The text is offered 80% of its ideal width and may shrink to 50%, so a smaller font can fit
    // it without cutting.
    Size shrunk = measure(Text(s).lineLimit(1).minimumScaleFactor(0.5), {natural.width * 0.8, 100});
    EXPECT_LE(shrunk.width, natural.width * 0.8 + 0.01);
    // Truncation would keep the full line height; a lower line shows that the font itself shrank.
    EXPECT_LT(shrunk.height, natural.height);
}

TEST(LayoutTest, LayoutPriorityIsOfferedSpaceFirst) {
    View v = HStack(0, {Text("Left side text").lineLimit(1), Text("Right side").lineLimit(1).layoutPriority(1)});
    Size right = measure(Text("Right side"), {});
    // Both texts would like more than this row has. The right one is served first and keeps its
    // ideal width, and the left one has to make do with the remaining 20.
    auto f = leaves(v, {right.width + 20, 40});
    ASSERT_EQ(f.size(), 2u);
    EXPECT_DOUBLE_EQ(f[1].width(), right.width);
    EXPECT_LE(f[0].width(), 20.0001);
}

TEST(LayoutTest, FirstTextBaselinesLineUp) {
    View v = HStack(VerticalAlignment::firstTextBaseline, 4, {Text("Big").font(Font::system(24)), Text("small").font(Font::system(10))});
    TextStyle bigStyle, smallStyle;
    bigStyle.font = Font::system(24);
    smallStyle.font = Font::system(10);
    // The engine is asked with the same fonts as the views, which gives the distance from the top
    // of each text to its first baseline. Top plus that distance must be equal for both, although
    // the sizes are 24 and 10.
    auto big = TextEngine::shared().measure("Big", bigStyle, std::nullopt);
    auto small = TextEngine::shared().measure("small", smallStyle, std::nullopt);
    auto f = leaves(v, {200, 100});
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NEAR(f[0].minY() + big.firstBaseline, f[1].minY() + small.firstBaseline, 1e-6);
}

TEST(LayoutTest, AlignmentGuideMovesAChild) {
    View v = VStack(HorizontalAlignment::leading, 0,
                    {box(20, 10), box(20, 10).alignmentGuide(HorizontalAlignment::leading, [](const ViewDimensions& d) {
                         return d.width / 2;
                     })});
    auto f = leaves(v, {100, 100});
    // The check compares the two boxes with each other, so it does not depend on where the stack
    // as a whole is placed.
    EXPECT_EQ(f[0].minX() + 10, f[1].minX() + 20);
}

TEST(LayoutTest, GeometryReaderReadsTheOffer) {
    Size seen;
    // The closure runs during layout, once the offer is known, and may run more than once. seen
    // keeps the size of the last run.
    View v = GeometryReader([&](Size s) {
        seen = s;
        return View(Color::red).frame(s.width * 0.25, std::nullopt, Alignment::leading);
    });
    // The fixed frame passes 56 × 6 on to the reader whatever is offered outside it, and a quarter
    // of 56 is 14.
    auto f = leaves(v.frame(56, 6), {100, 100});
    EXPECT_EQ(seen, (Size{56, 6}));
    EXPECT_EQ(f[0].width(), 14);
}

TEST(LayoutTest, ViewThatFitsTakesTheFirstThatFits) {
    // The candidates are tried in the order given, so they go from widest to narrowest: 120 does
    // not fit into 100, and 80 does.
    View v = ViewThatFits({box(120, 10), box(80, 10), box(40, 10)});
    EXPECT_EQ(measure(v, {100, 50}).width, 80);
    EXPECT_EQ(measure(v, {30, 50}).width, 40);  // none fits: the last
}

TEST(LayoutTest, GridSharesWidthAmongFlexibleColumns) {
    std::vector<View> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(View(Color::red).frame(std::nullopt, 20));
    View v = LazyVGrid({GridItem::flexible(), GridItem::flexible(), GridItem::flexible()}, 6, cells);
    auto f = leaves(v, {320, 200});
    ASSERT_EQ(f.size(), 5u);
    // Two gaps of 8 between the three columns leave 304 points, about 101.3 for each.
    EXPECT_NEAR(f[0].width(), (320 - 16) / 3.0, 1e-9);
    // The fourth cell opens the second row, one cell height and one line gap down: 20 + 6. Two
    // rows make 2 × 20 + 6 = 46.
    EXPECT_NEAR(f[3].minY() - f[0].minY(), 26, 1e-9);
    EXPECT_EQ(measure(v, {320, 200}).height, 46);
}

TEST(LayoutTest, ScrollViewOffersItsContentUnlimitedLength) {
    View content = VStack(0, {box(50, 300), box(50, 300)});
    // The content is 600 high and 50 wide, but the scroll view reports just what it was offered;
    // the content's length does not push its parent apart.
    EXPECT_EQ(measure(ScrollView(Axis::vertical, content), {100, 200}), (Size{100, 200}));
}

TEST(LayoutTest, MeasurementsAreCachedWithinAPass) {
    View v = HStack({Text("One"), Text("Two"), Spacer(), Text("Three")}).padding(4).frame({.maxWidth = infinity});
    OffscreenHost host(1);
    host.render(v, {300, 40});
    int first = host.lastMeasureCalls();
    // A pass of its own, apart from the host's, so its counter starts with this test's calls. Both
    // measurements use the same offer and the same environment object.
    LayoutPass pass;
    auto env = testEnv();
    pass.measure(*v.node(), {300, 40}, env);
    int calls = pass.measureCalls;
    pass.measure(*v.node(), {300, 40}, env);
    // The second request must be answered from what the pass remembers, for the root and so for
    // all the views under it.
    EXPECT_EQ(pass.measureCalls, calls);
    EXPECT_LT(first, 40);  // each text measured a handful of times at most
}

struct Model {
    std::string title;
};
// The two members are what EnvironmentValues needs of a key: the type of its value, and what get
// returns when nothing was set.
struct AccentKey {
    using Value = double;
    static double defaultValue() { return 10; }
};

TEST(EnvironmentTest, ObjectsAndValuesReachTheViewsInside) {
    auto model = std::make_shared<Model>(Model{"From the model"});
    std::string seenTitle;
    double seenAccent = 0;
    bool seenGlass = false;
    ColorScheme seenScheme = ColorScheme::light;
    View reader = EnvironmentReader([&](const EnvironmentValues& env) {
        // object returns null when no model was put in, so it is tested before the title is read.
        seenTitle = env.object<Model>() ? env.object<Model>()->title : "";
        seenAccent = env.get<AccentKey>();
        seenGlass = env.onGlass;
        seenScheme = env.colorScheme;
        return View(Color::red).frame(seenAccent, seenAccent);
    });
    EXPECT_EQ(measure(reader, {100, 100}), (Size{10, 10}));  // the key's default
    // The modifiers go around the reader, since values flow inwards. The key is named as a
    // template argument because the number 24 alone cannot tell which entry to set.
    View inside = reader.environment<AccentKey>(24).onGlass(true).colorScheme(ColorScheme::dark).environmentObject(model);
    EXPECT_EQ(measure(inside, {100, 100}), (Size{24, 24}));
    // The seen values were written by the closure while measuring inside, so these checks must
    // follow that call.
    EXPECT_EQ(seenTitle, "From the model");
    EXPECT_TRUE(seenGlass);
    EXPECT_EQ(seenScheme, ColorScheme::dark);
}

TEST(LayoutTest, NestedStacksMeasureEachViewAFewTimesOnly) {
    View v = Text("Leaf");
    // Each round wraps the whole tree so far in another stack, with the kinds alternating. If
    // every stack measured its child just twice without remembering, eight levels would already
    // ask the leaf 2^8 = 256 times.
    for (int depth = 0; depth < 8; ++depth)
        v = (depth % 2 ? HStack(VerticalAlignment::firstTextBaseline, 4, {v, Text("Side")})
                       : VStack(HorizontalAlignment::leading, 4, {v, Spacer(), Text("Below")}))
                .padding(2);
    OffscreenHost host(1);
    host.render(v, {600, 600});
    // About forty views: each is measured for a handful of offers, not once per ancestor.
    EXPECT_LT(host.lastMeasureCalls(), 400) << host.lastMeasureCalls();
}

TEST(IdentityTest, ExplicitIdsMakeANewNodeAndPlacesKeepTheirs) {
    OffscreenHost host(1);
    // The id is on the colour inside the stack, so the stack keeps its place in all three renders
    // and only the child's identity varies.
    auto card = [](const std::string& id, double w) { return VStack({View(Color::red).frame(w, 10).id(id)}); };
    host.render(card("a", 20), {100, 100});
    host.render(card("a", 40), {100, 100});
    const RenderNode* kept = host.renderTree()->children.front().get();
    // The width changed from 20 to 40 under the same id, which updates the existing node; a view
    // counts as new by its identity and not by its values.
    EXPECT_FALSE(kept->isNew);
    EXPECT_EQ(kept->presented.frame.width(), 40);
    host.render(card("b", 40), {100, 100});
    // The size is the same as before and only the id differs, so the id alone makes the node new.
    // It is fetched from the tree again because the render may have freed the one kept points to.
    EXPECT_TRUE(host.renderTree()->children.front()->isNew);
}

}  // namespace
}  // namespace pelko::ui
