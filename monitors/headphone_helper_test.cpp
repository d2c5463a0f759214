/*
 * Drives the helper with an in-memory table of audio devices and a loop the tests advance by hand,
 * then once more against a private PulseAudio server. A test switches the helper on, changes the
 * devices or the defaults, lets the loop run until idle, and only then looks at the outcome. The
 * outcome is read from the devices' mute state, from the table's log of writes, and from the names
 * and actions the fixture's callbacks recorded. Settings are shared by the whole process, so the
 * fixture puts back the two it touches.
 */
#include "monitors/headphone_helper.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/linux/pulse_audio_objects.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/pulse_sink_record.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
using Device = AudioObjectTable::Device;
using Kind = HeadphoneHelper::Kind;

namespace {

// An empty `uid` is replaced by the name, so two devices of one name would also share an
// identifier. An input-only device gets no volume or mute from here.
Device device(const char* name, uint32_t transport, bool output, bool input = false, const char* uid = "") {
    Device d;
    d.name = name;
    d.uid = *uid ? uid : name;
    d.transport = transport;
    d.output = output;
    d.input = input;
    if (output) {
        // Half volume and not muted: the state in which silencing has something to do. At 0.01 the
        // helper is expected to leave the speakers alone.
        d.volume = 0.5f;
        d.muted = false;
    }
    return d;
}

// One row of the table. An empty `uid` goes to `kind` as it is, without the fallback to the name
// that `device` makes.
struct KindCase {
    const char* name;
    uint32_t transport;
    const char* uid;
    Kind kind;
};
class HeadphoneKinds : public ::testing::TestWithParam<KindCase> {};

}  // namespace

TEST_P(HeadphoneKinds, FromNameTransportAndIdentifier) {
    auto& c = GetParam();
    // The name is printed on failure because a parameterised test is otherwise identified by its
    // index alone.
    EXPECT_EQ(HeadphoneHelper::kind(c.name, c.transport, c.uid), c.kind) << c.name;
}

// The rows show that no single input decides. "Built-in Audio" says nothing by itself and becomes
// headphones through the port in its identifier, whatever the case of the letters, while "LG TV
// Headphone" stays `other` because it is on HDMI. Over USB the name separates a headset from a
// DAC.
INSTANTIATE_TEST_SUITE_P(
    Outputs, HeadphoneKinds,
    ::testing::Values(KindCase{"AirPods Pro", audio::bluetooth, "", Kind::headphones},
                      KindCase{"JBL Flip 6", audio::bluetooth, "", Kind::other},
                      KindCase{"Kitchen SPEAKER", audio::bluetoothLE, "", Kind::other},
                      KindCase{"Scarlett Headphones", audio::bluetooth, "", Kind::other},  // "car" inside a word
                      KindCase{"External Headphones", audio::builtIn, "BuiltInHeadphoneOutputDevice", Kind::headphones},
                      KindCase{"Built-in Audio", audio::builtIn,
                               "alsa_output.pci-0000_00_1f.3:analog-output-HEADPHONES", Kind::headphones},
                      KindCase{"MacBook Pro Speakers", audio::builtIn, "BuiltInSpeakerDevice", Kind::speakers},
                      KindCase{"USB Headset", audio::usb, "", Kind::headphones},
                      KindCase{"USB DAC", audio::usb, "", Kind::other},
                      KindCase{"LG TV Headphone", audio::hdmi, "", Kind::other}));

// The starting point is a laptop with something playing: built-in speakers as the default output
// and a separate built-in microphone as the default input. The helper is wired up but off until a
// test switches it on. The loop, the table and the helper must stay declared in that order, as
// each is handed the one before it.
class HeadphoneHelperTest : public ::testing::Test {
public:
    HeadphoneHelperTest() {
        speakers = audio.add(device("MacBook Speakers", audio::builtIn, true));
        microphone = audio.add(device("MacBook Microphone", audio::builtIn, false, true));
        audio.setDefaultOutput(speakers);
        audio.setDefaultInput(microphone);
        helper.isPlaying = [this] { return playing; };
        // A toggle, not a plain false: a second call would start playback again, so finding
        // `playing` false afterwards also shows that the pause did not come twice.
        helper.pause = [this] { playing = !playing; };
        helper.onSilenced = [this](const std::string& name, std::function<void()> unmute) {
            silenced.push_back(name);
            // Both reports store their action in the same slot, so `undo` is the action of
            // whichever came last.
            undo = std::move(unmute);
        };
        helper.onMicrophoneKept = [this](const std::string& name, std::function<void()> back) {
            kept.push_back(name);
            undo = std::move(back);
        };
    }
    ~HeadphoneHelperTest() override {
        // Some tests leave a setting off when they end, and without this reset the next test in
        // the process would start with it off.
        Settings::shared().headphonesSilence = true;
        Settings::shared().headphonesKeepMic = true;
    }
    bool speakersMuted() { return audio.device(speakers)->muted.value_or(false); }
    // Headphones arrive and become the output, then leave; the system falls back to the speakers.
    void arriveAndLeave(const char* name, uint32_t transport) {
        // The loop runs once after the arrival so that the helper has the headphones as its last
        // output before they go. The removal and the fallback are then made together, before the
        // second run, so the helper finds the old device already missing when it handles the new
        // default.
        auto phones = audio.add(device(name, transport, true));
        audio.setDefaultOutput(phones);
        loop.runUntilIdle();
        audio.remove(phones);
        audio.setDefaultOutput(speakers);
        loop.runUntilIdle();
    }

    ManualRunLoop loop;
    MemoryAudioObjects audio{loop};
    HeadphoneHelper helper{loop, &audio};
    AudioObjectID speakers = 0, microphone = 0;
    bool playing = true;
    std::vector<std::string> silenced, kept;
    std::function<void()> undo;
};

TEST_F(HeadphoneHelperTest, HeadphonesGoneSilenceTheSpeakersAndPauseOnce) {
    helper.setRunning(true);
    arriveAndLeave("Wired Headphones", audio::builtIn);
    EXPECT_TRUE(speakersMuted());
    EXPECT_FALSE(playing);
    EXPECT_EQ(silenced, std::vector<std::string>{"Wired Headphones"});
    ASSERT_TRUE(undo);
    undo();
    EXPECT_FALSE(speakersMuted());
    EXPECT_FALSE(playing);  // the undo does not resume
}

// Each case spoils one condition of the sequence that silences the speakers in the test above, so
// a failure points at that condition.
TEST_F(HeadphoneHelperTest, NothingIsSilencedUnlessEveryConditionHolds) {
    struct Case {
        const char* what;
        std::function<void(HeadphoneHelperTest&)> before;
        const char* name;
        uint32_t transport;
    };
    const Case cases[] = {
        {"speakers already muted", [](auto& t) { t.audio.change(t.speakers, [](Device& d) { d.muted = true; }); },
         "Buds", audio::bluetooth},
        {"speakers at 0.01", [](auto& t) { t.audio.change(t.speakers, [](Device& d) { d.volume = 0.01f; }); }, "Buds",
         audio::bluetooth},
        {"a speaker leaves", [](auto&) {}, "JBL Flip 6", audio::bluetooth},
        {"a TV leaves", [](auto&) {}, "Living Room TV", audio::hdmi},
        {"switched off in the settings", [](auto&) { Settings::shared().headphonesSilence = false; }, "Buds",
         audio::bluetooth},
        {"the add-on is off", [](auto& t) { t.helper.setRunning(false); }, "Buds", audio::bluetooth},
    };
    for (auto& c : cases) {
        // Undoes what the previous case did to the speakers; a mute left over from the first case
        // would make the later ones pass for the wrong reason.
        audio.change(speakers, [](Device& d) {
            d.muted = false;
            d.volume = 0.5f;
        });
        // Cleared after the reset, so the log covers this case alone. Changes made through
        // `change` or by moving the default do not count as writes, otherwise the cases that use
        // them could not expect an empty log.
        audio.writes.clear();
        Settings::shared().headphonesSilence = true;
        helper.setRunning(true);
        // Runs after the helper is on: the setting has to be read when the output changes, not
        // when the helper starts, and switching off has to stop a helper that was listening.
        c.before(*this);
        arriveAndLeave(c.name, c.transport);
        EXPECT_TRUE(audio.writes.empty()) << c.what;
        EXPECT_TRUE(silenced.empty()) << c.what;
        EXPECT_TRUE(playing) << c.what;
        helper.setRunning(false);
    }
}

// Differs from `arriveAndLeave` in one point: the headphones are still in the table when the
// speakers take over. That is what tells a choice from a disconnection.
TEST_F(HeadphoneHelperTest, ChoosingTheSpeakersWhileTheHeadphonesStaySilencesNothing) {
    helper.setRunning(true);
    auto phones = audio.add(device("Buds", audio::bluetooth, true));
    audio.setDefaultOutput(phones);
    loop.runUntilIdle();
    audio.setDefaultOutput(speakers);
    loop.runUntilIdle();
    EXPECT_FALSE(speakersMuted());
    EXPECT_TRUE(silenced.empty());
    EXPECT_EQ(helper.lastOutput(), (HeadphoneHelper::Output{speakers, "MacBook Speakers", Kind::speakers}));
}

// A laptop's jack is a port of the built-in card's one sink: unplugging leaves the headphone
// port unavailable and moves the active port to the speakers, the default device staying. The
// sink's states are read from records as the sound server gives them.
TEST_F(HeadphoneHelperTest, TheBuiltInJacksHeadphonesGoneSilenceTheSpeakersAndChoosingTheSpeakersDoesNot) {
    using pelko::testing::SinkRecord;
    // Goes through the same conversion as a live sink. Just the headphone port's availability and
    // the active port vary; the speaker port's availability stays unknown.
    auto builtIn = [](int headphones, const char* active) {
        SinkRecord sink("alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo",
                        SinkRecord::builtInProperties(),
                        {{"analog-output-speaker", "Speakers", PA_DEVICE_PORT_TYPE_SPEAKER, PA_PORT_AVAILABLE_UNKNOWN},
                         {"analog-output-headphones", "Headphones", PA_DEVICE_PORT_TYPE_HEADPHONES, headphones}},
                        active);
        return PulseAudioObjects::sinkDevice(sink.info());
    };
    // Replaces the whole device under the same id and runs the loop, so each call reaches the
    // helper as a step of its own.
    auto becomes = [&](AudioObjectID card, int headphones, const char* active) {
        audio.change(card, [&](Device& d) { d = builtIn(headphones, active); });
        loop.runUntilIdle();
    };
    auto card = audio.add(builtIn(PA_PORT_AVAILABLE_YES, "analog-output-headphones"));
    audio.setDefaultOutput(card);
    helper.setRunning(true);
    ASSERT_EQ(helper.lastOutput()->kind, Kind::headphones);

    // The speakers chosen while the headphones stay plugged in, then unplugged: nothing.
    becomes(card, PA_PORT_AVAILABLE_YES, "analog-output-speaker");
    EXPECT_EQ(helper.lastOutput()->kind, Kind::speakers);
    // The last output was already the speakers, so losing the headphone port changes nothing that
    // was being heard.
    becomes(card, PA_PORT_AVAILABLE_NO, "analog-output-speaker");
    EXPECT_TRUE(audio.writes.empty());
    EXPECT_TRUE(silenced.empty());
    EXPECT_TRUE(playing);

    // Plugged in, they take the sound; unplugged, the port goes first, then the server moves the
    // active port to the speakers: those are muted and playback pauses.
    becomes(card, PA_PORT_AVAILABLE_YES, "analog-output-headphones");
    ASSERT_EQ(helper.lastOutput()->kind, Kind::headphones);
    // The jack is empty but the headphone port is still the active one, so nothing may be reported
    // yet. The mute comes with the next step, when the speaker port becomes active.
    becomes(card, PA_PORT_AVAILABLE_NO, "analog-output-headphones");
    EXPECT_TRUE(silenced.empty());
    becomes(card, PA_PORT_AVAILABLE_NO, "analog-output-speaker");
    EXPECT_EQ(audio.device(card)->muted, true);
    EXPECT_FALSE(playing);
    // The name reported is that of the sink, since headphones and speakers are one device here.
    EXPECT_EQ(silenced, std::vector<std::string>{"Built-in Audio Analog Stereo"});
    EXPECT_EQ(helper.lastOutput()->id, card);
}

TEST_F(HeadphoneHelperTest, KeepsTheMachinesMicrophoneOnlyJustAfterHeadphonesConnect) {
    helper.setRunning(true);
    auto buds = audio.add(device("Buds", audio::bluetooth, true, true));
    audio.setDefaultOutput(buds);
    loop.runUntilIdle();
    // 3 s after the arrival, well inside the 8 s in which a switch of input counts as the
    // headset's doing.
    loop.advance(3);
    audio.setDefaultInput(buds);
    loop.runUntilIdle();
    // The report names the microphone that was kept, not the headset that tried to take over.
    EXPECT_EQ(kept, std::vector<std::string>{"MacBook Microphone"});
    EXPECT_EQ(audio.getUInt32(audioSystemObject, audio::address(audio::defaultInput)), microphone);
    EXPECT_EQ(helper.lastInput(), microphone);

    // Once per arrival: a second switch within the same 8 s is left alone.
    audio.setDefaultInput(buds);
    loop.runUntilIdle();
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(audio.getUInt32(audioSystemObject, audio::address(audio::defaultInput)), buds);

    // The switch-back action makes the headset the input again.
    audio.setDefaultInput(microphone);
    loop.runUntilIdle();
    // This is still the action from the first report, as the second switch made none. The checks
    // follow without running the loop, so the action has to set the default and the helper's own
    // record before it returns.
    undo();
    EXPECT_EQ(audio.getUInt32(audioSystemObject, audio::address(audio::defaultInput)), buds);
    EXPECT_EQ(helper.lastInput(), buds);
}

// Two passes, each failing one condition: the first has the setting on but waits 9 s, past the 8 s
// limit; the second switches after 1 s with the setting off.
TEST_F(HeadphoneHelperTest, AHeadsetMicrophoneLateOrUnwantedStays) {
    for (bool late : {true, false}) {
        Settings::shared().headphonesKeepMic = late;
        audio.setDefaultOutput(speakers);
        audio.setDefaultInput(microphone);
        helper.setRunning(true);
        auto buds = audio.add(device("Buds", audio::bluetooth, true, true));
        audio.setDefaultOutput(buds);
        loop.runUntilIdle();
        loop.advance(late ? 9 : 1);
        audio.setDefaultInput(buds);
        loop.runUntilIdle();
        EXPECT_TRUE(kept.empty()) << late;
        EXPECT_EQ(audio.getUInt32(audioSystemObject, audio::address(audio::defaultInput)), buds);
        // Switched off before the headset is removed, so its departure is not handled as
        // headphones leaving.
        helper.setRunning(false);
        audio.remove(buds);
    }
}

// On a real sound server: the Bluetooth headphones' sink goes and the server falls back to
// the built-in speakers.
TEST(HeadphoneHelperLiveTest, TheServersFallbackToTheSpeakersIsSilencedAndAChoiceIsNot) {
    if (!pelko::testing::PrivatePulseServer::available()) GTEST_SKIP() << "no PulseAudio here";
    SystemRunLoop loop;
    // Three null sinks stand for the hardware. They differ in `device.bus`, and the helper is
    // expected to take the one on bluetooth for headphones.
    pelko::testing::PrivatePulseServer server(
        loop,
        {"module-null-sink sink_name=speakers sink_properties='device.class=sound device.bus=pci "
         "device.description=Speakers'",
         "module-null-sink sink_name=buds sink_properties='device.class=sound device.bus=bluetooth "
         "device.description=Buds'",
         "module-null-sink sink_name=tv sink_properties='device.class=sound device.bus=usb device.description=TV'"});
    ASSERT_TRUE(server.isRunning());
    server.pactl({"set-default-sink", "buds"});
    server.pactl({"set-sink-volume", "speakers", "50%"});
    PulseConnection connection(loop);
    PulseAudioObjects audio(connection);
    // Gives 0 while the server has no such sink, which lets the waits below use the result as a
    // condition.
    auto named = [&](const char* name) {
        for (auto id : audio.deviceIDs())
            if (audio.serverName(id) == name) return id;
        return AudioObjectID(0);
    };
    ASSERT_TRUE(loop.runWhileWaiting([&] { return named("buds") && named("tv"); }, pelko::testing::liveLimit));
    HeadphoneHelper helper(loop, &audio);
    bool playing = true;
    std::vector<std::string> silenced;
    helper.isPlaying = [&] { return playing; };
    helper.pause = [&] { playing = false; };
    helper.onSilenced = [&](const std::string& name, std::function<void()>) { silenced.push_back(name); };
    helper.setRunning(true);
    ASSERT_EQ(helper.lastOutput()->kind, Kind::headphones);
    auto defaultIs = [&](const char* name) {
        return audio.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)) == named(name);
    };

    // Chosen by hand while the headphones stay: nothing.
    server.pactl({"set-default-sink", "speakers"});
    // Waits for the helper's own record, not just the server's default. Checked any earlier, an
    // empty `silenced` would prove nothing.
    ASSERT_TRUE(
        loop.runWhileWaiting([&] { return helper.lastOutput()->kind == Kind::speakers; }, pelko::testing::liveLimit));
    EXPECT_TRUE(silenced.empty());
    // Unloading needs the module's index, which starts the line that holds the sink's name. From a
    // line such as "12, tab, module-null-sink, tab, sink_name=tv" it steps back to the line's
    // start and takes the text up to the first tab, "12". The first line has no newline before it,
    // hence the case for `npos`.
    auto unload = [&](const std::string& sink) {
        auto modules = server.pactl({"list", "short", "modules"});
        auto line = modules.find("sink_name=" + sink);
        ASSERT_NE(line, std::string::npos);
        auto start = modules.rfind('\n', line);
        auto index = modules.substr(start == std::string::npos ? 0 : start + 1);
        server.pactl({"unload-module", index.substr(0, index.find('\t'))});
    };
    // Another output that is no headphones goes: nothing, wherever the server falls back to.
    server.pactl({"set-default-sink", "tv"});
    ASSERT_TRUE(loop.runWhileWaiting([&] { return defaultIs("tv"); }, pelko::testing::liveLimit));
    // Kept before the unload, because afterwards the name no longer leads to an id.
    const AudioObjectID tv = named("tv");
    unload("tv");
    // Once the helper has taken the fallback, whatever it was, it has decided.
    ASSERT_TRUE(
        loop.runWhileWaiting([&] { return !named("tv") && helper.lastOutput()->id != tv; }, pelko::testing::liveLimit));
    EXPECT_TRUE(silenced.empty());
    EXPECT_TRUE(playing);

    server.pactl({"set-default-sink", "buds"});
    ASSERT_TRUE(
        loop.runWhileWaiting([&] { return helper.lastOutput() && helper.lastOutput()->kind == Kind::headphones; },
                             pelko::testing::liveLimit));
    // The headphones go: the server falls back to the speakers, which are muted, and playback pauses.
    unload("buds");
    EXPECT_TRUE(loop.runWhileWaiting([&] { return !silenced.empty(); }, pelko::testing::liveLimit));
    EXPECT_EQ(silenced, std::vector<std::string>{"Buds"});
    EXPECT_FALSE(playing);
    // Asks the server itself, through a separate client, so the mute must have arrived there and
    // not only in the helper's view of the devices.
    EXPECT_TRUE(loop.runWhileWaiting(
        [&] {
            return server.pactl({"get-sink-mute", "speakers"}).find("yes") != std::string::npos;
        },
        10));
}
