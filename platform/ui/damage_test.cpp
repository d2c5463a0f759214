// Drawing only what changed: the rectangles a frame damages, the pixels it gives (those of a
// whole frame), and the shadow a shape casts, kept as a layer.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/render_tree.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko::ui {
namespace {

EnvironmentValues dark() {
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = Color::white;
    return env;
}

// How many pixels differ, and the first that does.
struct Difference {
    long count = 0;
    int x = -1, y = -1;
};
Difference compare(const Bitmap& a, const Bitmap& b) {
    Difference d;
    const int stride = cairo_image_surface_get_stride(a.surface());
    const unsigned char *pa = cairo_image_surface_get_data(a.surface()),
                        *pb = cairo_image_surface_get_data(b.surface());
    if (std::memcmp(pa, pb, size_t(stride) * size_t(a.height())) == 0) return d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && d.count++ == 0) d.x = x, d.y = y;
    return d;
}

double area(const std::vector<Rect>& rects) {
    double a = 0;
    for (const Rect& r : rects) a += r.width() * r.height();
    return a;
}

// A narrow wedge pointing down: stroked with mitred joins, its tip reaches almost four half
// widths past the outline.
class Wedge : public ShapeBase<Wedge> {
public:
    Path path(const Rect& r) const override {
        Path p;
        p.move({r.minX(), r.minY()});
        p.line({r.maxX(), r.minY()});
        p.line({r.midX(), r.maxY()});
        p.close();
        return p;
    }
};

// A panel that casts its shadow from its outline, holding (on a card with a gradient and a rim,
// whose edges the small changes inside stay away from) a label, a dot on a spring, a progress
// bar and a symbol that fades; beside it a blurred dot, a chip with an ordinary shadow, and a
// badge that comes and goes with a transition; below them a bar that grows and shrinks inside a
// wide stroked frame, near its straight edges (on whole pixels) and far from its corners, and
// one beside the round end of a thin stroked capsule (the floating body's outline and the
// spectrum's bars), and one just past the mitred tip of a stroked wedge.
struct Scene {
    double height = 90, dot = 0, progress = 0.2, fade = 1, bar = 4;
    std::string label = "Harbour Lights";
    bool badge = false;

    View body() const {
        const Shape outline = RoundedRectangle(22);
        View panel =
            ZStack(Alignment::topLeading,
                   {View(Color::black),
                    RoundedRectangle(16)
                        .fill(LinearGradient{Gradient::colors({Color::level(0.1), Color::level(0.3)})})
                        .overlay(RoundedRectangle(16).strokeBorder(Color::white.opacity(0.4), 1.5))
                        .padding(4),
                    VStack(HorizontalAlignment::leading, 6,
                           {Text(label).font(Font::system(13, FontWeight::semibold)),
                            Circle().fill(Color::orange).frame(14, 14).offset(dot, 0),
                            Capsule()
                                .fill(Color::white.opacity(0.3))
                                .frame(160, 4)
                                .overlay(Capsule().fill(Color::white).frame(160 * progress, 4), Alignment::leading),
                            SystemImage("play.fill").font(Font::system(14)).opacity(fade)})
                        .padding(EdgeInsets{12, 16, 12, 16})})
                .frame(200, height)
                .clipShape(outline)
                .shadow(Color::black.opacity(0.55), 14, 0, 6, outline);
        std::vector<View> items{
            panel,
            Circle().fill(Color::blue).frame(16, 16).blur(3).offset(210, 20),
            RoundedRectangle(4).fill(Color::white).frame(30, 12).shadow(Color::black, 3).offset(204, 60),
            RoundedRectangle(8).stroke(Color::white.opacity(0.5), 1).frame(100, 24).offset(100, 130),
            Capsule().fill(Color::orange).frame(3, bar).offset(150, 150 - bar),
            Capsule().stroke(Color::white.opacity(0.14), 1).frame(90, 32).offset(0, 126),
            Capsule().fill(Color::orange).frame(3, bar).offset(82, 142 - bar / 2),
            Wedge().stroke(Color::white.opacity(0.6), 2).frame(12, 22).offset(212, 112),
            Capsule().fill(Color::orange).frame(3, bar).offset(216.5, 138)};
        if (badge)
            items.push_back(
                Capsule().fill(Color::green).frame(24, 10).offset(206, 100).transition(Transition::opacity()));
        return ZStack(Alignment::topLeading, items).padding(10).frame(260, 170, Alignment::topLeading);
    }
};

// At the scale of the screen under X (1) and of a laptop's (2).
class DamageAtScaleTest : public ::testing::TestWithParam<double> {};

TEST_P(DamageAtScaleTest, ChangesDrawnIntoTheKeptPictureAreTheWholeFramesPixelsOverAnAnimation) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    const double scale = GetParam();
    OffscreenHost host(scale, dark(), &loop);
    Scene scene;
    const Size size{260, 170};
    Bitmap whole(int(260 * scale), int(170 * scale), scale), kept(int(260 * scale), int(170 * scale), scale);
    int partial = 0, still = 0;
    for (int frame = 0; frame < 150; ++frame) {
        auto change = [&](const std::function<void()>& f) { withAnimation(Animation::spring(0.42, 0.8), f); };
        if (frame == 5) change([&] { scene.dot = 60; });
        if (frame == 12) change([&] { scene.height = 120; });
        if (frame == 20) scene.label = "The Quiet Room";
        if (frame == 26) change([&] { scene.badge = true; });
        if (frame == 33) scene.progress = 0.55;
        if (frame >= 60 && frame < 90 && frame % 3 == 0)
            withAnimation(Animation::linear(0.05), [&] { scene.bar = 4 + (frame * 5) % 13; });
        if (frame == 40) change([&] { scene.fade = 0.2; });
        if (frame == 52)
            change([&] {
                scene.badge = false;
                scene.dot = 10;
            });
        host.update(scene.body(), size);
        host.drawInto(whole);
        auto drawn = host.drawChangesInto(kept);
        if (frame > 0 && area(drawn) < 0.5 * size.width * size.height) ++partial;
        if (frame > 0 && drawn.empty()) ++still;
        Difference d = compare(whole, kept);
        ASSERT_EQ(d.count, 0) << "frame " << frame << ": first at " << d.x << ", " << d.y;
        loop.advance(1.0 / 60);
    }
    // Most frames drew a small part; the settled ones drew nothing.
    EXPECT_GT(partial, 40);
    EXPECT_GT(still, 10);
}
// A host that lays the scene out only when it changes keeps its nodes, and the outlines they
// keep, while the animations move them: each frame's pixels are those of a host laying it out
// anew.
TEST_P(DamageAtScaleTest, OutlinesKeptFromFrameToFrameFollowTheirAnimations) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    const double scale = GetParam();
    OffscreenHost sampled(scale, dark(), &loop), laidOut(scale, dark(), &loop);
    Scene scene;
    const Size size{260, 170};
    Bitmap whole(int(260 * scale), int(170 * scale), scale), kept(int(260 * scale), int(170 * scale), scale);
    for (int frame = 0; frame < 80; ++frame) {
        bool changed = frame == 0;
        auto change = [&](const std::function<void()>& f) {
            withAnimation(Animation::spring(0.42, 0.8), f);
            changed = true;
        };
        if (frame == 5) change([&] { scene.height = 120; });
        if (frame >= 20 && frame < 50 && frame % 3 == 0)
            withAnimation(Animation::linear(0.05), [&] { scene.bar = 4 + (frame * 5) % 13, changed = true; });
        if (frame == 30) change([&] { scene.height = 80; });
        if (changed)
            sampled.update(scene.body(), size);
        else
            sampled.tick();
        laidOut.update(scene.body(), size);
        laidOut.drawInto(whole);
        sampled.drawChangesInto(kept);
        Difference d = compare(whole, kept);
        ASSERT_EQ(d.count, 0) << "frame " << frame << ": first at " << d.x << ", " << d.y;
        loop.advance(1.0 / 60);
    }
}
INSTANTIATE_TEST_SUITE_P(Scales, DamageAtScaleTest, ::testing::Values(1.0, 2.0));

TEST(DamageTest, AFrameDamagesTheOldAndNewPlaceOfWhatChangedAndNothingElse) {
    OffscreenHost host(2, dark());
    auto view = [](double x, const std::string& text) {
        return ZStack(Alignment::topLeading, {Circle().fill(Color::red).frame(10, 10).offset(x, 0),
                                              Text(text).font(Font::system(12)).offset(0, 60)})
            .frame(200, 100, Alignment::topLeading);
    };
    Bitmap kept(400, 200, 2);
    host.update(view(0, "a"), {200, 100});
    EXPECT_EQ(host.drawChangesInto(kept), (std::vector<Rect>{{0, 0, 200, 100}}));  // the first frame is whole
    host.update(view(0, "a"), {200, 100});
    EXPECT_TRUE(host.drawChangesInto(kept).empty());
    // The dot moved: its old and new places, widened by a point for the smoothing of its edge
    // (a filled circle draws nothing further out), and not the text.
    host.update(view(100, "a"), {200, 100});
    auto moved = host.drawChangesInto(kept);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], (Rect{0, 0, 11, 11}));
    EXPECT_EQ(moved[1], (Rect{99, 0, 12, 11}));
    // The text changed: only where it is.
    host.update(view(100, "b"), {200, 100});
    auto retyped = host.drawChangesInto(kept);
    ASSERT_EQ(retyped.size(), 1u);
    EXPECT_GE(retyped[0].minY(), 55);
    EXPECT_LT(retyped[0].maxX(), 30);
}

// A 60 × 40 point picture at the scale with something in every pixel.
Bitmap paintedPicture(double scale) {
    Bitmap b(int(60 * scale), int(40 * scale), scale);
    cairo_surface_set_device_scale(b.surface(), scale, scale);
    cairo_t* cr = cairo_create(b.surface());
    cairo_set_source_rgba(cr, 0.2, 0.6, 0.9, 0.8);
    cairo_paint(cr);
    cairo_destroy(cr);
    return b;
}

// Clearing a frame's rectangles writes the pixels straight where it can; every case leaves what
// Cairo's own clear of them leaves.
struct ClearCase {
    const char* name;
    double scale;
    std::vector<Rect> rects;
    enum class State { plain, clipped, turned, inGroup } state = State::plain;
};
class ClearRectsTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearRectsTest, LeavesWhatCairosClearLeaves) {
    const ClearCase& c = GetParam();
    auto paint = [&](bool ours) {
        Bitmap b = paintedPicture(c.scale);
        cairo_t* cr = cairo_create(b.surface());
        // In more than one colour.
        cairo_arc(cr, 30, 20, 15, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 1, 0.5, 0);
        cairo_fill(cr);
        if (c.state == ClearCase::State::clipped) {
            cairo_rectangle(cr, 3.5, 2, 40, 30);
            cairo_clip(cr);
        }
        if (c.state == ClearCase::State::turned) cairo_rotate(cr, 0.1);
        if (c.state == ClearCase::State::inGroup) cairo_push_group(cr);
        if (ours) {
            clearRects(cr, c.rects);
        } else {
            cairo_save(cr);
            for (const Rect& r : c.rects) cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        if (c.state == ClearCase::State::inGroup) {
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(b.surface());
        return b;
    };
    const Bitmap ours = paint(true), cairos = paint(false);
    const Difference d = compare(ours, cairos);
    EXPECT_EQ(d.count, 0) << c.name << ": first at " << d.x << ", " << d.y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearRectsTest,
    ::testing::Values(ClearCase{"two bands at scale 1", 1, {{2, 3, 10, 5}, {30, 20, 25, 12}}},
                      ClearCase{"half points at scale 2", 2, {{2.5, 3.5, 10, 5.5}, {0, 0, 1.5, 40}}},
                      ClearCase{"past the edges", 2, {{50, -5, 30, 20}, {-10, 30, 20, 20}}},
                      ClearCase{"off the pixels", 1, {{2.25, 3, 10, 5}}},
                      ClearCase{"the whole picture", 1, {{0, 0, 60, 40}}},
                      ClearCase{"under a clip", 1, {{2, 3, 10, 5}, {30, 20, 25, 12}}, ClearCase::State::clipped},
                      ClearCase{"turned", 2, {{2, 3, 10, 5}}, ClearCase::State::turned},
                      ClearCase{"in a group", 2, {{2, 3, 10, 5}}, ClearCase::State::inGroup}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// An opaque colour filled over whole pixels writes them straight where it can; every case gives
// what Cairo's own fill gives, or is left to it.
struct OpaqueFillCase {
    const char* name;
    double scale;
    std::vector<Rect> rects;
    enum class Clip { boxes, none, round, offPixels } clip = Clip::boxes;
    std::array<double, 4> color{0.1, 0.7, 0.3, 1};
    bool direct = true;  // written straight
};
class OpaqueFillTest : public ::testing::TestWithParam<OpaqueFillCase> {};

TEST_P(OpaqueFillTest, GivesWhatCairosFillGives) {
    const OpaqueFillCase& c = GetParam();
    bool direct = false;
    auto paint = [&](bool ours) {
        Bitmap b = paintedPicture(c.scale);
        cairo_t* cr = cairo_create(b.surface());
        switch (c.clip) {
            case OpaqueFillCase::Clip::boxes:
                cairo_rectangle(cr, 4, 2, 30, 20);
                cairo_rectangle(cr, 40, 10, 15, 25);
                cairo_clip(cr);
                break;
            case OpaqueFillCase::Clip::round:
                cairo_arc(cr, 30, 20, 18, 0, 2 * M_PI);
                cairo_clip(cr);
                break;
            case OpaqueFillCase::Clip::offPixels:
                cairo_rectangle(cr, 4.3, 2, 30, 20);
                cairo_clip(cr);
                break;
            case OpaqueFillCase::Clip::none:
                break;
        }
        cairo_set_source_rgba(cr, c.color[0], c.color[1], c.color[2], c.color[3]);
        if (ours) direct = fillOpaqueRects(cr, c.rects);
        if (!ours || !direct) {
            cairo_new_path(cr);
            for (const Rect& r : c.rects) cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(b.surface());
        return b;
    };
    const Bitmap ours = paint(true), cairos = paint(false);
    EXPECT_EQ(direct, c.direct) << c.name;
    const Difference d = compare(ours, cairos);
    EXPECT_EQ(d.count, 0) << c.name << ": first at " << d.x << ", " << d.y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpaqueFillTest,
    ::testing::Values(
        OpaqueFillCase{"across two clip boxes", 1, {{0, 5, 60, 10}, {20, 0, 5, 40}}},
        OpaqueFillCase{"half points at scale 2", 2, {{2.5, 3.5, 45, 20.5}}},
        OpaqueFillCase{"past the edges", 2, {{-10, -5, 80, 20}}},
        OpaqueFillCase{"black", 1, {{0, 5, 60, 10}}, OpaqueFillCase::Clip::boxes, {0, 0, 0, 1}},
        OpaqueFillCase{"translucent", 1, {{0, 5, 60, 10}}, OpaqueFillCase::Clip::boxes, {0, 0, 0, 0.5}, false},
        OpaqueFillCase{"off the pixels", 1, {{0.5, 5, 60, 10}}, OpaqueFillCase::Clip::boxes, {0, 0, 0, 1}, false},
        OpaqueFillCase{"without a clip", 1, {{0, 5, 60, 10}}, OpaqueFillCase::Clip::none, {1, 1, 1, 1}},
        OpaqueFillCase{"under a round clip", 1, {{0, 5, 60, 10}}, OpaqueFillCase::Clip::round, {1, 1, 1, 1}, false},
        OpaqueFillCase{
            "under a clip off the pixels", 1, {{0, 5, 60, 10}}, OpaqueFillCase::Clip::offPixels, {1, 1, 1, 1}, false}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Drawn at the scales the notch is drawn at: on screen, and enlarged in the welcome guide.
TEST(DamageTest, AShapesShadowLooksLikeTheViewsAndIsKeptAsALayer) {
    const Shape outline = RoundedRectangle(22);
    auto panel = [&](bool cast, double enlarged) {
        View v = ZStack({View(Color::black), Text("Inside").foregroundStyle(Color::white)})
                     .frame(160, 80)
                     .clipShape(outline);
        v = cast ? v.shadow(Color::black.opacity(0.55), 14, 0, 6, outline)
                 : v.shadow(Color::black.opacity(0.55), 14, 0, 6);
        return v.frame(220, 140).scaleEffect(enlarged).background(View(Color::white));
    };
    for (double scale : {1.0, 2.0})
        for (double enlarged : {1.0, 1.25}) {
            releaseCachedLayers();
            EXPECT_EQ(cachedLayerBytes(), 0u);
            OffscreenHost host(scale);
            Bitmap fromGroup = renderView(panel(false, enlarged), {220, 140}, scale);
            Bitmap fromShape = host.render(panel(true, enlarged), {220, 140});
            const size_t kept = cachedLayerBytes();
            EXPECT_GT(kept, 0u);
            const std::string name = "pelko-shadow-" + std::to_string(int(scale * 100 + enlarged * 10));
            fromGroup.writePNG(std::filesystem::temp_directory_path() / (name + "-group.png"));
            fromShape.writePNG(std::filesystem::temp_directory_path() / (name + "-shape.png"));
            // Within the rounding the picture tests allow.
            int worst = 0;
            for (int y = 0; y < fromGroup.height(); ++y)
                for (int x = 0; x < fromGroup.width(); ++x) {
                    uint32_t a = fromGroup.pixel(x, y), b = fromShape.pixel(x, y);
                    for (int shift : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
                }
            EXPECT_LE(worst, 2) << "at scale " << scale << ", enlarged " << enlarged;
            // The same panel again takes the kept layer.
            host.render(panel(true, enlarged), {220, 140});
            EXPECT_EQ(cachedLayerBytes(), kept);
        }
    releaseCachedLayers();
    EXPECT_EQ(cachedLayerBytes(), 0u);
}

}  // namespace
}  // namespace pelko::ui
