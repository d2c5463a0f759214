/*
 * Checks the device table at two levels. The first tests feed hand-made traits and sink records to
 * the static functions transport() and sinkDevice(), so they need no sound server. The fixture
 * tests share one private server for the suite, while the connection and the table are new for
 * each test and must first have learnt the devices. Server news reaches the table only while the
 * run loop runs, so the tests change something, run the loop until a condition holds, and then
 * compare. Server settings outlive a test, which is why TearDown() puts them back.
 */
#include "platform/linux/pulse_audio_objects.h"

#include <gtest/gtest.h>

#include "platform/testing/private_pulse_server.h"
#include "platform/testing/pulse_sink_record.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
using Traits = PulseAudioObjects::Traits;

// One row of the table below: what the server tells of a device and the transport code it must
// give, 0 standing for a device nothing is known of.
struct TransportCase {
    const char* what;
    Traits traits;
    uint32_t transport;
};

class PulseTransport : public ::testing::TestWithParam<TransportCase> {};

// Both codes go through fourCharText() so that a failure shows readable codes instead of large
// integers.
TEST_P(PulseTransport, ComesFromWhatTheServerTellsOfTheDevice) {
    EXPECT_EQ(fourCharText(PulseAudioObjects::transport(GetParam().traits)), fourCharText(GetParam().transport))
        << GetParam().what;
}

// Several rows hold clues that compete, and so fix which one wins. The HDMI row has bus "pci",
// which alone gives builtIn, but its port makes it hdmi; its port description also names
// DisplayPort, yet the "hdmi" port name decides. The combined output has class "filter" like the
// equaliser, but its driver makes it an aggregate instead of a virtual device. Designated
// initialisers must follow the order of the fields in Traits.
INSTANTIATE_TEST_SUITE_P(
    Devices, PulseTransport,
    ::testing::Values(
        TransportCase{"laptop speakers",
                      {.name = "alsa_output.pci-0000_00_1f.3.analog-stereo",
                       .bus = "pci",
                       .api = "alsa",
                       .deviceClass = "sound",
                       .portName = "analog-output-speaker"},
                      audio::builtIn},
        TransportCase{"the laptop's headphone socket",
                      {.bus = "pci", .formFactor = "internal", .portName = "analog-output-headphones"},
                      audio::builtIn},
        TransportCase{"HDMI on the same card",
                      {.bus = "pci", .portName = "hdmi-output-0", .portDescription = "HDMI / DisplayPort"},
                      audio::hdmi},
        TransportCase{"a DisplayPort monitor",
                      {.bus = "pci", .portName = "dp-output-1", .portDescription = "DisplayPort 1"},
                      audio::displayPort},
        TransportCase{
            "Bluetooth headphones",
            {.name = "bluez_output.00_11_22_33_44_55.1", .bus = "bluetooth", .api = "bluez", .formFactor = "headphone"},
            audio::bluetooth},
        TransportCase{"a USB headset", {.bus = "usb", .formFactor = "headset"}, audio::usb},
        TransportCase{"a combined output",
                      {.name = "combined", .driver = "module-combine-sink.c", .deviceClass = "filter"},
                      audio::aggregate},
        TransportCase{"a null sink", {.driver = "module-null-sink.c", .deviceClass = "abstract"}, audio::virtualDevice},
        TransportCase{"an equaliser filter", {.deviceClass = "filter"}, audio::virtualDevice},
        TransportCase{"a PipeWire virtual node", {.virtualNode = true}, audio::virtualDevice},
        TransportCase{"an AirPlay speaker",
                      {.name = "raop_output.Kitchen.local", .driver = "module-raop-sink.c"},
                      audio::airPlay},
        TransportCase{"nothing known", {}, 0u}));

// A laptop's built-in sink as the server hands it over: the jack is a port beside the speakers,
// its availability the jack's state; the identifier carries the active port.
TEST(PulseSinkRecords, TheHeadphoneJackReadsFromItsPortsAvailabilityAndTheIdentifierFromTheActivePort) {
    using Port = pelko::testing::SinkRecord::Port;
    // The speakers stay the same in every case; what varies is the headphone port and the choice
    // of active port. The field port is the text expected after the sink's name in the uid, colon
    // included, and is empty when no port is active.
    struct Case {
        const char* what;
        uint32_t headphoneType;
        int headphones;  // availability
        const char* active;
        const char* port;
        std::optional<bool> jack;
    };
    // The first and third cases differ only in the active port: the uid changes but the jack stays
    // true, so the jack must not be read from the active port. Unknown availability counts as
    // connected, since only a definite "no" means unplugged. With the port type unknown, the port
    // can be told for headphones only by its name, "analog-output-headphones".
    const Case cases[] = {
        {"plugged in and playing", PA_DEVICE_PORT_TYPE_HEADPHONES, PA_PORT_AVAILABLE_YES, "analog-output-headphones",
         ":analog-output-headphones", true},
        {"unplugged: the speakers take over", PA_DEVICE_PORT_TYPE_HEADPHONES, PA_PORT_AVAILABLE_NO,
         "analog-output-speaker", ":analog-output-speaker", false},
        {"plugged in, the speakers chosen", PA_DEVICE_PORT_TYPE_HEADPHONES, PA_PORT_AVAILABLE_YES,
         "analog-output-speaker", ":analog-output-speaker", true},
        {"no jack detection", PA_DEVICE_PORT_TYPE_HEADPHONES, PA_PORT_AVAILABLE_UNKNOWN, "analog-output-speaker",
         ":analog-output-speaker", true},
        {"a server before port types, unplugged", PA_DEVICE_PORT_TYPE_UNKNOWN, PA_PORT_AVAILABLE_NO,
         "analog-output-speaker", ":analog-output-speaker", false},
        {"no active port", PA_DEVICE_PORT_TYPE_HEADPHONES, PA_PORT_AVAILABLE_YES, "", "", true},
    };
    for (const auto& c : cases) {
        pelko::testing::SinkRecord sink(
            "alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo",
            pelko::testing::SinkRecord::builtInProperties(),
            {Port{"analog-output-speaker", "Speakers", PA_DEVICE_PORT_TYPE_SPEAKER, PA_PORT_AVAILABLE_UNKNOWN},
             Port{"analog-output-headphones", "Headphones", c.headphoneType, c.headphones}},
            c.active);
        // The conversion is static and works on the record alone, so no connection is needed to
        // check it.
        auto d = PulseAudioObjects::sinkDevice(sink.info());
        // With "analog-output-speaker" active this expects the sink's name followed by
        // ":analog-output-speaker"; with no active port it expects the bare name, without a
        // trailing colon.
        EXPECT_EQ(d.uid, std::string("alsa_output.pci-0000_00_1f.3.analog-stereo") + c.port) << c.what;
        EXPECT_EQ(d.jackConnected, c.jack) << c.what;
        EXPECT_EQ(d.name, "Built-in Audio Analog Stereo") << c.what;
        // Neither port may move the transport away from builtIn, whichever of them is active.
        EXPECT_EQ(fourCharText(d.transport), fourCharText(audio::builtIn)) << c.what;
        EXPECT_EQ(d.volume, 0.5f) << c.what;
    }
    // Sinks without a headphone port have no jack: HDMI on the same card, a sink with no ports.
    pelko::testing::SinkRecord hdmi(
        "alsa_output.pci-0000_00_1f.3.hdmi-stereo", "Built-in Audio Digital Stereo (HDMI)",
        pelko::testing::SinkRecord::builtInProperties(),
        {Port{"hdmi-output-0", "HDMI / DisplayPort", PA_DEVICE_PORT_TYPE_HDMI, PA_PORT_AVAILABLE_YES}},
        "hdmi-output-0");
    // The port is available, yet the answer must be nullopt and not true: an HDMI port is no
    // headphone jack. False would be wrong as well, as it means a jack with nothing in it.
    EXPECT_EQ(PulseAudioObjects::sinkDevice(hdmi.info()).jackConnected, std::nullopt);
    // An empty port list with no active port must be handled too: no jack, and a uid that is just
    // the sink's name.
    pelko::testing::SinkRecord bare("null", "Null Output", {{"device.class", "abstract"}}, {});
    EXPECT_EQ(PulseAudioObjects::sinkDevice(bare.info()).jackConnected, std::nullopt);
    EXPECT_EQ(PulseAudioObjects::sinkDevice(bare.info()).uid, "null");
}

namespace {

// One server for the binary's sound tests: two outputs that look like real ones, a virtual
// one, a microphone, and one nameless output.
class PulseAudioObjectsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. When no server can be had both pointers stay
    // null, which SetUp() turns into a skip instead of a failure.
    static void SetUpTestSuite() {
        if (!pelko::testing::PrivatePulseServer::available()) return;
        // The loop comes first because the server keeps to it; TearDownTestSuite() deletes them in
        // the opposite order.
        loop_ = new SystemRunLoop;
        // All the outputs are null sinks, so no sound hardware is needed. Speakers and headphones
        // get properties that make them look like a built-in and a Bluetooth device, while
        // nameless has an empty description and no such properties. The server adds a monitor
        // source to each sink by itself.
        server_ = new pelko::testing::PrivatePulseServer(
            *loop_, {"module-null-sink sink_name=speakers sink_properties=\"device.description=Speakers "
                     "device.class=sound device.bus=pci device.form_factor=internal\"",
                     "module-null-sink sink_name=headphones sink_properties=\"device.description=Headphones "
                     "device.class=sound device.bus=bluetooth device.api=bluez\"",
                     "module-null-sink sink_name=nameless sink_properties=device.description=''",
                     "module-null-source source_name=mic"});
        // The server would prefer the Bluetooth one.
        if (server_->isRunning()) server_->pactl({"set-default-sink", "speakers"});
    }
    // Deleting a null pointer does nothing, so this also holds when the suite was skipped. The
    // pointers are cleared so that a repeated run starts afresh.
    static void TearDownTestSuite() {
        delete server_;
        delete loop_;
        server_ = nullptr;
        loop_ = nullptr;
    }

    // The table refers to the connection, so the connection is made first. The final wait matters
    // because a new table is empty until the server has answered.
    void SetUp() override {
        if (!server_ || !server_->isRunning()) GTEST_SKIP() << "no PulseAudio server here";
        connection = std::make_unique<PulseConnection>(loop());
        objects = std::make_unique<PulseAudioObjects>(*connection);
        ASSERT_TRUE(synced(*objects));
    }
    // GoogleTest calls this even after SetUp() skipped the test, hence the same guard again.
    void TearDown() override {
        if (!server_ || !server_->isRunning()) return;
        // Put back what a test changed, for the next.
        server_->pactl({"set-default-sink", "speakers"});
        for (const char* sink : {"speakers", "headphones"}) {
            server_->pactl({"set-sink-volume", sink, "100%"});
            server_->pactl({"set-sink-mute", sink, "0"});
        }
    }

    SystemRunLoop& loop() { return *loop_; }
    pelko::testing::PrivatePulseServer& server() { return *server_; }

    // Waits until the layer knows the devices and the defaults.
    bool synced(PulseAudioObjects& o) {
        // Seven devices are three sinks, their three monitors and the microphone. The default
        // output is waited for as well, since the server's name for it and the sink it names come
        // in separate answers; an id of 0 counts as not yet known.
        return loop().runWhileWaiting(
            [&] {
                return o.deviceIDs().size() >= 7 &&
                       o.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
            },
            10);
    }
    // Returns 0 when no device has the uid, so a caller can test the result as a condition or poll
    // until the device appears. A failed list reads as an empty one.
    AudioObjectID byUid(AudioObjects& o, const std::string& uid) {
        for (auto id :
             o.getObjects(audioSystemObject, audio::address(audio::devices)).value_or(std::vector<AudioObjectID>{}))
            if (o.getString(id, audio::address(audio::uid)) == uid) return id;
        return 0;
    }
    // Gives nullopt when the object is gone or has no output volume, which keeps a missing volume
    // apart from silence at 0.
    std::optional<float> volumeOf(AudioObjects& o, AudioObjectID id) {
        return o.getFloat(id, audio::address(audio::volume, audio::output));
    }
    // A second program's view, on its own connection.
    struct Other {
        // The table holds a reference to the connection, so the connection is declared first and
        // destroyed last. Both live on the heap, so returning the struct by value leaves that
        // reference good.
        std::unique_ptr<PulseConnection> connection;
        std::unique_ptr<PulseAudioObjects> objects;
    };
    Other other() {
        Other o{std::make_unique<PulseConnection>(loop()), nullptr};
        o.objects = std::make_unique<PulseAudioObjects>(*o.connection);
        EXPECT_TRUE(synced(*o.objects));
        return o;
    }

    // Same order as in Other: the table is destroyed before the connection it uses.
    std::unique_ptr<PulseConnection> connection;
    std::unique_ptr<PulseAudioObjects> objects;

private:
    // Static because GoogleTest makes a new fixture object for each test, while the loop and the
    // server last for the whole suite.
    static SystemRunLoop* loop_;
    static pelko::testing::PrivatePulseServer* server_;
};

SystemRunLoop* PulseAudioObjectsTest::loop_ = nullptr;
pelko::testing::PrivatePulseServer* PulseAudioObjectsTest::server_ = nullptr;

}  // namespace

TEST_F(PulseAudioObjectsTest, ListsSinksAndSourcesAsDevicesWithTheirProperties) {
    auto& o = *objects;
    auto speakers = byUid(o, "speakers"), headphones = byUid(o, "headphones"), nameless = byUid(o, "nameless");
    auto mic = byUid(o, "mic"), monitor = byUid(o, "speakers.monitor");
    // An id of 0 means a device was not found, and the checks below would then ask about no object
    // at all.
    ASSERT_TRUE(speakers && headphones && nameless && mic && monitor);

    EXPECT_EQ(o.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)), speakers);
    EXPECT_EQ(o.getUInt32(audioSystemObject, audio::address(audio::defaultSystemOutput)), speakers);
    EXPECT_EQ(o.getUInt32(audioSystemObject, audio::address(audio::defaultInput)), mic);

    EXPECT_EQ(o.getString(speakers, audio::address(audio::name)), "Speakers");
    // Speakers and headphones are null sinks like nameless, so the bus given in their properties
    // must outweigh the driver, which alone would make them virtual.
    EXPECT_EQ(o.getUInt32(speakers, audio::address(audio::transport)), audio::builtIn);
    EXPECT_EQ(o.getUInt32(headphones, audio::address(audio::transport)), audio::bluetooth);
    EXPECT_EQ(o.getUInt32(nameless, audio::address(audio::transport)), audio::virtualDevice);
    EXPECT_FALSE(o.hasProperty(nameless, audio::address(audio::name)));  // no description: no name
    EXPECT_EQ(o.getFloat(speakers, audio::address(audio::volume, audio::output)), 1.0f);
    EXPECT_EQ(o.getUInt32(speakers, audio::address(audio::mute, audio::output)), 0u);

    EXPECT_EQ(o.getObjects(speakers, audio::address(audio::streams, audio::output))->size(), 1u);
    // The side a device lacks answers with an empty list, not with an error, so a caller can tell
    // outputs from inputs by the count.
    EXPECT_EQ(o.getObjects(speakers, audio::address(audio::streams, audio::input))->size(), 0u);
    EXPECT_EQ(o.getObjects(mic, audio::address(audio::streams, audio::input))->size(), 1u);
    EXPECT_FALSE(o.hasProperty(mic, audio::address(audio::volume, audio::output)));
    EXPECT_EQ(o.getUInt32(mic, audio::address(audio::hidden)), 0u);
    EXPECT_EQ(o.getUInt32(monitor, audio::address(audio::hidden)), 1u);  // what plays, not a microphone
    EXPECT_EQ(o.serverName(monitor), "speakers.monitor");
}

TEST_F(PulseAudioObjectsTest, VolumeAndMuteWritesCountAtOnceAndReachTheServer) {
    auto& o = *objects;
    auto speakers = byUid(o, "speakers");
    int heard = 0;
    auto listener = o.addListener(speakers, audio::address(audio::volume, audio::output), [&] { ++heard; });
    bool settable = false;
    ASSERT_EQ(o.isSettable(speakers, audio::address(audio::volume, audio::output), settable), audioStatus::ok);
    EXPECT_TRUE(settable);

    // 0.375 is exact both as a float and as a server volume: 0.375 of the normal 65536 is 24576.
    // That is why the comparisons can ask for equality after the trip through the server.
    ASSERT_EQ(o.set(speakers, audio::address(audio::volume, audio::output), 0.375f), audioStatus::ok);
    ASSERT_EQ(o.set(speakers, audio::address(audio::mute, audio::output), uint32_t(1)), audioStatus::ok);
    EXPECT_EQ(volumeOf(o, speakers), 0.375f);  // at once
    // Reading back from the same table would show only its own copy. A second connection has to
    // learn the value from the server, which proves that the write arrived.
    auto view = other();
    auto there = byUid(*view.objects, "speakers");
    EXPECT_TRUE(
        loop().runWhileWaiting([&] { return volumeOf(*view.objects, there) == 0.375f; }, pelko::testing::liveLimit));
    EXPECT_EQ(view.objects->getUInt32(there, audio::address(audio::mute, audio::output)), 1u);
    // The server's echo of our own write is no change of ours.
    loop().runUntil(loop().now() + 0.1);
    // Exactly one call: the write itself is heard, while the mute write and the echo are not. The
    // short run of the loop before this gives an echo time to come in.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(volumeOf(o, speakers), 0.375f);

    // Channels out of balance keep their balance: the average comes to the value written.
    server().pactl({"set-sink-volume", "speakers", "50%", "100%"});
    // Half and full are 32768 and 65536, with an average of 49152, or 0.75 of the normal volume.
    ASSERT_TRUE(loop().runWhileWaiting([&] { return volumeOf(o, speakers) == 0.75f; }, pelko::testing::liveLimit));
    // Going from 0.75 to 0.375 halves both channels, so 50% and 100% should become 25% and 50%.
    // Setting both to the average would give 37% or 38% twice, and the searches below would fail.
    ASSERT_EQ(o.set(speakers, audio::address(audio::volume, audio::output), 0.375f), audioStatus::ok);
    auto pactlSays = [&] { return server().pactl({"get-sink-volume", "speakers"}); };
    // The write travels on the run loop, so the server is asked again until it shows the new
    // value.
    EXPECT_TRUE(
        loop().runWhileWaiting([&] { return pactlSays().find("25%") != std::string::npos; }, pelko::testing::liveLimit))
        << pactlSays();
    EXPECT_NE(pactlSays().find("50%"), std::string::npos) << pactlSays();

    // Bad values change nothing.
    EXPECT_EQ(o.set(speakers, audio::address(audio::volume, audio::output), std::numeric_limits<float>::quiet_NaN()),
              audioStatus::badValue);
    EXPECT_EQ(o.set(speakers, audio::address(audio::name), std::string("x")), audioStatus::notSettable);
}

TEST_F(PulseAudioObjectsTest, ChangesMadeElsewhereAreHeardAndALoudSinkReadsAsFull) {
    auto& o = *objects;
    auto speakers = byUid(o, "speakers"), headphones = byUid(o, "headphones");
    int volumeHeard = 0, defaultHeard = 0;
    auto l1 = o.addListener(speakers, audio::address(audio::volume, audio::output), [&] { ++volumeHeard; });
    auto l2 = o.addListener(audioSystemObject, audio::address(audio::defaultOutput), [&] { ++defaultHeard; });

    server().pactl({"set-sink-volume", "speakers", "40%"});
    ASSERT_TRUE(loop().runWhileWaiting([&] { return volumeHeard == 1; }, pelko::testing::liveLimit));
    // 40% of 65536 is 26214.4, which has to become a whole number, so the value read is slightly
    // off 0.4 and needs a tolerance.
    EXPECT_NEAR(*volumeOf(o, speakers), 0.4f, 1e-4);
    server().pactl({"set-sink-volume", "speakers", "150%"});  // the server allows more than full
    ASSERT_TRUE(loop().runWhileWaiting([&] { return volumeHeard == 2; }, pelko::testing::liveLimit));
    // 150% is 98304, above the normal volume. The reading stops at 1, but it is still a change
    // from 0.4 and so is heard.
    EXPECT_EQ(volumeOf(o, speakers), 1.0f);

    server().pactl({"set-default-sink", "headphones"});
    ASSERT_TRUE(loop().runWhileWaiting([&] { return defaultHeard > 0; }, pelko::testing::liveLimit));
    EXPECT_EQ(o.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)), headphones);

    // And our own switch of the default output reaches the server.
    ASSERT_EQ(o.set(audioSystemObject, audio::address(audio::defaultOutput), uint32_t(speakers)), audioStatus::ok);
    // This is checked before the loop runs again, so the answer comes from the write and not from
    // the server's news; the wait below covers the server's side.
    EXPECT_EQ(o.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)), speakers);
    EXPECT_TRUE(loop().runWhileWaiting(
        [&] { return server().pactl({"get-default-sink"}).find("speakers") != std::string::npos; }, 10));
    EXPECT_EQ(o.set(audioSystemObject, audio::address(audio::defaultOutput), uint32_t(byUid(o, "mic"))),
              audioStatus::badValue);  // a microphone is no output
}

TEST_F(PulseAudioObjectsTest, ASinkThatGoesIsHeardAndThenFailsToRead) {
    auto& o = *objects;
    auto module = server().pactl({"load-module", "module-null-sink", "sink_name=passing"});
    AudioObjectID passing = 0;
    // The condition also stores the id it finds. It is needed after the sink has gone, when its
    // uid can no longer be looked up.
    ASSERT_TRUE(
        loop().runWhileWaiting([&] { return (passing = byUid(o, "passing")) != 0; }, pelko::testing::liveLimit));
    int heard = 0, listHeard = 0;
    auto l1 = o.addListener(passing, audio::address(audio::volume, audio::output), [&] { ++heard; });
    auto l2 = o.addListener(audioSystemObject, audio::address(audio::devices), [&] { ++listHeard; });

    // pactl prints the new module's number followed by a line break, which must be cut off before
    // the number is passed back.
    server().pactl({"unload-module", module.substr(0, module.find('\n'))});
    // Removal must reach both the list's listeners and those of the device's own properties, or
    // someone watching only the volume would keep a stale value.
    ASSERT_TRUE(loop().runWhileWaiting([&] { return heard > 0 && listHeard > 0; }, pelko::testing::liveLimit));
    EXPECT_EQ(volumeOf(o, passing), std::nullopt);
    EXPECT_EQ(o.set(passing, audio::address(audio::volume, audio::output), 0.5f), audioStatus::badObject);
    EXPECT_EQ(byUid(o, "passing"), 0u);
}

TEST_F(PulseAudioObjectsTest, WithoutTheServerEveryCallFailsUntilItComesBack) {
    // A private server of this test's own, so the others keep theirs.
    pelko::testing::PrivatePulseServer own(loop(), {"module-null-sink sink_name=only"});
    // A failed assertion here ends the test before the connection is made to a server that is not
    // there.
    ASSERT_TRUE(own.isRunning());
    PulseConnection c(loop(), own.address());
    PulseAudioObjects o(c);
    ASSERT_TRUE(loop().runWhileWaiting([&] { return byUid(o, "only") != 0; }, pelko::testing::liveLimit));
    int heard = 0;
    auto l = o.addListener(audioSystemObject, audio::address(audio::defaultOutput), [&] { ++heard; });
    own.stop();
    // Stopping the server is noticed only when the run loop delivers the lost connection.
    ASSERT_TRUE(loop().runWhileWaiting([&] { return !c.isReady(); }, pelko::testing::liveLimit));
    // Extra time for a second, unwanted notice to show up in the count. It is well short of the
    // first retry's wait of 1, so the connection stays down for the checks below.
    loop().runUntil(loop().now() + 0.05);
    AudioValue v;
    EXPECT_EQ(o.get(audioSystemObject, audio::address(audio::defaultOutput), v), audioStatus::notRunning);
    // The status must be notRunning whatever the id 2 refers to: the missing server is reported
    // before the value is looked at.
    EXPECT_EQ(o.set(audioSystemObject, audio::address(audio::defaultOutput), uint32_t(2)), audioStatus::notRunning);
    EXPECT_EQ(heard, 1);  // the default output went with the server
}
