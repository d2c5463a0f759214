/*
 * Drives the monitor over an in-memory table of audio devices and a hand-driven loop, so that the
 * quiet time and the echoes of writes come at known moments. The tests make a change, run the loop
 * to deliver the notices and only then look at the published values. A table of cases covers the
 * arithmetic of steps. The last test repeats the main path against a private PulseAudio server in
 * real time, waiting for each result instead of advancing a clock.
 */
#include "monitors/volume_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/linux/pulse_audio_objects.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
using Device = AudioObjectTable::Device;

namespace {

Device output(const char* name, float volume, bool muted = false) {
    Device d;
    d.name = name;
    d.uid = name;
    d.output = true;
    d.volume = volume;
    d.muted = muted;
    return d;
}

class VolumeMonitorTest : public ::testing::Test {
protected:
    // No monitor is made here: each test builds its own, after preparing the devices it should
    // find on binding.
    VolumeMonitorTest() {
        speakers = audio.add(output("Speakers", 0.30f));
        headphones = audio.add(output("Headphones", 0.8f));
        audio.setDefaultOutput(speakers);
    }
    // Declared before the audio objects, which are built on it and must be destroyed first.
    ManualRunLoop loop;
    MemoryAudioObjects audio{loop};
    AudioObjectID speakers = 0, headphones = 0;
};

}  // namespace

TEST_F(VolumeMonitorTest, BindsTheDefaultOutputAndTakesItsChangesSilentlyForAWhileAfterASwitch) {
    VolumeMonitor m(audio, loop);
    EXPECT_EQ(m.device, speakers);
    EXPECT_EQ(m.level.get(), 0.30f);
    EXPECT_EQ(m.changeCount.get(), 0);

    // Changes made elsewhere within 2.5 s of binding update the level without a count.
    loop.advance(1);
    // One second after binding, still inside the 2.5 s.
    audio.change(speakers, [](Device& d) { d.volume = 0.5f; });
    loop.runUntilIdle();
    EXPECT_EQ(m.level.get(), 0.5f);
    EXPECT_EQ(m.changeCount.get(), 0);
    // Three seconds after binding in all, so the mute that follows is counted.
    loop.advance(2);
    audio.change(speakers, [](Device& d) { d.muted = true; });
    loop.runUntilIdle();
    EXPECT_TRUE(m.isMuted.get());
    EXPECT_EQ(m.changeCount.get(), 1);

    // Switching outputs rebinds; the old device is no longer heard.
    audio.setDefaultOutput(headphones);
    // The rebinding takes place here, when the loop delivers the notice of the new default. It
    // also starts a new quiet time.
    loop.runUntilIdle();
    EXPECT_EQ(m.device, headphones);
    EXPECT_EQ(m.level.get(), 0.8f);
    // Mute belongs to the device, so that of the speakers does not carry over.
    EXPECT_FALSE(m.isMuted.get());
    EXPECT_EQ(m.changeCount.get(), 1);
    audio.change(speakers, [](Device& d) { d.volume = 0.1f; });
    // Lets any notice from the speakers arrive, and also takes the headphones past their quiet
    // time, so the next change counts.
    loop.advance(3);
    EXPECT_EQ(m.level.get(), 0.8f);
    audio.change(headphones, [](Device& d) { d.volume = 0.6f; });
    loop.runUntilIdle();
    EXPECT_EQ(m.level.get(), 0.6f);
    EXPECT_EQ(m.changeCount.get(), 2);
}

// The sign of by gives the direction and its size the grid. The values before are those of the
// device when the monitor binds.
struct StepCase {
    const char* what;
    float from;
    bool muted;
    float by;
    float to;
    bool mutedAfter;
};

class VolumeSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(VolumeSteps, MoveOnTheStepsGridAndCountOnce) {
    auto c = GetParam();
    ManualRunLoop loop;
    MemoryAudioObjects audio(loop);
    auto out = audio.add(output("Speakers", c.from, c.muted));
    audio.setDefaultOutput(out);
    VolumeMonitor m(audio, loop);
    // Beyond the quiet time, when an echo would be counted if it were not recognised by its value.
    loop.advance(5);
    m.step(c.by);
    EXPECT_FLOAT_EQ(m.level.get(), c.to) << c.what;
    EXPECT_EQ(m.isMuted.get(), c.mutedAfter) << c.what;
    // The device itself must hold the new value, not just the published level.
    EXPECT_FLOAT_EQ(*audio.getFloat(out, VolumeMonitor::volumeAddress), c.to) << c.what;
    EXPECT_EQ(m.keyChangeAt, loop.now());
    loop.runUntilIdle();  // the device's echo of the write counts nothing more
    EXPECT_EQ(m.changeCount.get(), 1) << c.what;
}

// Down from 0.03: 0.48 rounds to 0, and 0 - 1/16 is clamped to 0. Up from 0.99: 15.84 rounds to
// 16, which is full already, so the step is clamped to 1. The fine step goes from 32/64 to 33/64 =
// 0.515625.
INSTANTIATE_TEST_SUITE_P(Grid, VolumeSteps,
                         ::testing::Values(StepCase{"up from off the grid snaps first", 0.30f, false, 1 / 16.f, 0.375f,
                                                    false},
                                           StepCase{"down to nothing", 0.03f, false, -1 / 16.f, 0, false},
                                           StepCase{"a fine step", 0.5f, false, 1 / 64.f, 0.515625f, false},
                                           StepCase{"up past full", 0.99f, false, 1 / 16.f, 1, false},
                                           StepCase{"up unmutes, at full too", 1, true, 1 / 16.f, 1, false},
                                           StepCase{"down stays muted", 0.5f, true, -1 / 16.f, 0.4375f, true}));

TEST_F(VolumeMonitorTest, SetClampsCountsNothingAndUnmutesOnlyForSound) {
    audio.change(speakers, [](Device& d) { d.muted = true; });
    VolumeMonitor m(audio, loop);
    loop.advance(5);
    // Both calls return before the time stamp and the first write, so neither leaves a trace.
    m.set(std::numeric_limits<float>::quiet_NaN());
    m.set(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(audio.writes.empty());
    EXPECT_EQ(m.keyChangeAt, -1e300);

    // Zero is no reason to unmute; the 0.2 after it is.
    m.set(0);
    EXPECT_TRUE(m.isMuted.get());
    m.set(0.2f);
    EXPECT_FALSE(m.isMuted.get());
    EXPECT_EQ(audio.getUInt32(speakers, VolumeMonitor::muteAddress), 0u);
    // Clamped to full volume.
    m.set(7);
    EXPECT_EQ(m.level.get(), 1.0f);
    loop.runUntilIdle();
    EXPECT_EQ(m.changeCount.get(), 0);
    EXPECT_EQ(m.keyChangeAt, loop.now());

    // Two toggles end where they began, yet each counts once, and their echoes add nothing.
    m.toggleMute();
    m.toggleMute();
    loop.runUntilIdle();
    EXPECT_FALSE(m.isMuted.get());
    EXPECT_EQ(m.changeCount.get(), 2);
}

TEST_F(VolumeMonitorTest, ADeviceThatGoesReadsAsSilenceAndTheNextDefaultIsBound) {
    VolumeMonitor m(audio, loop);
    EXPECT_TRUE(m.isSettable());
    loop.advance(5);
    // Without a default the device becomes 0, and a property that is missing reads as 0, hence
    // silence without mute.
    audio.remove(speakers);  // the default output goes to none
    loop.runUntilIdle();
    EXPECT_EQ(m.device, 0u);
    EXPECT_EQ(m.level.get(), 0.0f);
    EXPECT_FALSE(m.isMuted.get());
    EXPECT_FALSE(m.isSettable());
    m.step(1 / 16.f);  // nothing to write to: the value still moves, as a failed write leaves it
    // From 0 by one step: 0 + 1/16 = 0.0625.
    EXPECT_EQ(m.level.get(), 0.0625f);

    audio.setDefaultOutput(headphones);
    loop.runUntilIdle();
    EXPECT_EQ(m.device, headphones);
    // Rebinding reads the new device, so the value left by the failed write is gone.
    EXPECT_EQ(m.level.get(), 0.8f);

    // The query succeeds here but answers no; without a sound server the answer is no again.
    audio.change(headphones, [](Device& d) { d.volumeSettable = false; });
    EXPECT_FALSE(m.isSettable());
    audio.setRunning(false);  // no sound server
    EXPECT_FALSE(m.isSettable());
}

TEST(VolumeMonitorLiveTest, FollowsTheServersDefaultSinkAndSetsItsVolume) {
    if (!pelko::testing::PrivatePulseServer::available()) GTEST_SKIP() << "no PulseAudio here";
    SystemRunLoop loop;
    pelko::testing::PrivatePulseServer server(
        loop, {"module-null-sink sink_name=speakers", "module-null-sink sink_name=headphones"});
    ASSERT_TRUE(server.isRunning());
    server.pactl({"set-default-sink", "speakers"});
    server.pactl({"set-sink-volume", "speakers", "30%"});
    PulseConnection connection(loop);
    PulseAudioObjects audio(connection);
    VolumeMonitor m(audio, loop);
    // Looks at m.device on each call, so the same function follows the monitor from one sink to
    // the next.
    auto uid = [&] { return audio.getString(m.device, audio::address(audio::uid)).value_or(""); };
    ASSERT_TRUE(loop.runWhileWaiting([&] { return uid() == "speakers"; }, pelko::testing::liveLimit));
    // Not exact, because the server keeps volumes as whole numbers out of 65536 and 30% of that is
    // no whole number.
    EXPECT_NEAR(m.level.get(), 0.30f, 1e-4);

    m.step(1 / 16.f);
    EXPECT_EQ(m.level.get(), 0.375f);
    EXPECT_TRUE(loop.runWhileWaiting(
        [&] {
            // 0.375 * 65536 = 24576, the raw volume that pactl prints.
            return server.pactl({"get-sink-volume", "speakers"}).find("24576") != std::string::npos;
        },
        10));
    m.toggleMute();
    EXPECT_TRUE(loop.runWhileWaiting(
        [&] {
            return server.pactl({"get-sink-mute", "speakers"}).find("yes") != std::string::npos;
        },
        10));

    server.pactl({"set-default-sink", "headphones"});
    ASSERT_TRUE(loop.runWhileWaiting([&] { return uid() == "headphones"; }, pelko::testing::liveLimit));
    // The headphones sink was never touched, so it still has its initial full volume and no mute.
    EXPECT_EQ(m.level.get(), 1.0f);
    EXPECT_FALSE(m.isMuted.get());

    // The bound sink goes: the server moves the default, the monitor follows.
    auto modules = server.pactl({"list", "short", "modules"});
    auto line = modules.find("sink_name=headphones");
    ASSERT_NE(line, std::string::npos);
    // Each module has a line of its own that begins with its index and a tab. The search goes back
    // from the sink's name to the line break before it; if there is none, the line is the first
    // and starts at 0.
    auto start = modules.rfind('\n', line);
    auto index = modules.substr(start == std::string::npos ? 0 : start + 1);
    server.pactl({"unload-module", index.substr(0, index.find('\t'))});
    EXPECT_TRUE(loop.runWhileWaiting([&] { return uid() == "speakers"; }, pelko::testing::liveLimit));
    // The speakers kept the level and the mute set earlier, and binding to them again reads both
    // back.
    EXPECT_EQ(m.level.get(), 0.375f);
    EXPECT_TRUE(m.isMuted.get());
}
