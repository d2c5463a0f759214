// A host's frames for a view whose models did not change: only the timelines that are due and
// the observed views whose objects changed are laid out again, where they stand, and the
// frames are those that building and laying out the whole view every time gives.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"

namespace pelko::ui {
namespace {

bool samePixels(const Bitmap& a, const Bitmap& b) {
    const int stride = cairo_image_surface_get_stride(a.surface());
    return std::memcmp(cairo_image_surface_get_data(a.surface()), cairo_image_surface_get_data(b.surface()),
                       size_t(stride) * size_t(a.height())) == 0;
}

struct Levels : ObservableObject {
    Published<std::vector<double>> values{this, {0.2, 0.5, 0.8}};
};

// A dot on a spring (the model), a tenths counter, a timeline in a timeline and a bar that
// grows each second (timelines), and bars drawn from an observed object.
struct Scene {
    const Levels* levels;
    Date start;
    double dot = 0;
    bool bars = true;

    View body() const {
        const Date s = start;
        auto entry = [s](Date d, double interval) { return std::floor((d - s) / interval + 1e-9); };
        Views items{
            Circle().fill(Color::orange).frame(12, 12).offset(dot, 0),
            TimelineView(TimelineSchedule::periodic(0.1, s),
                         [entry](Date d) {
                             char text[16];
                             std::snprintf(text, sizeof text, "%05.1f", entry(d, 0.1) / 10);
                             return Text(text).font(Font::system(12).monospacedDigit());
                         }),
            // A timeline inside another, as the wings' stopwatch is.
            TimelineView(
                TimelineSchedule::periodic(0.2, s),
                [entry, s](Date d) {
                    View inner = TimelineView(TimelineSchedule::periodic(0.1, s), [entry](Date e) {
                        return Text(std::to_string(int(entry(e, 0.1)) % 10)).font(Font::system(12).monospacedDigit());
                    });
                    const double shade = int(entry(d, 0.2)) % 2 ? 1 : 0.4;
                    return HStack(4, {Circle().fill(Color::blue).frame(6, 6).opacity(shade), inner});
                }),
            // Its size changes every second: the whole view is laid out then.
            TimelineView(TimelineSchedule::periodic(0.5, s),
                         [entry](Date d) { return Capsule().fill(Color::white).frame(10 + 20 * entry(d, 1), 4); }),
        };
        if (bars)
            items.push_back(Observing(*levels, [l = levels] {
                Views bars;
                for (double v : l->values.get()) bars.push_back(Capsule().fill(Color::green).frame(3, 3 + 13 * v));
                return HStack(VerticalAlignment::center, 2, bars)
                    .frame({.height = 16})
                    .animation(Animation::linear(0.05), l->values.get());
            }));
        return VStack(HorizontalAlignment::leading, 6, items).padding(8).frame(160, 130, Alignment::topLeading);
    }
};

TEST(ViewHostTest, FramesOfTheLastViewLayOutOnlyWhatIsDueAndMatchWholeLayouts) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    Levels levels;
    Scene scene{&levels, loop.now()};
    const Size size{160, 130};
    // `built` builds and lays out the whole view every frame; `refreshed` only when the scene
    // changed, as the notch's panel does.
    OffscreenHost built(2, {}, &loop), refreshed(2, {}, &loop);
    int frameRequests = 0;
    refreshed.needsFrame = [&] { ++frameRequests; };
    Bitmap expected(320, 260, 2), whole(320, 260, 2), kept(320, 260, 2);
    int fullMeasures = 0, smallRefreshes = 0;
    for (int frame = 0; frame < 150; ++frame) {
        bool changed = frame == 0;
        if (frame == 10) withAnimation(Animation::spring(0.42, 0.8), [&] { scene.dot = 60; }), changed = true;
        if (frame == 70) scene.bars = false, changed = true;
        if (frame == 100) scene.bars = true, changed = true;
        if (frame % 3 == 1) {
            const int requests = frameRequests;
            levels.values = {0.1 * (frame % 7), 0.9 - 0.1 * (frame % 5), 0.5};
            // Only while the bars are laid out (up to the frame that drops them) does their object ask for frames.
            EXPECT_EQ(frameRequests - requests, frame <= 70 || frame > 100 ? 1 : 0) << "frame " << frame;
        }
        built.update(scene.body(), size);
        if (changed) {
            refreshed.update(scene.body(), size);
            fullMeasures = std::max(fullMeasures, refreshed.lastMeasureCalls());
        } else {
            refreshed.refresh();
            if (refreshed.lastMeasureCalls() > 0 && refreshed.lastMeasureCalls() * 3 < fullMeasures) ++smallRefreshes;
        }
        built.drawInto(expected);
        refreshed.drawInto(whole);
        refreshed.drawChangesInto(kept);
        ASSERT_TRUE(samePixels(expected, whole)) << "frame " << frame;
        ASSERT_TRUE(samePixels(expected, kept)) << "frame " << frame;
        loop.advance(1.0 / 60);
    }
    // The counter's entries and the bars' changes laid out a small part of the view.
    EXPECT_GT(smallRefreshes, 30);
}

TEST(ViewHostTest, AViewThatChangedStateOfItsOwnIsLaidOutWithTheWholeView) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    struct Counter : ObservableObject {
        Published<int> count{this, 0};
    };
    OffscreenHost host(2, {}, &loop);
    Counter* seen = nullptr;
    auto view = [&] {
        return Stateful<Counter>(
            "counter", [] { return std::make_shared<Counter>(); },
            [&](const std::shared_ptr<Counter>& c) {
                seen = c.get();
                return Text(std::to_string(c->count.get())).frame(40, 20);
            });
    };
    host.update(view(), {40, 20});
    ASSERT_NE(seen, nullptr);
    seen->count = 3;
    host.refresh();
    EXPECT_GT(host.lastMeasureCalls(), 0);  // laid out anew, not sampled
    Bitmap shown = host.snapshot(), fresh = renderView(Text("3").frame(40, 20), {40, 20}, 2);
    EXPECT_TRUE(samePixels(shown, fresh));
}

TEST(ViewHostTest, AnObservedViewThatGrowsIsLaidOutWithTheWholeViewAndKeepsItsViewsStates) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    struct Label : ObservableObject {
        Published<std::string> text{this, "ab"};
    };
    struct Counter : ObservableObject {
        Published<int> count{this, 0};
    };
    OffscreenHost host(2, {}, &loop);
    Label label;
    Counter* seen = nullptr;
    auto row = [](const std::string& text, int count) {
        return HStack(4, {Text(text + " " + std::to_string(count)), Circle().fill(Color::green).frame(6, 6)});
    };
    auto view = [&] {
        return Observing(label,
                         [&] {
                             return Stateful<Counter>(
                                 "counter", [] { return std::make_shared<Counter>(); },
                                 [&](const std::shared_ptr<Counter>& c) {
                                     seen = c.get();
                                     return row(label.text.get(), c->count.get());
                                 });
                         })
            .frame(120, 20);
    };
    host.update(view(), {120, 20});
    Counter* state = seen;
    ASSERT_NE(state, nullptr);
    state->count = 5;
    host.refresh();
    // Wider text: the stack is laid out anew around it, with the state the view had.
    label.text = "abcdefgh";
    host.refresh();
    EXPECT_EQ(seen, state);
    EXPECT_TRUE(samePixels(host.snapshot(), renderView(row("abcdefgh", 5).frame(120, 20), {120, 20}, 2)));
}

TEST(ViewHostTest, TheNodesKeptForTheNextFramesStayFewAndGoWithTheSharedCaches) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(1, {}, &loop);
    auto view = [](int shift) {
        Views dots;
        for (int i = 0; i < 300; ++i) dots.push_back(Circle().fill(Color::green).frame(2, 2).offset(shift, 0));
        return VStack(0, dots);
    };
    host.update(view(0), {20, 600});
    host.update(view(1), {20, 600});
    EXPECT_GT(recycledRenderNodes(), 0u);
    EXPECT_LE(recycledRenderNodes(), 64u);
    ViewHost::releaseSharedCaches();
    EXPECT_EQ(recycledRenderNodes(), 0u);
}

}  // namespace
}  // namespace pelko::ui
