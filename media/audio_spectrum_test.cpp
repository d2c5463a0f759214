/*
 * Checks the spectrum against an in-memory capture that is handed sines to play, and once against
 * a private PulseAudio server. The fixture installs the in-memory services as the shared ones
 * before a test makes its AudioSpectrum, whose constructor already listens for output changes.
 * play then pushes samples to the capture and runs the loop, so the levels can be read straight
 * afterwards.
 */
#include "media/audio_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_connection.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"

using namespace pelko;

namespace {

// Interleaved samples at 48 kHz, the same in both channels: 512 frames give 1024 floats. The
// caller's phase runs on, so successive pieces join into one unbroken wave.
std::vector<float> stereoSine(double hz, int frames, int& phase) {
    std::vector<float> out;
    for (int n = 0; n < frames; ++n, ++phase) {
        float s = float(std::sin(2 * std::numbers::pi * hz * phase / 48000));
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

class AudioSpectrumTest : public ::testing::Test {
protected:
    AudioSpectrumTest() {
        platform::AudioCapture::setShared(&capture);
        platform::AudioObjectTable::Device output;
        output.name = "Speakers";
        output.output = true;
        first = audio.add(output);
        second = audio.add(output);
        audio.setDefaultOutput(first);
        platform::AudioObjects::setShared(&audio);
    }
    // The spectrum is local to each test body, so it has ended its recording and its listener
    // before the services are taken away.
    ~AudioSpectrumTest() override {
        platform::AudioObjects::setShared(nullptr);
        platform::AudioCapture::setShared(nullptr);
    }
    // Plays the sine in 512-frame pieces, as a sound server hands them over.
    void play(double hz, int pieces) {
        for (int i = 0; i < pieces; ++i) {
            auto samples = stereoSine(hz, 512, phase);
            capture.play(samples.data(), 512);
        }
        loop.runUntilIdle();
    }

    platform::ManualRunLoop loop;
    platform::MemoryAudioCapture capture;
    platform::MemoryAudioObjects audio{loop};
    platform::AudioObjectID first = 0, second = 0;
    int phase = 0;
};

TEST_F(AudioSpectrumTest, RecordsOnlyWhileActiveAndPublishesTheBandsOfWhatPlays) {
    AudioSpectrum spectrum;
    play(1000, 8);
    EXPECT_EQ(capture.started(), 0);  // nothing is recorded until it is wanted
    spectrum.setActive(true);
    spectrum.setActive(true);  // running already
    EXPECT_EQ(capture.started(), 1);
    EXPECT_TRUE(spectrum.wantsActive);
    play(1000, 8);  // four blocks
    const auto& levels = spectrum.levels.get();
    EXPECT_GT(levels[2], 0.9f);  // 1 kHz lies in the 450–1200 Hz band
    EXPECT_LT(levels[0], levels[2]);
    EXPECT_LT(levels[4], levels[2]);
    // Once the levels of a steady tone have settled, its blocks announce nothing.
    play(1000, 200);
    int announced = 0;
    // Subscribed only after the 200 pieces, so changes made while the levels settle are not
    // counted.
    auto counting = spectrum.objectWillChange.subscribe([&] { ++announced; });
    play(1000, 8);
    EXPECT_EQ(announced, 0);
    counting.cancel();

    spectrum.setActive(false);
    EXPECT_EQ(capture.recordings(), 0);
    EXPECT_EQ(spectrum.levels.get(), (std::array<float, 5>{}));
    // Sound after the stop reaches no recording, so the zeros stand.
    play(1000, 8);
    EXPECT_EQ(spectrum.levels.get(), (std::array<float, 5>{}));
}

TEST_F(AudioSpectrumTest, ANewDefaultOutputRestartsTheRecordingOnlyWhileWanted) {
    AudioSpectrum spectrum;
    // Changed before setActive: the listener is there but wantsActive is false, so nothing starts.
    audio.setDefaultOutput(second);
    loop.runUntilIdle();
    EXPECT_EQ(capture.started(), 0);
    spectrum.setActive(true);
    audio.setDefaultOutput(first);
    loop.runUntilIdle();
    // Two starts, one from setActive and one from the change; the single recording left shows that
    // the first was ended.
    EXPECT_EQ(capture.started(), 2);
    EXPECT_EQ(capture.recordings(), 1);
}

TEST_F(AudioSpectrumTest, WithNothingToRecordItStaysStoppedAndTriesAgainNextTime) {
    capture.available = false;
    AudioSpectrum spectrum;
    spectrum.setActive(true);
    EXPECT_FALSE(spectrum.isRunning());
    capture.available = true;
    // No setActive(false) is needed in between: start looks at recording_, which is still empty,
    // and not at wantsActive.
    spectrum.setActive(true);
    EXPECT_TRUE(spectrum.isRunning());
}

// A private sound server with a 1 kHz sine playing into its only sink: the monitor's recording
// lifts the band above the gate, silence brings it back down, and switching off leaves no
// recording on the server.
TEST(AudioSpectrumPulseTest, TheDefaultSinksMonitorDrivesTheBandsAndStoppingLeavesNoRecording) {
    if (!pelko::testing::PrivatePulseServer::available()) GTEST_SKIP() << "no PulseAudio server here";
    platform::SystemRunLoop loop;
    pelko::testing::PrivatePulseServer server(loop, {"module-null-sink sink_name=speakers"});
    ASSERT_TRUE(server.isRunning()) << "the test server did not come up";
    platform::PulseConnection connection(loop);
    ASSERT_TRUE(loop.runWhileWaiting([&] { return connection.isReady(); }, pelko::testing::liveLimit));
    platform::PulseAudioCapture capture(connection);
    platform::AudioCapture::setShared(&capture);
    auto outputs = [&] { return server.pactl({"list", "short", "source-outputs"}); };
    {
        // An inner scope, so the spectrum is gone before the shared capture is cleared and capture
        // and connection are destroyed.
        AudioSpectrum spectrum;
        EXPECT_EQ(outputs(), "");
        server.pactl({"load-module", "module-sine", "sink=speakers", "frequency=1000"});
        spectrum.setActive(true);
        const auto& levels = spectrum.levels.get();
        EXPECT_TRUE(loop.runWhileWaiting([&] { return levels[2] > 0.5f; }, pelko::testing::liveLimit));
        EXPECT_LT(levels[0], levels[2]);
        EXPECT_NE(outputs(), "");
        server.pactl({"unload-module", "module-sine"});
        // Still active here, so the fall comes from analysing silence and not from the zeros that
        // stop publishes.
        EXPECT_TRUE(loop.runWhileWaiting([&] { return levels[2] < 0.01f; }, pelko::testing::liveLimit)) << levels[2];

        spectrum.setActive(false);
        // The server drops the stream in its own time, so the list is polled instead of read once.
        EXPECT_TRUE(loop.runWhileWaiting([&] { return outputs().empty(); }, pelko::testing::liveLimit)) << outputs();
        EXPECT_EQ(spectrum.levels.get(), (std::array<float, 5>{}));
    }
    platform::AudioCapture::setShared(nullptr);
}

}  // namespace
