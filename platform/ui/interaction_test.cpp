// Synthetic pointer events through the host's hit tester: taps, drags, hover, scrolls,
// buttons and their pressed look, context menus, tooltips, accessibility and drops.
#include <gtest/gtest.h>

#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"

namespace pelko::ui {
namespace {

// Two 40 × 40 squares side by side at x 0 and x 60.
View pair(View left, View right) {
    // The row is 40 + 20 + 40 = 100 wide, the same as the frame, so alignment has no slack to
    // distribute. Tests can count on left covering x 0–40, a gap at 40–60 and right covering
    // 60–100.
    return HStack(20, {std::move(left), std::move(right)}).frame(100, 40, Alignment::leading);
}
View square(Color c = Color::red) { return View(c).frame(40, 40); }

TEST(InteractionTest, TapsAndDoubleTapsGoToTheViewUnderThePointer) {
    OffscreenHost host(1);
    std::vector<std::string> got;
    host.render(pair(square().onTapGesture([&] { got.push_back("left"); }),
                     square().onTapGesture(2, [&] { got.push_back("right twice"); })),
                {100, 40});
    // The release is 2 points right and 1 down of the press but still over the same square, so it
    // counts as a tap.
    host.pointerDown({10, 10});
    host.pointerUp({12, 11});
    host.pointerDown({70, 10});
    host.pointerUp({70, 10});  // one click: the double tap waits
    // The click count travels with the press as its third argument, so the test states the second
    // click itself and needs no timing.
    host.pointerDown({70, 10}, MouseButton::primary, 2);
    host.pointerUp({70, 10});
    host.pointerDown({50, 10});  // the gap between them
    host.pointerUp({50, 10});
    host.pointerDown({10, 10});
    // The press began on the left square and ends on the right one, and neither may react. The
    // list below would show a second "left" if the press alone decided the tap.
    host.pointerUp({70, 10});  // released elsewhere: no tap
    EXPECT_EQ(got, (std::vector<std::string>{"left", "right twice"}));
}

TEST(InteractionTest, AHigherZIndexIsDrawnOverItsLaterSiblingAndTakesThePointerFirst) {
    // Both rounds build the same overlap and differ only in the z index, so the unraised round
    // pins the default order: the later sibling wins.
    for (bool raised : {false, true}) {
        OffscreenHost host(1);
        std::string tapped;
        // The left square moved onto the right one, as a dragged tile is.
        View left = square(Color::red).offset(60, 0).onTapGesture([&] { tapped = "left"; });
        Bitmap picture = host.render(pair(raised ? left.zIndex(1) : left,
                                          square(Color::blue).onTapGesture([&] { tapped = "right"; })),
                                     {100, 40});
        // After the offset both squares cover x 60–100, so this point lies in both and the order
        // alone decides who gets the tap.
        host.pointerDown({80, 20});
        host.pointerUp({80, 20});
        EXPECT_EQ(tapped, raised ? "left" : "right");
        const uint32_t top = picture.pixel(80, 20);  // ARGB
        // Red sits in bits 16–23 and blue in the lowest byte. Comparing the two tells which square
        // is on top without depending on the exact shades of the palette.
        EXPECT_EQ(((top >> 16) & 0xFF) > (top & 0xFF), raised) << "raised " << raised;
    }
}

TEST(InteractionTest, ADragStartsAtItsMinimumDistanceInLocalOrGlobalSpace) {
    struct Case {
        double minimum;
        CoordinateSpace space;
        Point release;
        std::optional<Point> ended;  // none: the drag never began
        size_t changes;
    };
    // Each case presses at (60, 10), the left edge of the right square, so local x is global x
    // minus 60: a release at 85 reads 25 locally and 85 globally. The first case ends 6 across and
    // 4 down, about 7.2 points away, which stays under the minimum of 10.
    const Case cases[] = {
        {10, CoordinateSpace::local, {66, 14}, std::nullopt, 0},      // moved 7: no drag
        {10, CoordinateSpace::local, {85, 10}, Point{25, 10}, 2},     // local to the right square
        {10, CoordinateSpace::global, {85, 10}, Point{85, 10}, 2},
        {0, CoordinateSpace::local, {60, 10}, Point{0, 10}, 4},       // a plain click counts
    };
    for (const auto& c : cases) {
        OffscreenHost host(1);
        std::optional<Point> ended;
        size_t changes = 0;
        DragGesture drag{c.minimum, c.space, [&](const DragValue&) { ++changes; },
                         [&](const DragValue& v) { ended = v.location; }};
        host.render(pair(square(), square().gesture(drag)), {100, 40});
        host.pointerDown({60, 10});
        // This move is 5 across and 3 down, about 5.8 points. It is too short for a minimum of 10,
        // but already a change when the minimum is 0.
        host.pointerMoved({65, 13});
        host.pointerMoved(c.release);
        // The repeated position is reported again, which gives the 2 changes of the middle cases.
        // With a minimum of 0 the press and the first move add one each, making 4. The release
        // calls onEnded and adds no change.
        host.pointerMoved(c.release);
        host.pointerUp(c.release);
        EXPECT_EQ(ended.has_value(), c.ended.has_value());
        // Reading an empty optional is undefined, and the check above does not stop the test when
        // it fails, so both sides are tested before their points are compared.
        if (ended && c.ended) {
            EXPECT_DOUBLE_EQ(ended->x, c.ended->x);
            EXPECT_DOUBLE_EQ(ended->y, c.ended->y);
        }
        EXPECT_EQ(changes, c.changes) << c.minimum;
    }
}

TEST(InteractionTest, HoverEntersAndLeaves) {
    OffscreenHost host(1);
    std::vector<std::string> got;
    host.render(pair(square().onHover([&](bool in) { got.push_back(in ? "in" : "out"); }), square()), {100, 40});
    host.pointerMoved({10, 10});
    // A move within the same square must not report a second "in"; only crossing its edge calls
    // the handler.
    host.pointerMoved({20, 20});
    host.pointerMoved({70, 10});
    host.pointerMoved({10, 10});
    // Leaving the host altogether sends no further move, so this call has to deliver the last
    // "out".
    host.pointerExited();
    EXPECT_EQ(got, (std::vector<std::string>{"in", "out", "in", "out"}));
}

TEST(InteractionTest, ScrollsReachTheInnermostHandler) {
    OffscreenHost host(1);
    double outer = 0, inner = 0;
    // The inner handler sits on the left square and the outer one on the whole row. Separate sums
    // show whether a scroll went to one handler or to both.
    host.render(pair(square().onScrollWheel([&](const ScrollEvent& e) { inner += e.deltaY; }), square())
                    .onScrollWheel([&](const ScrollEvent& e) { outer += e.deltaY; }),
                {100, 40});
    EXPECT_TRUE(host.scrollWheel({{10, 10}, 0, 3}));
    // The right square has no handler of its own, so the event climbs to the row's.
    EXPECT_TRUE(host.scrollWheel({{70, 10}, 0, 2}));
    EXPECT_FALSE(host.scrollWheel({{50, 10}, 0, 1})) << "nothing is drawn in the gap";
    // Had the inner scroll also bubbled up, outer would be 3 + 2 = 5.
    EXPECT_EQ(inner, 3);
    EXPECT_EQ(outer, 2);
}

TEST(InteractionTest, AContentShapeTakesThePointerWhereNothingIsDrawn) {
    OffscreenHost host(1);
    int taps = 0;
    // A 2 point stroke leaves the middle of the circle undrawn, so a tap at (20, 20) can land only
    // because of the content shape.
    View ring = Circle().stroke(Color::white, 2).frame(40, 40);
    host.render(ring.contentShape(Circle()).onTapGesture([&] { ++taps; }).frame(40, 40), {40, 40});
    host.pointerDown({20, 20});
    host.pointerUp({20, 20});
    // From the centre this is 18 points each way, about 25.5 in all, beyond the radius of 20
    // although it is inside the square frame.
    host.pointerDown({2, 2});  // outside the circle
    host.pointerUp({2, 2});
    EXPECT_EQ(taps, 1);
}

TEST(ButtonTest, APressShowsThePressedStyleAndAReleaseOnTheButtonRunsIt) {
    // Time moves only through advance, which makes the easing repeatable. The loop is declared
    // before the host that holds its address, so it is destroyed after it.
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(1, {}, &loop);
    int runs = 0;
    // The animation is tied to isPressed, so a change of that flag is what starts the easing
    // between 1 and 0.9.
    ButtonStyle shrink([](const ButtonConfiguration& c) {
        return c.label.scaleEffect(c.isPressed ? 0.9 : 1).animation(Animation::easeOut(0.12), c.isPressed);
    });
    host.render(Button([&] { ++runs; }, square()).buttonStyle(shrink), {40, 40});
    // The node is looked up anew on each call because a press or a tick may rebuild the tree. The
    // value read is the presented one, which lags behind the target while the animation runs.
    auto scale = [&] {
        return host.renderTree()->find("/button/anim/scale")->presented.scale.width;
    };
    host.pointerDown({20, 20});
    EXPECT_EQ(scale(), 1) << "the pressed look eases in";
    // 0.2 seconds is past the 0.12 of the easing, so the tick lands on the final value and not
    // somewhere between.
    loop.advance(0.2);
    host.tick();
    EXPECT_DOUBLE_EQ(scale(), 0.9);
    host.pointerMoved({60, 60});  // off the button: not pressed any more
    EXPECT_TRUE(host.pressedButton().empty());
    // Coming back while the button is still held presses it again, so sliding off does not cancel
    // the press for good.
    host.pointerMoved({20, 20});
    EXPECT_FALSE(host.pressedButton().empty());
    host.pointerUp({20, 20});
    // The action has run by the time pointerUp returns, before the release animation has had any
    // time to play.
    EXPECT_EQ(runs, 1);
    loop.advance(0.2);
    host.tick();
    EXPECT_DOUBLE_EQ(scale(), 1);
    host.pointerDown({20, 20});
    host.pointerUp({60, 60});  // released off the button
    // The count is still 1 from the first press: letting go outside is how a user backs out.
    EXPECT_EQ(runs, 1);
}

TEST(ButtonTest, ADisabledButtonTakesNoPress) {
    OffscreenHost host(1);
    int runs = 0;
    host.render(Button([&] { ++runs; }, square()).disabled(true), {40, 40});
    host.pointerDown({20, 20});
    EXPECT_TRUE(host.pressedButton().empty());
    host.pointerUp({20, 20});
    EXPECT_EQ(runs, 0);
    // No style is set here, so this also shows that the plain style is what a button gets by
    // default.
    EXPECT_NEAR(host.renderTree()->find("/button/opacity")->presented.opacity, 0.5, 1e-9) << "the plain style dims it";
}

TEST(ContextMenuTest, ASecondaryClickAsksTheHostToShowTheMenuAndAnItemRunsItsAction) {
    OffscreenHost host(1);
    std::vector<std::string> ran;
    // The third value of an entry is its disabled flag, so "Put First" is listed but cannot be
    // chosen.
    host.render(pair(square().contextMenu({{"Put First", [&] { ran.push_back("first"); }, true},
                                           MenuItem::separator(),
                                           {"Add More…", [&] { ran.push_back("more"); }}}),
                     square()),
                {100, 40});
    std::optional<ContextMenu> shown;
    // The handler copies the menu into shown, so the entries can be inspected and run after the
    // click has returned.
    host.showContextMenu = [&](const ContextMenu& m) { shown = m; };
    host.pointerDown({70, 10}, MouseButton::secondary);
    EXPECT_FALSE(shown);
    host.pointerDown({10, 10}, MouseButton::secondary);
    ASSERT_TRUE(shown);
    // An ASSERT, because the lines below index three items and must not run on a shorter list.
    ASSERT_EQ(shown->items.size(), 3u);
    EXPECT_TRUE(shown->items[0].disabled);
    EXPECT_TRUE(shown->items[1].divider);
    // The host plays the part of the drawn menu here: opening it runs nothing, and an action runs
    // only when it is called.
    shown->items[2].action();
    EXPECT_EQ(ran, std::vector<std::string>{"more"});
}

TEST(CursorTest, ButtonsPointAGrabbableViewHoldsItsClosedHandWhileThePressLasts) {
    OffscreenHost host(1);
    std::vector<Cursor> changes;
    host.cursorChanged = [&](Cursor c) { changes.push_back(c); };
    DragGesture drag;
    // With no minimum distance the press itself begins the drag, so the closed hand is due before
    // the pointer moves.
    drag.minimumDistance = 0;
    View grab = square().gesture(drag).cursor(Cursor::openHand, Cursor::closedHand);
    // A button with a cursor of its own keeps it; a disabled button points at nothing.
    View beam = Button([] {}, square().cursor(Cursor::iBeam));
    // The rows make a two by two grid of squares: a plain button at the top left, the grabbable
    // square at the top right, the text-cursor button at the bottom left and the disabled one at
    // the bottom right.
    host.render(VStack(0, {pair(Button([] {}, square()), grab), pair(beam, Button([] {}, square()).disabled(true))}),
                {100, 80});
    host.pointerMoved({10, 10});
    EXPECT_EQ(host.cursor(), Cursor::pointingHand);
    host.pointerMoved({70, 10});
    EXPECT_EQ(host.cursor(), Cursor::openHand);
    host.pointerDown({70, 10});
    EXPECT_EQ(host.cursor(), Cursor::closedHand);
    host.pointerMoved({10, 50});  // dragged off it: still closed
    EXPECT_EQ(host.cursor(), Cursor::closedHand);
    host.pointerUp({10, 50});
    // The release ends the hold, and the cursor is worked out again from what lies under the
    // pointer, now the bottom left button, without waiting for a move.
    EXPECT_EQ(host.cursor(), Cursor::iBeam);
    host.pointerMoved({70, 50});
    EXPECT_EQ(host.cursor(), Cursor::arrow);
    host.pointerMoved({70, 10});
    host.pointerExited();
    EXPECT_EQ(host.cursor(), Cursor::arrow);
    // The list holds changes only: the arrow at the start is not reported, and the move made
    // during the drag adds no entry because the closed hand stayed.
    EXPECT_EQ(changes, (std::vector<Cursor>{Cursor::pointingHand, Cursor::openHand, Cursor::closedHand, Cursor::iBeam,
                                            Cursor::arrow, Cursor::openHand, Cursor::arrow}));
}

TEST(AccessibilityTest, LabelsTooltipsAndActionsAreKeptAsData) {
    OffscreenHost host(1);
    int led = 0;
    host.render(pair(square().help("Pelko Settings").accessibilityLabel("Pelko Settings"),
                     square()
                         .accessibilityElementIgnoringChildren()
                         .accessibilityLabel("Timer. Click to show it in the notch")
                         .accessibilityAddTraits({.isButton = true})
                         .accessibilityAction([&] { ++led; }))
                    .overlay(Text("hidden").accessibilityHidden(true)),
                {100, 40});
    EXPECT_EQ(host.helpAt({10, 10}), "Pelko Settings");
    EXPECT_FALSE(host.helpAt({70, 10}));
    auto elements = host.accessibilityElements();
    // The hidden overlay text would make a third element if it were not left out.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].label, "Pelko Settings");
    EXPECT_EQ(elements[1].label, "Timer. Click to show it in the notch");
    EXPECT_TRUE(elements[1].traits.isButton);
    ASSERT_TRUE(elements[1].action);
    elements[1].action();
    EXPECT_EQ(led, 1);
}

TEST(DropTest, FilesDropOnlyWhereTheirTypeIsAccepted) {
    OffscreenHost host(1);
    std::vector<std::string> got;
    // The return value tells the host whether the drop was taken. It is always true here, so a
    // false from drop means the handler was not reached.
    auto take = [&](const std::vector<DropItem>& items) {
        for (const auto& i : items) got.push_back(i.value);
        return true;
    };
    host.render(pair(square().onDrop({kFileURLType}, take), square().onDrop({}, take)), {100, 40});
    // The text item is mixed in to show that a view accepting the drop still receives only the
    // items of its accepted types.
    std::vector<DropItem> items{{kFileURLType, "file:///tmp/a.txt"}, {"public.text", "hello"}};
    EXPECT_TRUE(host.acceptsDrop({10, 10}, {kFileURLType}));
    EXPECT_FALSE(host.acceptsDrop({70, 10}, {kFileURLType}));
    // An empty list of types accepts nothing, so take is not called and the result below holds one
    // entry.
    EXPECT_FALSE(host.drop({70, 10}, items));
    EXPECT_TRUE(host.drop({10, 10}, items));
    EXPECT_EQ(got, std::vector<std::string>{"file:///tmp/a.txt"});
}

TEST(DragOutTest, DraggingAPictureOutHandsItsItemToTheHost) {
    OffscreenHost host(1);
    std::optional<DragItem> began;
    host.beginDragOut = [&](const DragItem& item) { began = item; };
    host.render(square().onDrag([] { return DragItem{"/tmp/shot.png", {}}; }), {40, 40});
    host.pointerDown({10, 10});
    host.pointerMoved({11, 10});
    // A move of 1 point must not start a drag-out, or a slightly shaky click would. The next move
    // is 20 points from the press, which is enough.
    EXPECT_FALSE(began);
    host.pointerMoved({30, 10});
    ASSERT_TRUE(began);
    EXPECT_EQ(began->filePath, "/tmp/shot.png");
}

}  // namespace
}  // namespace pelko::ui
