// The picture modes: the demo model and cover, the snapshot names and options, and the
// snapshot run itself (into a temporary folder, probed pixel by pixel).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/open_notch_view.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/testing/test_env.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "render/demo_model.h"
#include "render/notch_pane_preview.h"
#include "render/snapshots.h"

namespace pelko {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using P = NotchViewModel::Presentation;

struct Channels {
    int r, g, b;
};
Channels channels(uint32_t argb) {
    return {int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
}
bool near(uint32_t argb, double r, double g, double b, int tolerance = 4) {
    Channels c = channels(argb);
    return std::abs(c.r - int(r * 255 + 0.5)) <= tolerance && std::abs(c.g - int(g * 255 + 0.5)) <= tolerance &&
           std::abs(c.b - int(b * 255 + 0.5)) <= tolerance;
}

TEST(DemoArtwork, DrawnCoverHasItsLayers) {
    ScopedEnv noArt("PELKO_ART", nullptr);
    auto cover = demoArtwork();
    ASSERT_TRUE(cover);
    ASSERT_EQ(cover->width, 600);
    ASSERT_EQ(cover->height, 600);
    // Points in the cover's upright coordinates (origin bottom left) at row 600 − y.
    auto at = [&](int x, int y) { return cover->pixels[size_t(600 - 1 - y) * 600 + size_t(x)]; };
    EXPECT_TRUE(near(at(300, 300), 1.0, 0.93, 0.72));
    EXPECT_TRUE(near(at(300, 20), 0.42, 0.16, 0.40));
    // The bar at half strength over the lower rectangle.
    EXPECT_TRUE(near(at(300, 75), (0.42 + 0.95) / 2, (0.16 + 0.55) / 2, (0.40 + 0.45) / 2));
    EXPECT_TRUE(near(at(20, 590), 1.0, 0.42, 0.35, 8));
}

TEST(DemoArtwork, ArtFileWinsWhenItLoads) {
    TempDir dir;
    ui::Bitmap small(300, 300);
    ASSERT_TRUE(small.writePNG(dir / "art.png"));
    ScopedEnv art("PELKO_ART", (dir / "art.png").c_str());
    auto cover = demoArtwork();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->width, 300);
    ScopedEnv missing("PELKO_ART", (dir / "missing.png").c_str());
    EXPECT_EQ(demoArtwork()->width, 600);
}

TEST(SnapshotOptions, NotchSize) {
    const std::pair<std::optional<std::string>, Size> cases[] = {
        {std::nullopt, {185, 32}}, {"200x38", {200, 38}},  {"200", {185, 32}}, {"200xabc", {185, 32}},
        {"200x38x5", {185, 32}},   {"x200x38", {200, 38}}, {"", {185, 32}},
    };
    for (const auto& [value, size] : cases) EXPECT_EQ(snapshotNotchSize(value), size) << value.value_or("(none)");
}

TEST(SnapshotOptions, OnlyList) {
    EXPECT_FALSE(snapshotOnly(std::nullopt));
    EXPECT_EQ(*snapshotOnly("addon-tray,alert-timer"), (std::vector<std::string>{"addon-tray", "alert-timer"}));
    EXPECT_EQ(*snapshotOnly("addon-tray, alert-timer"), (std::vector<std::string>{"addon-tray", " alert-timer"}));
    EXPECT_TRUE(snapshotOnly("")->empty());
}

TEST(SnapshotStates, EightyThreeNamedStates) {
    const auto& states = snapshotStates();
    EXPECT_EQ(states.size(), 83u);
    std::set<std::string> names;
    for (const auto& s : states) names.insert(s.name);
    EXPECT_EQ(names.size(), 83u);
    EXPECT_EQ(states.front().name, "closed");
    EXPECT_EQ(states.back().name, "tip-running-low");
}

class RenderModesTest : public ::testing::Test {
public:
    RenderModesTest() {
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        settings = std::make_unique<Settings>(*defaults);
        Settings::setShared(settings.get());
        AddOns::setShared(&registry);
    }
    ~RenderModesTest() override {
        AddOns::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    std::unique_ptr<Settings> settings;
    AddOns registry{loop};
};

TEST_F(RenderModesTest, DemoModelHoldsTheDemoState) {
    ScopedEnv noArt("PELKO_ART", nullptr);
    auto vm = makeDemoModel(P::music);
    EXPECT_EQ(vm->forcedPresentation, P::music);
    EXPECT_EQ(vm->presentation(), P::music);
    EXPECT_EQ(vm->nowPlaying.title.get(), "Golden Hour");
    EXPECT_EQ(vm->nowPlaying.duration.get(), 214);
    EXPECT_TRUE(vm->nowPlaying.isDemo);
    EXPECT_EQ(vm->volume.level.get(), 0.62f);
    EXPECT_EQ(vm->brightness.level.get(), 0.75f);
    EXPECT_EQ(vm->spectrum.levels.get()[1], 0.95f);
    ASSERT_TRUE(vm->airPods.current.get());
    EXPECT_EQ(vm->airPods.current.get()->name, "AirPods Max");
    EXPECT_EQ(vm->airPods.current.get()->single, 82);
    ASSERT_EQ(vm->clock.worldCities->size(), 3u);
    EXPECT_EQ(vm->clock.worldCities.get()[0].name, "London");
    EXPECT_FALSE(vm->clock.timerActive());
    EXPECT_TRUE(vm->clock.alarms->empty());
    // The position runs on from the stored 87 s while playing.
    loop.advance(1.2);
    EXPECT_NEAR(vm->nowPlaying.position(loop.now()), 88.2, 1e-6);

    auto other = makeDemoModel(P::volume);
    other->page = NotchViewModel::Page::clock;
    EXPECT_EQ(vm->page.get(), NotchViewModel::Page::media);
}

TEST_F(RenderModesTest, TheNotchPanePreviewPlaysWhatItIsShown) {
    auto preview = makeNotchPanePreview();
    int changes = 0;
    auto counted = preview->objectWillChange.subscribe([&] { ++changes; });
    ui::OffscreenHost host(2, {}, &loop);
    auto picture = [&] { return host.render(preview->view().frame(640, 168), {640, 168}); };
    const ui::Bitmap music = picture();
    preview->show(P::volume, false);
    EXPECT_GT(changes, 0);  // the pane redraws
    picture();  // the change starts moving at this frame
    loop.advance(1);
    const ui::Bitmap volume = picture();
    EXPECT_TRUE(ui::testing::matchesReference(music, "render/testdata/notch_pane_preview_music.png"));
    if (!std::getenv("PELKO_UPDATE_PICTURES")) {
        EXPECT_FALSE(ui::testing::matchesReference(volume, "render/testdata/notch_pane_preview_music.png"));
    }
    preview->show(P::music, true);
    picture();
    loop.advance(1);  // past the 0.3 s move to the Lock Screen
    EXPECT_TRUE(ui::testing::matchesReference(picture(), "render/testdata/notch_pane_preview_lock.png"));
}

// The notch body is black where it must be, the wings show their content, the rest is the grey desk.
TEST(SnapshotRun, ProbedPictures) {
    TempDir out;
    // Names of no picture (another case, a space, unknown) draw nothing.
    ScopedEnv only("PELKO_SNAPSHOT_ONLY", "closed,volume,alert-timer,Open,open,addon-pair-music-download, closed,nope");
    ScopedEnv notch("PELKO_SNAPSHOT_NOTCH", nullptr);
    // The snapshots show the machine's own volume: half way here.
    platform::MemoryAudioObjects audio;
    platform::AudioObjectTable::Device speakers;
    speakers.output = true;
    speakers.volume = 0.5f;
    speakers.muted = false;
    audio.setDefaultOutput(audio.add(speakers));
    platform::AudioObjects::setShared(&audio);
    renderSnapshots(out.path().string());
    platform::AudioObjects::setShared(nullptr);
    for (const char* name : {"closed", "volume", "alert-timer", "open"})
        ASSERT_TRUE(std::filesystem::exists(out / (std::string(name) + ".png"))) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 5);

    auto closed = ui::Bitmap::read(out / "closed.png");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->width(), 1520);
    EXPECT_EQ(closed->height(), 680);
    // The closed body: 185 × 32 points below the flares, centred at the top.
    EXPECT_EQ(closed->pixel(760, 30) & 0xffffff, 0u);
    EXPECT_EQ(closed->pixel(760 - 180, 30) & 0xffffff, 0u);
    EXPECT_TRUE(near(closed->pixel(760, 80), 0.85, 0.85, 0.85, 2));
    EXPECT_TRUE(near(closed->pixel(760 - 200, 30), 0.85, 0.85, 0.85, 2));

    // Volume: 185 + 184 points wide; the symbol lights the left wing, the bar the right one.
    auto volume = ui::Bitmap::read(out / "volume.png");
    ASSERT_TRUE(volume);
    auto lit = [&](const ui::Bitmap& b, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Channels c = channels(b.pixel(x, y));
                if (c.r > 128 && c.g > 128 && c.b > 128 && !(c.r == 217 && c.g == 217)) ++n;
            }
        return n;
    };
    const int halfBody = int((185 + 184) / 2.0 * 2), halfNotch = 185;
    EXPECT_GT(lit(*volume, 760 - halfBody + 12, 760 - halfNotch, 4, 60), 30);
    EXPECT_GT(lit(*volume, 760 + halfNotch, 760 + halfBody - 12, 4, 60), 30);
    EXPECT_EQ(lit(*volume, 760 - halfNotch + 4, 760 + halfNotch - 4, 0, 60), 0);
    EXPECT_EQ(volume->pixel(760, 30) & 0xffffff, 0u);

    // Two companions: discs of the notch height less 6 just outside the music body, one on each side.
    auto pair = ui::Bitmap::read(out / "addon-pair-music-download.png");
    ASSERT_TRUE(pair);
    const int halfMusic = (185 + 2 * (32 + 12)) / 2 * 2;  // pixels from the centre to the body's edge
    auto darkAt = [&](int x) { return channels(pair->pixel(x, 2 * 16)).r < 60; };
    EXPECT_FALSE(darkAt(760 + halfMusic + 12 + 4));       // the gap beside the body
    EXPECT_TRUE(darkAt(760 + halfMusic + 12 + 24 + 26));  // inside the right disc
    EXPECT_TRUE(darkAt(760 - halfMusic - 12 - 24 - 26));  // inside the left disc
    EXPECT_TRUE(near(pair->pixel(760 + halfMusic + 12 + 4 * 26 + 20, 2 * 16), 0.85, 0.85, 0.85, 2));

    // The alert card hangs taller (32 + 86 points) with the body black under its text.
    auto alert = ui::Bitmap::read(out / "alert-timer.png");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->pixel(760, 2 * 110) & 0xffffff, 0u);
    EXPECT_FALSE(near(alert->pixel(760, 2 * 130), 0, 0, 0, 10));
}

// Every picture of the mode, at its size: none blank, and in each the notch body as wide as the
// view model made it for that state, holding content unless the state is the closed notch.
TEST(SnapshotRun, AllEightyThreePictures) {
    TempDir out;
    ScopedEnv only("PELKO_SNAPSHOT_ONLY", nullptr);
    ScopedEnv notch("PELKO_SNAPSHOT_NOTCH", nullptr);
    std::vector<SnapshotBody> bodies;
    const int standIns = NotBuiltYetCount();
    renderSnapshots(out.path().string(), &bodies);
    EXPECT_EQ(NotBuiltYetCount(), standIns) << "a picture reads \"not built yet\"";
    ASSERT_EQ(bodies.size(), snapshotStates().size());
    auto black = [](uint32_t p) { return channels(p).r < 12 && channels(p).g < 12 && channels(p).b < 12; };
    for (size_t i = 0; i < bodies.size(); ++i) {
        const SnapshotState& state = snapshotStates()[i];
        SCOPED_TRACE(state.name);
        ASSERT_EQ(bodies[i].name, state.name);
        auto picture = ui::Bitmap::read(out / (state.name + ".png"));
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width(), 1520);
        ASSERT_EQ(picture->height(), 680);
        EXPECT_TRUE(near(picture->pixel(4, 676), 0.85, 0.85, 0.85, 2)) << "the desk";

        // Half-way down the closed notch, below the flares, the body is as wide as the view model
        // made it: black just inside either edge, not black just outside (desk, shadow, gap).
        const int row = 32, half = int(bodies[i].size.width);  // points, at two pixels each
        const int left = 760 - half, right = 760 + half - 1;
        EXPECT_TRUE(black(picture->pixel(left + 2, row)) && black(picture->pixel(right - 2, row)))
            << "narrower than " << bodies[i].size.width;
        EXPECT_FALSE(black(picture->pixel(left - 3, row)) || black(picture->pixel(right + 3, row)))
            << "wider than " << bodies[i].size.width;

        // Its content: anything but black inside the body, clear of its rounded lower corners.
        int ink = 0;
        const int bottom = std::min(picture->height(), int(2 * bodies[i].size.height)) - 24;
        for (int y = 0; y < bottom; ++y)
            for (int x = left + 24; x <= right - 24; ++x) ink += !black(picture->pixel(x, y));
        if (state.presentation == NotchViewModel::Presentation::closed)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 40) << "an empty body";
    }
}

}  // namespace
}  // namespace pelko
