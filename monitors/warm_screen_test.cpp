// The warm screen: its schedule and colours, the displays' ramps (kept and scaled from what
// was first read, and put back after a crash), Night Shift's saved state, and the engine on
// stand-ins for both ways, in virtual time.
#include "monitors/warm_screen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/settings.h"
#include "media/screen_power.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/frontmost_app.h"
#include "platform/locale_text.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

using platform::GammaTable;
using platform::identityTable;

double hm(int h, int m, double s = 0) {
    return h * 60 + m + s / 60;
}

struct ScheduleCase {
    double minutes;
    int from, until;
    double share;  // of the warmth
};
class Schedule : public ::testing::TestWithParam<ScheduleCase> {};
TEST_P(Schedule, RampsUpHoldsAndRampsDown) {
    auto c = GetParam();
    EXPECT_NEAR(WarmScreen::scheduled(c.minutes, c.from, c.until, 0.55), 0.55 * c.share, 1e-9) << c.minutes;
}
INSTANTIATE_TEST_SUITE_P(
    Nights, Schedule,
    ::testing::Values(ScheduleCase{hm(12, 0), 1260, 420, 0}, ScheduleCase{hm(21, 0), 1260, 420, 0},
                      ScheduleCase{hm(21, 22, 30), 1260, 420, 0.5}, ScheduleCase{hm(21, 45), 1260, 420, 1},
                      ScheduleCase{hm(0, 0), 1260, 420, 1}, ScheduleCase{hm(6, 15), 1260, 420, 1},
                      ScheduleCase{hm(6, 37, 30), 1260, 420, 0.5}, ScheduleCase{hm(7, 0), 1260, 420, 0},
                      // a night that does not cross midnight
                      ScheduleCase{hm(20, 45), 1200, 1380, 1}, ScheduleCase{hm(22, 15), 1200, 1380, 1},
                      ScheduleCase{hm(20, 30), 1200, 1380, 30.0 / 45},
                      // the same start and end: never
                      ScheduleCase{hm(21, 0), 1260, 1260, 0}, ScheduleCase{hm(3, 0), 1260, 1260, 0},
                      // an hour: 30-minute ramps, full only at the middle
                      ScheduleCase{hm(21, 30), 1260, 1320, 1}, ScheduleCase{hm(21, 15), 1260, 1320, 0.5},
                      ScheduleCase{hm(21, 45), 1260, 1320, 0.5}));

TEST(WarmColours, MoreWarmthTakesBlueFirstThenGreen) {
    EXPECT_EQ(WarmScreen::scale(0), (ChannelFactors{1, 1, 1}));
    EXPECT_EQ(WarmScreen::scale(-1), (ChannelFactors{1, 1, 1}));
    EXPECT_EQ(WarmScreen::scale(std::nan("")), (ChannelFactors{1, 1, 1}));
    auto full = WarmScreen::scale(1), usual = WarmScreen::scale(0.55);
    EXPECT_EQ(full, WarmScreen::scale(3));
    EXPECT_NEAR(full.green, 0.593, 0.001);
    EXPECT_NEAR(full.blue, 0.201, 0.001);
    EXPECT_NEAR(usual.green, 0.728, 0.001);
    EXPECT_NEAR(usual.blue, 0.503, 0.001);
    for (double w = 0.05; w <= 1; w += 0.05) {
        auto a = WarmScreen::scale(w), b = WarmScreen::scale(w + 0.05);
        EXPECT_LT(a.blue, a.green) << w;
        EXPECT_LE(b.green, a.green) << w;
        EXPECT_LE(b.blue, a.blue) << w;
    }
}

TEST(WarmColours, PhotoAndVideoEditorsKeepTrueColours) {
    EXPECT_TRUE(WarmScreen::needsTrueColour("com.apple.Photos", {}));
    EXPECT_TRUE(WarmScreen::needsTrueColour("com.adobe.Photoshop.2025", {}));
    EXPECT_TRUE(WarmScreen::needsTrueColour("org.gimp.GIMP", {}));
    EXPECT_FALSE(WarmScreen::needsTrueColour("com.apple.Safari", {}));
    EXPECT_TRUE(WarmScreen::needsTrueColour("com.figma.Desktop", {"com.figma.Desktop"}));
    EXPECT_FALSE(WarmScreen::needsTrueColour("com.figma.desktop", {"com.figma.Desktop"}));  // the user's list is exact
}

// ScreenTables on memory ramps, with the recovery file in the test's own state folder.
struct ScreenTablesTest : ::testing::Test {
    platform::MemoryGammaRamps ramps;
    void SetUp() override {
        platform::GammaRamps::setShared(&ramps);
        ramps.tables = {{63, identityTable(256)}, {64, identityTable(1024)}};
    }
    void TearDown() override { platform::GammaRamps::setShared(nullptr); }
};

TEST_F(ScreenTablesTest, ScalesEachDisplaysOwnRampsNotTheWrittenOnes) {
    ScreenTables t;
    t.scale({1, 0.5f, 0.2f});
    EXPECT_TRUE(t.isChanged());
    EXPECT_EQ(t.own.at(63), identityTable(256));
    EXPECT_FLOAT_EQ(ramps.tables[63].green.back(), 0.5f);
    EXPECT_FLOAT_EQ(ramps.tables[63].blue.back(), 0.2f);
    EXPECT_FLOAT_EQ(ramps.tables[63].red.back(), 1.f);
    t.scale({1, 0.8f, 0.6f});
    EXPECT_FLOAT_EQ(ramps.tables[64].green.back(), 0.8f);  // from the identity, not from 0.5
    EXPECT_EQ(t.given.at(64), ramps.tables[64]);

    // Someone else puts a ramp of their own: it becomes the base.
    GammaTable dim = ScreenTables::scaled(identityTable(256), {0.9f, 0.9f, 0.9f});
    ramps.tables[63] = dim;
    t.scale({1, 0.5f, 0.5f});
    EXPECT_EQ(t.own.at(63), dim);
    EXPECT_FLOAT_EQ(ramps.tables[63].blue.back(), 0.45f);
}

TEST_F(ScreenTablesTest, AfterAWakeItsOwnRampsAreNeverTheBase) {
    ScreenTables t;
    t.scale({1, 0.7f, 0.5f});
    t.forget();  // a wake: the server kept our warmed ramps
    t.scale({1, 0.7f, 0.5f});
    EXPECT_FLOAT_EQ(ramps.tables[64].blue.back(), 0.5f);  // not 0.25: warmth does not compound
    EXPECT_EQ(t.own.at(64), identityTable(1024));
    t.restore();
    EXPECT_EQ(ramps.tables[63], identityTable(256));
    EXPECT_EQ(ramps.tables[64], identityTable(1024));
    EXPECT_FALSE(t.isChanged());
}

TEST_F(ScreenTablesTest, MatchingLooksAtAQuarterHalfAndTheEnd) {
    auto a = identityTable(100), b = a;
    EXPECT_TRUE(ScreenTables::matches(a, b));
    b.blue[99] += 0.021f;
    EXPECT_FALSE(ScreenTables::matches(a, b));
    b = a;
    b.green[49] -= 0.019f;
    b.red[10] = 0.9f;  // between the probes
    EXPECT_TRUE(ScreenTables::matches(a, b));
    EXPECT_FALSE(ScreenTables::matches(identityTable(100), identityTable(101)));
    EXPECT_FALSE(ScreenTables::matches(GammaTable{}, GammaTable{}));
}

TEST_F(ScreenTablesTest, NoRampsAndDisplaysThatGoAreSkipped) {
    ramps.tables[65] = GammaTable{};  // gamma size 0
    ScreenTables t;
    t.scale({1, 0.5f, 0.5f});
    EXPECT_FALSE(t.own.contains(65));
    ramps.tables.erase(64);  // gone mid-glide
    t.scale({1, 0.4f, 0.4f});
    EXPECT_FALSE(t.given.at(64).blue.back() < 0.45f);  // the last good write is kept as it was
    t.restore();
    EXPECT_EQ(ramps.tables[63], identityTable(256));
}

TEST_F(ScreenTablesTest, ACrashWhileWarmIsPutRightAtTheNextStart) {
    {
        ScreenTables t;
        t.scale({1, 0.5f, 0.2f});
        ASSERT_TRUE(std::filesystem::exists(ScreenTables::recoveryFile()));
    }  // ends without restore(), as a crash would
    EXPECT_NE(ramps.tables[63], identityTable(256));
    ScreenTables::recover();
    EXPECT_TRUE(ScreenTables::matches(ramps.tables[63], identityTable(256)));
    EXPECT_TRUE(ScreenTables::matches(ramps.tables[64], identityTable(1024)));
    EXPECT_FALSE(std::filesystem::exists(ScreenTables::recoveryFile()));

    ScreenTables t;
    t.scale({1, 0.5f, 0.2f});
    t.restore();
    EXPECT_FALSE(std::filesystem::exists(ScreenTables::recoveryFile()));
}

// Ramps that look, at each write, at what the recovery file holds by then: a kill at that
// moment leaves exactly that record.
struct WatchedRamps final : platform::GammaRamps {
    platform::MemoryGammaRamps shown;
    std::map<uint32_t, GammaTable> first;  // what each display showed before its first write
    std::vector<std::string> unrecorded;   // writes that found the display's first ramps not on disk
    std::vector<uint32_t> active() override { return shown.active(); }
    std::optional<GammaTable> read(uint32_t id) override { return shown.read(id); }
    bool write(uint32_t id, const GammaTable& table) override {
        first.emplace(id, shown.tables[id]);
        auto text = platform::readFile(ScreenTables::recoveryFile());
        auto kept = text ? ScreenTables::parseRecovery(*text) : std::nullopt;
        if (!(kept && kept->contains(id) && ScreenTables::matches(kept->at(id), first[id])))
            unrecorded.push_back(std::to_string(id));
        return shown.write(id, table);
    }
};

TEST(ScreenTablesRecord, TheFirstRampsAreOnDiskBeforeTheFirstWriteThatChangesThem) {
    WatchedRamps ramps;
    ramps.shown.tables = {{63, identityTable(256)}, {64, identityTable(1024)}};
    platform::GammaRamps::setShared(&ramps);
    ScreenTables t;
    t.scale({1, 0.5f, 0.2f});
    t.scale({1, 0.4f, 0.1f});
    ramps.shown.tables[65] = identityTable(512);  // a display plugged in while warm
    t.scale({1, 0.4f, 0.1f});
    EXPECT_EQ(ramps.shown.writes, 7);
    EXPECT_EQ(ramps.unrecorded, std::vector<std::string>{});
    auto kept = ScreenTables::parseRecovery(*platform::readFile(ScreenTables::recoveryFile()));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 3u);
    EXPECT_TRUE(ScreenTables::matches(kept->at(65), identityTable(512)));
    t.restore();
    platform::GammaRamps::setShared(nullptr);
}

// The X server went first (a logout, a crash): the ramps have nowhere to go back to now, and
// their record stays for the next start to put right.
TEST_F(ScreenTablesTest, RampsThatCannotGoBackKeepTheirRecordForTheNextStart) {
    ScreenTables t;
    t.scale({1, 0.5f, 0.2f});
    const auto shown = ramps.tables;
    ramps.tables.clear();
    t.restore();
    EXPECT_FALSE(t.isChanged());
    ASSERT_TRUE(std::filesystem::exists(ScreenTables::recoveryFile()));

    ramps.tables = shown;  // the next session's server, with the warmed ramps
    ScreenTables::recover();
    EXPECT_TRUE(ScreenTables::matches(ramps.tables[63], identityTable(256)));
    EXPECT_TRUE(ScreenTables::matches(ramps.tables[64], identityTable(1024)));
    EXPECT_FALSE(std::filesystem::exists(ScreenTables::recoveryFile()));
}

TEST(RecoveryFile, OnlyWellFormedRampsAreRead) {
    EXPECT_FALSE(ScreenTables::parseRecovery("not json"));
    EXPECT_FALSE(ScreenTables::parseRecovery("[]"));
    auto tables = ScreenTables::parseRecovery(
        R"({"crtcs":{"63":{"red":[0,65535],"green":[0,65535],"blue":[0,65535]},"x":{},"64":{"red":[0,70000],"green":[0,1],"blue":[0,1]},"65":{"red":[0],"green":[0],"blue":[0]}}})");
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->size(), 1u);
    EXPECT_EQ(tables->at(63), identityTable(2));
}

TEST(NightShiftTest, SavesTheUsersStateOnceAndPutsItBack) {
    auto defaults = platform::Defaults::inMemory("night");
    MemoryBlueLightClient client;
    client.enabled = false;
    client.strength = 0.3f;
    auto shift = NightShift::make(*defaults, &client);
    ASSERT_TRUE(shift);
    shift->warm(0.6);
    shift->warm(0.8);
    EXPECT_TRUE(client.enabled);
    EXPECT_FLOAT_EQ(client.strength, 0.8f);
    EXPECT_EQ(defaults->object(NightShift::key), (platform::PropertyValue{platform::PropertyArray{0.0, double(0.3f)}}));
    shift->restore();
    EXPECT_FALSE(client.enabled);
    EXPECT_FLOAT_EQ(client.strength, 0.3f);
    EXPECT_FALSE(defaults->object(NightShift::key));

    shift->warm(1.5);
    EXPECT_FLOAT_EQ(client.strength, 1.f);
    shift->warm(-1);
    EXPECT_FLOAT_EQ(client.strength, 0.f);

    // A state left by a run that never put it back, and one of another form that stays.
    auto next = NightShift::make(*defaults, &client);
    next->recovery();
    EXPECT_FALSE(defaults->object(NightShift::key));
    defaults->set(NightShift::key, platform::PropertyArray{1.0});
    next->recovery();
    EXPECT_TRUE(defaults->object(NightShift::key));

    client.available = false;
    EXPECT_FALSE(NightShift::make(*defaults, &client));
    EXPECT_FALSE(NightShift::make(*defaults, nullptr));  // Linux: no client at all
}

// Stand-ins for the two ways, as the self-test has them.
struct FakeTables final : DisplayTables {
    std::optional<ChannelFactors> last;
    int restored = 0, forgotten = 0;
    bool isChanged() const override { return last.has_value(); }
    void scale(ChannelFactors f) override { last = f; }
    void restore() override {
        last.reset();
        ++restored;
    }
    void forget() override { ++forgotten; }
};
struct FakeShift final : NightShiftControl {
    std::optional<double> warmth;
    int restored = 0, sent = 0;
    void warm(double w) override {
        warmth = w;
        ++sent;
    }
    void restore() override {
        warmth.reset();
        ++restored;
    }
    void recovery() override { restore(); }
};

struct WarmScreenTest : ::testing::Test {
    pelko::testing::ScopedEnv tz{"TZ", "UTC"};
    // Saturday 2026-01-03, 20:00 UTC.
    platform::ManualRunLoop loop{1'767'470'400};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory("warm");
    Settings settings{*defaults};
    platform::MemoryFrontmostApp front;
    ScreenPower power;
    FakeTables* tables = nullptr;
    FakeShift shift;
    std::unique_ptr<WarmScreen> warm;

    void SetUp() override {
        Settings::setShared(&settings);
        platform::FrontmostApp::setShared(&front);
        ScreenPower::setShared(&power);
        settings.warmth = 0.6;
        auto t = std::make_unique<FakeTables>();
        tables = t.get();
        warm = std::make_unique<WarmScreen>(loop, std::move(t), &shift, false);
    }
    void TearDown() override {
        warm.reset();
        ScreenPower::setShared(nullptr);
        platform::FrontmostApp::setShared(nullptr);
        Settings::setShared(nullptr);
    }
    void at(int hour, int minute) { loop.setWallDate(1'767'398'400 + hour * 3600 + minute * 60); }
    std::string time(Date d) { return platform::shortTimeText(d, platform::TimeZone::utc()); }
};

TEST_F(WarmScreenTest, NoScheduleNoChoiceNothingHappens) {
    settings.warmSchedule = false;
    warm->setRunning(true);
    loop.advance(30);
    EXPECT_EQ(warm->showing.get(), 0);
    EXPECT_FALSE(tables->last);
    EXPECT_EQ(warm->summary(loop.now()), "Off until you switch it on");
    EXPECT_EQ(shift.restored, 1);  // the recovery when it was made
}

TEST_F(WarmScreenTest, AChoiceGlidesThereAndOffPutsTheDisplayBack) {
    settings.warmSchedule = false;
    warm->setRunning(true);
    warm->set(WarmScreen::Choice::warm);
    loop.advance(0.4);
    EXPECT_GT(warm->showing.get(), 0.05);
    EXPECT_LT(warm->showing.get(), 0.55);  // gliding
    loop.advance(0.7);
    EXPECT_NEAR(warm->showing.get(), 0.6, 0.01);
    EXPECT_NEAR(tables->last->blue, WarmScreen::scale(0.6).blue, 0.01);
    EXPECT_EQ(warm->summary(loop.now()), "Until you switch it off");
    EXPECT_FALSE(warm->choiceEnds);

    warm->set(WarmScreen::Choice::natural);
    loop.advance(1.1);
    EXPECT_EQ(warm->showing.get(), 0);
    EXPECT_FALSE(tables->last);
    EXPECT_GT(tables->restored, 0);

    warm->set(WarmScreen::Choice::warm);
    loop.advance(1.1);
    warm->setRunning(false);
    EXPECT_EQ(warm->showing.get(), 0);
    EXPECT_FALSE(tables->last);
    EXPECT_FALSE(warm->choice.get());
}

TEST_F(WarmScreenTest, TheScheduleWarmsSlowlyAndAChoiceLastsToItsNextBoundary) {
    at(21, 0);
    warm->setRunning(true);
    EXPECT_EQ(warm->summary(loop.now()), "Comes on slowly from " + time(1'767'398'400 + 21 * 3600));
    loop.advance(22.5 * 60);  // half way up the ramp, by ticks
    EXPECT_NEAR(warm->showing.get(), 0.3, 0.02);
    EXPECT_EQ(warm->summary(loop.now()), "Until " + time(1'767'398'400 + 7 * 3600));

    at(23, 0);
    warm->set(WarmScreen::Choice::natural);
    ASSERT_TRUE(warm->choiceEnds);
    EXPECT_EQ(*warm->choiceEnds, 1'767'398'400 + 86'400 + 7 * 3600);  // the next 07:00
    EXPECT_EQ(warm->summary(loop.now()), "Back to normal at " + time(*warm->choiceEnds));
    loop.advance(1);
    EXPECT_EQ(warm->showing.get(), 0);

    settings.warmUntil = 480;  // a change of the times clears the choice
    loop.advance(1);
    EXPECT_FALSE(warm->choice.get());
    EXPECT_NEAR(warm->showing.get(), 0.6, 0.01);
}

TEST_F(WarmScreenTest, APhotoEditorInFrontPausesAndTheWarmthComesBack) {
    at(23, 0);
    warm->setRunning(true);
    loop.advance(1);
    ASSERT_NEAR(warm->showing.get(), 0.6, 0.01);
    front.activate(platform::FrontApp{"org.gnome.Shotwell", "Shotwell"});
    loop.advance(0.45);
    EXPECT_EQ(warm->showing.get(), 0);
    EXPECT_EQ(warm->pausedFor.get(), "Shotwell");
    EXPECT_EQ(warm->summary(loop.now()), "True colours while you use Shotwell");
    front.activate(platform::FrontApp{"org.mozilla.firefox", "Firefox"});
    loop.advance(0.45);
    EXPECT_NEAR(warm->showing.get(), 0.6, 0.01);
    EXPECT_FALSE(warm->pausedFor.get());
    front.activate(platform::FrontApp{"com.figma.Desktop", std::nullopt});
    settings.warmApps = std::vector<std::string>{"com.figma.Desktop"};
    loop.advance(1);
    EXPECT_EQ(warm->pausedFor.get(), "this app");
}

TEST_F(WarmScreenTest, SwitchingWaysMovesTheWarmthAcross) {
    settings.warmSchedule = false;
    settings.warmViaNightShift = true;
    warm->setRunning(true);
    warm->set(WarmScreen::Choice::warm);
    loop.advance(1.2);
    EXPECT_NEAR(*shift.warmth, 0.6, 0.01);
    EXPECT_LE(shift.sent, 6);  // at most one change every 0.25 s, and the last
    EXPECT_FALSE(tables->last);
    settings.warmViaNightShift = false;
    loop.advance(0.3);
    EXPECT_FALSE(shift.warmth);
    ASSERT_TRUE(tables->last);
    EXPECT_NEAR(warm->showing.get(), 0.6, 0.01);
    warm->setRunning(false);
    EXPECT_FALSE(shift.warmth);
    EXPECT_FALSE(tables->last);
}

TEST_F(WarmScreenTest, NothingWhileTheDisplaysSleepAndBackSoonAfterTheyWake) {
    settings.warmSchedule = false;
    warm->setRunning(true);
    warm->set(WarmScreen::Choice::warm);
    loop.advance(1);
    power.isAsleep = true;
    tables->last.reset();  // the displays lost the ramps
    loop.advance(25);
    EXPECT_FALSE(tables->last);
    power.isAsleep = false;
    loop.advance(0.11);
    EXPECT_TRUE(tables->last);
    EXPECT_GT(tables->forgotten, 0);
}

TEST_F(WarmScreenTest, ADemoIgnoresRunningAndPreviews) {
    warm->isDemo = true;
    warm->setRunning(true);
    EXPECT_FALSE(warm->isRunning());
    warm->preview(0.8);
    EXPECT_EQ(settings.warmth.get(), 0.8);
    EXPECT_FALSE(tables->last);
    warm->isDemo = false;
    warm->preview(0.9);  // the slider follows the finger: applied at once, no glide
    EXPECT_EQ(warm->showing.get(), 0.9);
}

}  // namespace
}  // namespace pelko
