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
struct Shown : ObservableObject {
    Published<bool> shown{this, true};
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

// Bars as one shape whose data are their heights (from 0 to 1), 3 points wide and 2 apart.
class Bars : public ShapeBase<Bars> {
public:
    explicit Bars(std::vector<double> heights) : heights_(std::move(heights)) {}
    Path path(const Rect& r) const override {
        Path p;
        for (size_t i = 0; i < heights_.size(); ++i) {
            const double h = 3 + (r.height() - 3) * heights_[i];
            p.addRoundedRect({r.minX() + 5 * double(i), r.midY() - h / 2, 3, h}, 1.5, false);
        }
        return p;
    }
    std::vector<double> animatableData() const override { return heights_; }
    std::shared_ptr<const ShapeImpl> withAnimatableData(const std::vector<double>& data) const override {
        return data.size() == heights_.size() ? std::make_shared<Bars>(data) : nullptr;
    }

private:
    std::vector<double> heights_;
};

// A label and bars that follow an observed object's levels: as the data of their shape
// (`follows`), or built anew by the plain observed view on every change.
struct FollowingScene {
    const Levels* levels;
    bool follows = true;
    bool frameFromData = false;  // the bars' width follows the first level
    bool shown = true;
    const Shown* outer = nullptr;  // an observed view around it all, whose object shows the bars
    int bodies = 0;

    View bars(const std::vector<double>& v) const {
        const double width = frameFromData ? 10 + 20 * v[0] : 5 * double(v.size());
        return Bars(v).fill(Color::green).frame(width, 16);
    }
    View body() {
        View b = EmptyView();
        if (follows)
            b = Observing(
                *levels, [l = levels] { return l->values.get(); }, Animation::linear(0.05),
                [this](const std::vector<double>& v) { return ++bodies, bars(v); });
        else
            b = Observing(*levels, [this] {
                ++bodies;
                const std::vector<double> v = levels->values.get();
                return bars(v).animation(Animation::linear(0.05), v);
            });
        auto content = [this, b] {
            const bool on = shown && (!outer || outer->shown.get());
            return HStack(4, {Text("ab").font(Font::system(10)), on ? b : EmptyView()})
                .padding(4)
                .frame(60, 28, Alignment::topLeading);
        };
        if (outer) return Observing(*outer, content);
        return content();
    }
};

// Two hosts of the same levels, frame by frame: one whose bars follow their shape's data, drawn
// into a kept picture as the notch's panel draws, and one that lays them out anew, drawn whole.
struct FollowingHosts {
    explicit FollowingHosts(double scale)
        : following(scale, {}, &loop),
          rebuilt(scale, {}, &loop),
          expected(int(60 * scale), int(28 * scale), scale),
          kept(int(60 * scale), int(28 * scale), scale) {
        following.needsFrame = [this] { ++frameRequests; };
        update();
    }
    void update() {
        following.update(direct.body(), size);
        rebuilt.update(plain.body(), size);
    }
    void change(int step) {
        std::vector<double> v(levels.values.get().size());
        for (size_t i = 0; i < v.size(); ++i) v[i] = double((step * 7 + int(i) * 3) % 11) / 10;
        levels.values = v;
    }
    // A frame of each; whether their pixels are the same.
    bool frame() {
        following.refresh();
        rebuilt.refresh();
        rebuilt.drawInto(expected);
        following.drawChangesInto(kept);
        loop.advance(1.0 / 60);
        return samePixels(expected, kept);
    }

    platform::ManualRunLoop loop{Date{1'797'336'000}};
    const Size size{60, 28};
    Levels levels;
    Shown outer;
    FollowingScene direct{&levels, true, false, true, &outer}, plain{&levels, false, false, true, &outer};
    OffscreenHost following, rebuilt;
    Bitmap expected, kept;
    int frameRequests = 0;
};

class FollowedShapeTest : public ::testing::TestWithParam<double> {};

TEST_P(FollowedShapeTest, BarsThatFollowTheirShapesDataGiveTheFramesOfBarsLaidOutAnew) {
    FollowingHosts hosts(GetParam());
    int changes = 0, moved = 0;
    auto pixels = [&] {
        const Bitmap& b = hosts.expected;
        const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(b.surface()));
        return std::string(data, size_t(cairo_image_surface_get_stride(b.surface())) * size_t(b.height()));
    };
    std::string before = pixels();
    for (int frame = 0; frame < 90; ++frame) {
        // Changes one and two frames apart, each well inside the last one's 50 ms.
        if (frame % 3 != 0) hosts.change(++changes);
        ASSERT_TRUE(hosts.frame()) << "frame " << frame;
        std::string now = pixels();
        if (now != before) ++moved;
        before = std::move(now);
    }
    EXPECT_GT(moved, 80);
    // Built once to lay it out and once more by the change that showed only its data moving.
    EXPECT_EQ(hosts.direct.bodies, 2);
    EXPECT_EQ(hosts.plain.bodies, changes + 1);
    EXPECT_EQ(hosts.frameRequests, changes);
}

INSTANTIATE_TEST_SUITE_P(Scales, FollowedShapeTest, ::testing::Values(1.0, 2.0));

TEST(FollowedShapeTest, WhateverElseMayHaveChangedBuildsTheViewAnew) {
    struct Case {
        const char* name;
        std::function<void(FollowingHosts&)> event;  // at a frame of its own, with a change
        bool builds;                                 // the event's frame builds the bars
        bool followsAgain;                           // a few changes later they follow their data again
    };
    const Case cases[] = {
        {"levels of another length",
         [](FollowingHosts& h) {
             h.levels.values = {0.3, 0.6, 0.9, 0.1};
         },
         true, true},
        {"a frame that follows the data",
         [](FollowingHosts& h) {
             h.direct.frameFromData = h.plain.frameFromData = true;
             h.update();
             h.change(50);
         },
         true, false},
        {"a change in a transaction",
         [](FollowingHosts& h) { withAnimation(Animation::spring(0.3, 0.8), [&] { h.change(50); }); }, true, true},
        {"the view laid out anew (a new environment)",
         [](FollowingHosts& h) {
             h.update();
             h.change(50);
         },
         true, true},
        // Moving there from where the changes since took them, as a layout anew would.
        {"the view laid out anew with the levels it was last built with",
         [](FollowingHosts& h) {
             h.change(1);
             h.update();
         },
         true, true},
        {"the bars gone",
         [](FollowingHosts& h) {
             h.direct.shown = h.plain.shown = false;
             h.update();
             h.change(50);
         },
         false, false},
        // The nodes they stood in go with the observed view around them, laid out alone.
        {"the bars gone from an observed view around them",
         [](FollowingHosts& h) {
             h.outer.shown = false;
             h.change(50);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowingHosts hosts(1);
        int step = 0;
        for (int frame = 0; frame < 40; ++frame) {
            const int bodies = hosts.direct.bodies;
            if (frame == 20)
                c.event(hosts);
            else if (frame % 2)
                hosts.change(++step);
            ASSERT_TRUE(hosts.frame()) << "frame " << frame;
            if (frame == 19) {
                ASSERT_EQ(hosts.direct.bodies, bodies) << "followed before the event";
            } else if (frame == 20) {
                EXPECT_EQ(hosts.direct.bodies > bodies, c.builds);
            } else if (frame == 39) {
                EXPECT_EQ(hosts.direct.bodies == bodies, c.followsAgain || !c.builds);
            }
        }
    }
}

TEST(ViewHostTest, ATimelineThatAnObservedViewBringsCountsFromThatFrame) {
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    struct Switch : ObservableObject {
        Published<bool> ticking{this, false};
    };
    Switch model;
    const Date start = loop.now();
    auto view = [&] {
        return Observing(model, [&] {
                   if (!model.ticking.get()) return Text("-").font(Font::system(10)).frame(30, 16);
                   return TimelineView(TimelineSchedule::periodic(1, start), [start](Date d) {
                              return Text(std::to_string(int(d - start))).font(Font::system(10));
                          })
                       .frame(30, 16);
               })
            .frame(40, 20);
    };
    // `built` lays the whole view out every time.
    OffscreenHost host(1, {}, &loop), built(1, {}, &loop);
    host.update(view(), {40, 20});
    EXPECT_FALSE(host.nextDeadline());
    model.ticking = true;
    host.refresh();
    for (int second = 1; second <= 3; ++second) {
        loop.advance(1);
        ASSERT_TRUE(host.nextDeadline());
        host.refresh();
        built.update(view(), {40, 20});
        EXPECT_TRUE(samePixels(host.snapshot(), built.snapshot())) << "second " << second;
    }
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
