// Pictures of the notch view kit, drawn as the notch draws them (dark scheme, white foreground).
#include <gtest/gtest.h>

#include "notch/alert_card.h"
#include "notch/glass.h"
#include "notch/notch_shape.h"
#include "notch/resting_handle.h"
#include "notch/status_widgets.h"
#include "notch/wings.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using ui::testing::matchesReference;

// Set explicitly because a host without it would draw with the default scheme and foreground, and
// the references would no longer match.
EnvironmentValues notchEnvironment() {
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = ui::Color::white;
    return env;
}

// Each picture gets a host of its own, so no state passes from one drawing to the next.
Bitmap draw(const View& v, Size size) {
    OffscreenHost host(2, notchEnvironment());
    return host.render(v, size);
}

// A grey surround against which the black shapes' outlines show. Its padding adds 16 to both
// dimensions, which the picture sizes below allow for: a 352 × 32 notch needs 368 × 48.
View desk(View v) { return v.padding(8).background(View(ui::Color::level(0.32))); }

// The first two widths are a 200-point body plus both flares: 200 + 2 × 6 = 212 and 200 + 2 × 14 =
// 228. The third is the floating form, whose radius of 100 is capped at half the height, 16; the
// last has no radii and is a plain rectangle. Together with the gaps they take 696 × 110, or 712 ×
// 126 on the desk.
TEST(NotchKitPictures, NotchShapes) {
    View v = HStack(12, {
                            NotchShape(6, 12).fill(ui::Color::black).frame(212, 32),
                            NotchShape(14, 32).fill(ui::Color::black).frame(228, 110),
                            NotchShape(0, 100, true).fill(ui::Color::black).frame(180, 32),
                            NotchShape(0, 0).fill(ui::Color::black).frame(40, 32),
                        });
    EXPECT_TRUE(matchesReference(draw(desk(v), {720, 130}), "notch/testdata/notch_shapes.png"));
}

TEST(NotchKitPictures, ClosedNotchWithWings) {
    // The battery presentation: 200 × 32 housing, wings of 60.
    View left = HStack(5, {SystemImage("bolt.fill").foregroundStyle(ui::Color::green), Text("Charging")})
                    .font(Font::system(12, FontWeight::semibold));
    View right = HStack(6, {Text("80%").font(Font::system(12, FontWeight::semibold).monospacedDigit()), BatteryGlyph(80, true)});
    // The row is 180 + 2 × 80 = 340 wide and the padding brings it to 352. That padding equals the
    // top radius, so the wings stay between the body's sides and out of the flares.
    View body = ZStack(Alignment::top, {View(ui::Color::black), Wings(180, 80, left, right).padding(Edges::horizontal(), 6)})
                    .frame(352, 32)
                    .clipShape(NotchShape(6, 12));
    EXPECT_TRUE(matchesReference(draw(desk(body), {368, 48}), "notch/testdata/closed_wings.png"));
}

// Both buttons draw their fallback fill here, the orange one with a tint and the other without.
// Their height is fixed at 30 while the width follows the text.
TEST(NotchKitPictures, RestingHandleAndGlassButtons) {
    View buttons = HStack(8, {
                                 Text("Snooze").font(Font::system(13, FontWeight::semibold)).foregroundStyle(ui::Color::black)
                                     .padding(Edges::horizontal(), 14).frame(std::nullopt, 30)
                                     .modifier(glassBackground(Capsule(), ui::Color::orange, ui::Color::orange)),
                                 Text("Stop").font(Font::system(13, FontWeight::semibold))
                                     .padding(Edges::horizontal(), 14).frame(std::nullopt, 30)
                                     .modifier(glassBackground(Capsule(), ui::Color::white.opacity(0.16))),
                             });
    // The panel draws its black fallback as a plain background, so the corner radius of 16 does
    // not round it. The modifier comes after the padding so that the black covers the padding too.
    View panel = VStack(10, {buttons, RestingHandle()}).padding(12).modifier(PanelGlass{true, RoundedRectangle(16)});
    EXPECT_TRUE(matchesReference(draw(desk(panel), {200, 96}), "notch/testdata/handle_and_buttons.png"));
}

TEST(NotchKitPictures, StatusWidgets) {
    // The levels 20 and 21 stand side by side, here and in the glyphs, so that a change between
    // them shows; 12, 0 and 100 cover the low and full ends.
    View rings = HStack(10, {BatteryRing(64, true), BatteryRing(12, true), BatteryRing(20, true), BatteryRing(21, true),
                             BatteryRing(100, true), BatteryRing(80, false)});
    View glyphs = HStack(10, {BatteryGlyph(100, false), BatteryGlyph(21, false), BatteryGlyph(20, false),
                              BatteryGlyph(0, false), BatteryGlyph(50, true)});
    // 1.3 and -0.2 lie outside the range and must come out as a full and an empty bar. This is the
    // widest row: 4 × 56 + 3 × 10 = 254, plus 8 and 16 of padding, fits the 280 of the picture.
    View bars = HStack(10, {LevelBar(0.3, ui::Color::white).frame(56, 6), LevelBar(1.3, ui::Color::white).frame(56, 6),
                            LevelBar(-0.2, ui::Color::white).frame(56, 6), LevelBar(0.6, ui::Color::orange).frame(56, 6)});
    View v = VStack(12, {rings, glyphs, bars}).padding(4);
    EXPECT_TRUE(matchesReference(draw(desk(v.background(View(ui::Color::black))), {280, 100}), "notch/testdata/status_widgets.png"));
}

TEST(NotchKitPictures, HeadphonesActivity) {
    AppearFlag shown;
    shown.shown = true;
    // Left as constructed, to draw the activity before its flag is set.
    AppearFlag hidden;
    auto closed = [](View content) {
        return ZStack({View(ui::Color::black), content}).frame(272, 32).clipShape(NotchShape(6, 12));
    };
    // In turn: a single level, two buds with different levels, no level at all, and the two buds
    // again with the flag unset. The widths 200 + 2 × 30 and 120 + 2 × 70 both give 260, which
    // with 12 of padding fills the 272 of the frame.
    View v = VStack(8, {
                           closed(AirPodsActivity({"airpodsmax", 64, std::nullopt, std::nullopt}, 200, 30, shown).padding(Edges::horizontal(), 6)),
                           closed(AirPodsActivity({"airpods", std::nullopt, 40, 12}, 200, 30, shown).padding(Edges::horizontal(), 6)),
                           closed(AirPodsActivity({"airpods", std::nullopt, std::nullopt, std::nullopt}, 120, 70, shown).padding(Edges::horizontal(), 6)),
                           closed(AirPodsActivity({"airpods", std::nullopt, 40, 12}, 200, 30, hidden).padding(Edges::horizontal(), 6)),
                       });
    EXPECT_TRUE(matchesReference(draw(desk(v), {290, 170}), "notch/testdata/headphones_activity.png"));
}

// The ids are new on every call, so a picture that matches its reference cannot depend on them.
// The actions carry empty handlers because nothing is pressed.
NotchAlert timerAlert() {
    NotchAlert a;
    a.symbol = "timer";
    a.tint = colors::orange;
    a.title = "Timer done";
    a.subtitle = "5 min timer";
    a.ringing = true;
    a.actions = {NotchAlert::Action{Uuid::make(), "Repeat", false, {}}, NotchAlert::Action{Uuid::make(), "Stop", true, {}}};
    return a;
}

// The side padding of 14 equals the top radius, which keeps the card between the body's straight
// sides.
View alertBody(const NotchAlert& alert, double header) {
    return ZStack(Alignment::top, {View(ui::Color::black), AlertCard(alert, header).padding(Edges::horizontal(), 14)})
        .frame(448, 110)
        .clipShape(NotchShape(14, 32));
}

// The four cards of the alert picture; the last one's subtitle as given.
View alertCards(const std::string& batteryLeft) {
    // Starts as the timer alert and keeps its ringing state, but with a title, a subtitle and a
    // button label that are all long, so that they compete for one row's width.
    NotchAlert longOne = timerAlert();
    longOne.title = "A very long title that cannot possibly fit on the card";
    longOne.subtitle = "And a subtitle that is much too long for one line as well";
    longOne.actions = {NotchAlert::Action{Uuid::make(), "Open in the browser", true, {}}};
    longOne.tint = colors::blue;
    longOne.symbol = "arrow.down.circle.fill";

    NotchAlert picture;
    picture.symbol = "camera.viewfinder";
    picture.tint = colors::teal;
    picture.title = "Screenshot";
    picture.subtitle = "Saved to Desktop";
    {
        // The artwork is painted on the spot, so the test needs no image file. Its colours are all
        // explicit, which is why this host can do without the notch environment.
        OffscreenHost painter(1);
        Bitmap art = painter.render(ZStack({Rectangle().fill(LinearGradient{Gradient::colors({ui::Color::purple, ui::Color::cyan}),
                                                                UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
                                            Circle().fill(ui::Color::yellow).frame(30, 30)}),
                                    {120, 80});
        picture.image = std::make_shared<const platform::Picture>(art.picture());
    }

    NotchAlert quiet;
    quiet.symbol = "battery.0percent";
    quiet.tint = colors::red;
    quiet.title = "Battery low";
    quiet.subtitle = batteryLeft;

    // Four cards of 110 with gaps of 8 take 464, and the desk brings that to 480 of the picture's
    // 482. The last card has a header of 6 instead of 32.
    return VStack(8,
                  {alertBody(timerAlert(), 32), alertBody(longOne, 32), alertBody(picture, 32), alertBody(quiet, 6)});
}

TEST(NotchKitPictures, AlertCards) {
    EXPECT_TRUE(matchesReference(draw(desk(alertCards("10% left")), {464, 482}), "notch/testdata/alert_cards.png"));
}

// The comparison sees one changed character in the picture's smallest text.
TEST(NotchKitPictures, AWrongDigitFailsTheComparison) {
    // Size and reference must stay the same as in AlertCards. The comparison also fails for any
    // other difference, so this result says something about the digit only while that test passes.
    EXPECT_FALSE(matchesReference(draw(desk(alertCards("16% left")), {464, 482}), "notch/testdata/alert_cards.png"));
    // Here the letter l has become the digit 1, a smaller change of shape than 0 to 6.
    EXPECT_FALSE(matchesReference(draw(desk(alertCards("10% 1eft")), {464, 482}), "notch/testdata/alert_cards.png"));
}

}  // namespace
}  // namespace pelko
