// The microphone check on an input that the test plays into: the decibel rule, when it has
// heard enough, starting and stopping, and an input that is missing or refused.
#include "moments/mic_check.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelko {
namespace {

using Status = MicCheck::Status;

struct MicCheckTest : ::testing::Test {
    platform::ManualRunLoop loop;
    platform::MemoryMicrophone microphone;
    MicCheck mic{loop};

    MicCheckTest() { platform::Microphone::setShared(&microphone); }
    ~MicCheckTest() override { platform::Microphone::setShared(nullptr); }

    // A block at a steady power in dB on the louder of two channels, then one tick.
    void hear(double decibels) {
        const float loud = float(std::pow(10.0, decibels / 20)), quiet = loud / 100;
        std::vector<float> block;
        for (int i = 0; i < 3200; ++i) block.insert(block.end(), {quiet, (i % 2 ? -1 : 1) * loud});
        microphone.play(block.data(), 3200, {48000, 2});
        loop.advance(MicCheck::interval);
    }
};

TEST(MicCheckRuleTest, MapsDecibelsOntoTheMeter) {
    struct Case {
        double decibels, level;
    } cases[] = {{-90, 0}, {-55, 0}, {-40, 1.0 / 3}, {-10, 1}, {0, 1}, {-INFINITY, 0}, {NAN, 0}};
    for (auto& c : cases) EXPECT_NEAR(MicCheck::levelFor(c.decibels), c.level, 1e-9) << c.decibels;
}

TEST_F(MicCheckTest, HearsTheLoudestChannelAndSaysHeardOnlyAboveTheThreshold) {
    mic.start();
    ASSERT_EQ(mic.status.get(), Status::listening);
    EXPECT_EQ(microphone.listening(), 1);
    hear(-40);
    EXPECT_NEAR(mic.level.get(), 1.0 / 3, 1e-4);
    hear(-39.26);  // just under the line
    EXPECT_FALSE(mic.heard.get());
    hear(-39);
    EXPECT_TRUE(mic.heard.get());
    hear(-70);
    EXPECT_EQ(mic.level.get(), 0);
    EXPECT_TRUE(mic.heard.get());  // quiet ticks leave it

    // A tick with nothing new keeps the last level, and is still published.
    hear(-20);
    int published = 0;
    auto counted = mic.level.sinkChanges([&](double) { ++published; });
    loop.advance(MicCheck::interval * 3.5);
    EXPECT_EQ(published, 3);
    EXPECT_NEAR(mic.level.get(), 35.0 / 45, 1e-4);

    mic.start();  // listening: nothing new opens
    EXPECT_EQ(microphone.opened(), 1);
    mic.stop();
    EXPECT_EQ(mic.status.get(), Status::off);
    EXPECT_EQ(mic.level.get(), 0);
    EXPECT_TRUE(mic.heard.get());
    EXPECT_EQ(microphone.listening(), 0);
    mic.start();
    EXPECT_FALSE(mic.heard.get());  // a new check starts unheard
}

TEST_F(MicCheckTest, NoInputOrARefusedOneEndsInAStatusAndLeavesNothingRunning) {
    microphone.available = false;
    mic.start();
    EXPECT_EQ(mic.status.get(), Status::unavailable);
    EXPECT_FALSE(mic.isMetering());
    const auto fired = loop.counters().timerFires;
    loop.advance(1);
    EXPECT_EQ(loop.counters().timerFires, fired);  // no meter tick left running

    microphone.available = true;
    mic.start();  // tried again on request
    ASSERT_EQ(mic.status.get(), Status::listening);
    microphone.fail(platform::Microphone::Failure::denied);
    EXPECT_EQ(mic.status.get(), Status::denied);
    EXPECT_EQ(microphone.listening(), 0);
    mic.stop();
    EXPECT_EQ(mic.status.get(), Status::denied);

    mic.start();
    microphone.fail(platform::Microphone::Failure::noInput);
    EXPECT_EQ(mic.status.get(), Status::unavailable);
}

TEST_F(MicCheckTest, TheDemoListensWithoutTheMicrophone) {
    mic.showDemo(0.6);
    EXPECT_EQ(mic.status.get(), Status::listening);
    EXPECT_EQ(mic.level.get(), 0.6);
    EXPECT_TRUE(mic.heard.get());
    EXPECT_EQ(microphone.opened(), 0);
}

}  // namespace
}  // namespace pelko
