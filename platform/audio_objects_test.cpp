/*
 * Exercises the object table through its memory form on a manual run loop, so each test decides
 * when queued notices are delivered. One test covers the four-character codes, one covers reads,
 * sizes and error codes, and one covers when and how often listeners are called.
 */
#include "platform/audio_objects.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_audio_objects.h"

using namespace pelko;
using namespace pelko::platform;
using Device = AudioObjectTable::Device;

namespace {

// A full output device without a headphone port; 0.5 and 0.25 are exact in binary, so the float
// comparisons can be exact.
Device speakers() {
    Device d;
    d.name = "Speakers";
    d.uid = "speakers";
    d.transport = audio::builtIn;
    d.output = true;
    d.volume = 0.5f;
    d.muted = false;
    return d;
}

}  // namespace

TEST(AudioObjectsTest, FourCharacterCodesPutTheFirstLetterHighest) {
    // The bytes are d 64, O 4f, u 75 and t 74, in reading order.
    EXPECT_EQ(fourCharCode("dOut"), 0x644f7574u);
    EXPECT_EQ(fourCharText(audio::uid), "uid ");
}

TEST(AudioObjectsTest, DevicesAnswerTheirPropertiesByScopeAndFailForWhatTheyLack) {
    ManualRunLoop loop;
    MemoryAudioObjects objects(loop);
    auto out = objects.add(speakers());
    Device mic;
    mic.input = true;  // no name, no volume, no mute
    auto in = objects.add(mic);
    objects.setDefaultOutput(out);

    EXPECT_EQ(objects.getObjects(audioSystemObject, audio::address(audio::devices)),
              (std::vector<AudioObjectID>{out, in}));
    EXPECT_EQ(objects.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)), out);
    // Setting the default output alone is expected to move the alert sounds' default along with
    // it.
    EXPECT_EQ(objects.getUInt32(audioSystemObject, audio::address(audio::defaultSystemOutput)), out);
    EXPECT_EQ(objects.getString(out, audio::address(audio::name)), "Speakers");
    EXPECT_EQ(objects.getFloat(out, audio::address(audio::volume, audio::output)), 0.5f);
    uint32_t size = 0;
    EXPECT_EQ(objects.dataSize(out, audio::address(audio::streams, audio::output), size), audioStatus::ok);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(objects.dataSize(in, audio::address(audio::streams, audio::output), size), audioStatus::ok);
    // The microphone has no output stream, which is an empty list and an ok status rather than an
    // error.
    EXPECT_EQ(size, 0u);

    AudioValue v;
    EXPECT_EQ(objects.get(in, audio::address(audio::name), v), audioStatus::unknownProperty);
    EXPECT_FALSE(objects.hasProperty(in, audio::address(audio::volume, audio::output)));
    EXPECT_FALSE(objects.hasProperty(out, audio::address(audio::volume, audio::input)));  // the wrong side
    EXPECT_EQ(objects.get(99, audio::address(audio::name), v), audioStatus::badObject);
    // The read itself succeeds here; the typed getter turns the mismatch into none.
    EXPECT_EQ(objects.getFloat(out, audio::address(audio::name)), std::nullopt);  // a text, not a number

    bool settable = false;
    EXPECT_EQ(objects.isSettable(out, audio::address(audio::volume, audio::output), settable), audioStatus::ok);
    EXPECT_TRUE(settable);
    EXPECT_EQ(objects.isSettable(out, audio::address(audio::name), settable), audioStatus::ok);
    EXPECT_FALSE(settable);
    EXPECT_EQ(objects.set(out, audio::address(audio::name), std::string("x")), audioStatus::notSettable);
    // Volume can be set, but the value must be a float; the integer 1 is refused rather than
    // converted.
    EXPECT_EQ(objects.set(out, audio::address(audio::volume, audio::output), uint32_t(1)), audioStatus::badValue);

    // The device is still stored, so these failures come from the running check, which precedes
    // every lookup.
    objects.setRunning(false);  // no sound server: every read fails
    EXPECT_EQ(objects.get(audioSystemObject, audio::address(audio::devices), v), audioStatus::notRunning);
    EXPECT_EQ(objects.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)), std::nullopt);
}

TEST(AudioObjectsTest, ListenersHearChangedPropertiesOnTheNextTurnOnceAndNotAfterTheyEnd) {
    ManualRunLoop loop;
    MemoryAudioObjects objects(loop);
    auto out = objects.add(speakers());
    int volumeHeard = 0, muteHeard = 0, listHeard = 0;
    auto volume = objects.addListener(out, audio::address(audio::volume, audio::output), [&] { ++volumeHeard; });
    auto mute = objects.addListener(out, audio::address(audio::mute, audio::output), [&] { ++muteHeard; });
    // Subscribed after the device was added, so that addition is not counted; the list notice
    // expected below comes from the removal alone.
    auto list = objects.addListener(audioSystemObject, audio::address(audio::devices), [&] { ++listHeard; });

    // The volume goes from 0.5 to 0.25 to 0.75 within one turn. The first change queues the
    // notice, the second finds it pending, and the third changes nothing.
    ASSERT_EQ(objects.set(out, audio::address(audio::volume, audio::output), 0.25f), audioStatus::ok);
    objects.change(out, [](Device& d) { d.volume = 0.75f; });
    objects.change(out, [](Device& d) { d.volume = 0.75f; });  // no change: nothing to tell
    EXPECT_EQ(volumeHeard, 0);                                 // not while the change is being made
    loop.runUntilIdle();
    EXPECT_EQ(volumeHeard, 1);  // two changes in one turn, told once
    EXPECT_EQ(muteHeard, 0);
    EXPECT_EQ(objects.getFloat(out, audio::address(audio::volume, audio::output)), 0.75f);
    // Only the call to set is recorded as a write; the two calls to change are not.
    EXPECT_EQ(objects.writes.size(), 1u);

    objects.change(out, [](Device& d) { d.muted = true; });
    // The notice is already queued at this point, so this shows that cancelling takes effect at
    // delivery, not just for later changes.
    mute.cancel();  // ended before the notice comes: never called
    loop.runUntilIdle();
    EXPECT_EQ(muteHeard, 0);

    // A device that goes is a change of the list and of each of its properties (a read then fails).
    objects.remove(out);
    loop.runUntilIdle();
    EXPECT_EQ(listHeard, 1);
    // One call for the two volume changes and one for the removal.
    EXPECT_EQ(volumeHeard, 2);
    EXPECT_FALSE(objects.hasProperty(out, audio::address(audio::volume, audio::output)));
}
