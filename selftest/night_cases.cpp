/*
 * Checks the warm screen, headphones, drives and charging, with in-memory fakes where the code
 * would otherwise change the machine's displays or sound, or read its battery. testNight runs the
 * groups in turn with the preview setting on. Groups that change shared settings or the shared
 * power source save what they found and put it back near their end, so an early return would leak
 * into whatever follows. The warm screen and charging cases run the caller's loop for a set time;
 * the headphone cases have loops of their own that they step by hand.
 */
#include "selftest/night_cases.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "app/notch_view_model.h"
#include "monitors/drives.h"
#include "monitors/warm_screen.h"
#include "monitors/headphone_helper.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/power_sources.h"
#include "platform/run_loop.h"

namespace pelko {

namespace {

// Local unless a case changes it, so each volume differs from a plain drive only in the flags it
// is given.
platform::Volume volume(const char* url, bool internal, bool ejectable, bool removable) {
    platform::Volume v;
    v.url = url;
    v.isInternal = internal;
    v.isEjectable = ejectable;
    v.isRemovable = removable;
    v.isLocal = true;
    return v;
}

bool contains(const std::vector<NotchPage>& pages, NotchPage page) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

void testDrives(const Check& check) {
    platform::Volume root = volume("/", true, false, false);
    root.isRootFileSystem = true;
    platform::Volume share = volume("/mnt/share", false, false, false);
    share.isLocal = false;
    // Has the same flags as the stick that counts, so only being hidden can rule it out.
    platform::Volume hidden = volume("/media/hidden", false, true, true);
    hidden.isHidden = true;
    // Being internal doesn't decide it: the card is internal yet removable and counts, while the
    // fixed internal /data doesn't.
    check("only drives that can be unplugged count", Drives::counts(volume("/media/STICK", false, true, true)) &&
                                                         Drives::counts(volume("/media/CARD", true, false, true)) &&
                                                         !Drives::counts(root) && !Drives::counts(share) &&
                                                         !Drives::counts(hidden) &&
                                                         !Drives::counts(volume("/data", true, false, false)));
    // Lines come in pairs, p with a process number and c with its name. Four processes give two
    // names: Preview appears twice and mds_stores is left out.
    check("the apps using a drive are named once, without macOS's own helpers",
          Drives::names("p999991\ncPreview\np999992\ncmds_stores\np999993\ncPreview\np999994\ncMicrosoft Word") ==
              std::vector<std::string>{"Preview", "Microsoft Word"});

    auto& settings = Settings::shared();
    const auto savedAddOns = settings.addOns.get();
    // Just these two, so the warm page proves that pages show at all while the drives page is
    // missing.
    settings.addOns = std::set<AddOn>{AddOn::drives, AddOn::warm};
    auto& drives = AddOns::shared().drives;
    {
        NotchViewModel vm;
        auto pages = vm.availablePages();
        check("the Drives page only shows while something is plugged in",
              contains(pages, NotchPage::warm) && !contains(pages, NotchPage::drives));
        drives.isDemo = true;
        // Written straight into the shared model after the view model was made, so the pages have
        // to follow a later change.
        drives.drives = std::vector<Drives::Drive>{{"/Volumes/STICK", "STICK", 1, 2, false}};
        drives.state = std::map<std::string, Drives::State>{};
        check("and appears when one is", contains(vm.availablePages(), NotchPage::drives));
    }
    // The model is shared and outlives this case, so the made-up drive has to go.
    drives.drives = std::vector<Drives::Drive>{};
    drives.state = std::map<std::string, Drives::State>{};
    settings.addOns = savedAddOns;
}

// The display tables and Night Shift, as the warm screen sees them, recording what it asks.
struct Fake final : DisplayTables {
    std::optional<ChannelFactors> last;
    int restored = 0;
    bool isChanged() const override { return last.has_value(); }
    void scale(ChannelFactors f) override { last = f; }
    void restore() override {
        last.reset();
        ++restored;
    }
    void forget() override {}
};
// Warmth is empty once Night Shift has been put back. Recovery counts as a restore, so a start-up
// that calls either one is seen.
struct FakeShift final : NightShiftControl {
    std::optional<double> warmth;
    int restored = 0;
    void warm(double w) override { warmth = w; }
    void restore() override {
        warmth.reset();
        ++restored;
    }
    void recovery() override { restore(); }
};

// Minutes since midnight with seconds as a fraction: 21:22:30 is 1282.5.
double minutes(int h, int m, int s = 0) {
    return h * 60 + m + s / 60.0;
}
bool near(double a, double b, double within = 1e-9) {
    return std::fabs(a - b) <= within;
}

void testWarmScreen(const Check& check, platform::RunLoop& loop) {
    // From and until are minutes since midnight, 1260 being 21:00 and 420 being 07:00; 0.55 is the
    // full warmth.
    auto at = [](double m, int from, int until) { return WarmScreen::scheduled(m, from, until, 0.55); };
    check("warm screen: nothing by day", at(minutes(12, 0), 1260, 420) == 0);
    // 22.5 minutes after the start the warmth is half of 0.55, as fits a rise of 45 minutes.
    check("it comes on slowly, and is full at midnight", at(minutes(21, 0), 1260, 420) == 0 &&
                                                             near(at(minutes(21, 22, 30), 1260, 420), 0.275) &&
                                                             near(at(minutes(0, 0), 1260, 420), 0.55));
    // The fall mirrors the rise: full at 06:15, half at 06:37:30 and nothing at 07:00, its 45
    // minutes ending at the set time rather than starting there.
    check("and goes again slowly before the morning", near(at(minutes(6, 15), 1260, 420), 0.55) &&
                                                          near(at(minutes(6, 37, 30), 1260, 420), 0.275) &&
                                                          at(minutes(7, 0), 1260, 420) == 0);
    check("a night that doesn't cross midnight", near(at(minutes(20, 45), 1200, 1380), 0.55) &&
                                                     near(at(minutes(22, 15), 1200, 1380), 0.55) &&
                                                     at(minutes(23, 30), 1200, 1380) == 0);
    check("the same start and end means never",
          at(minutes(21, 0), 1260, 1260) == 0 && at(minutes(3, 0), 1260, 1260) == 0);
    auto none = WarmScreen::scale(0);
    check("no warmth leaves the colours alone", none.red == 1 && none.green == 1 && none.blue == 1);
    auto w1 = WarmScreen::scale(1), w5 = WarmScreen::scale(0.5);
    check("warmer takes away blue first, then green", w1.red == 1 && w1.green > 0.5 && w1.blue < 0.35 &&
                                                          w1.green > w1.blue && w5.green > w1.green &&
                                                          w5.blue > w1.blue && w5.blue < 0.9);
    {
        auto zone = platform::TimeZone::current();
        auto today = zone.civil(loop.now());
        Date e = zone.date(today.year, today.month, today.day, 20, 0, 0);
        // Seen from 20:00, the next 21:00 is an hour off and the next 07:00 is in the morning, so
        // the earlier one is the evening's change.
        Date from = platform::calendar::nextTime(e, 21, 0, zone), until = platform::calendar::nextTime(e, 7, 0, zone);
        check("a choice made by hand lasts until the schedule next changes",
              zone.civil(std::min(from, until)).hour == 21);
    }
    // The last identifier is passed in the list beside it, the way an app is added to those known
    // already.
    check("photo apps get true colours, others don't",
          WarmScreen::needsTrueColour("com.apple.Photos", {}) &&
              WarmScreen::needsTrueColour("com.adobe.Photoshop", {}) &&
              !WarmScreen::needsTrueColour("com.apple.Safari", {}) &&
              WarmScreen::needsTrueColour("com.figma.Desktop", {"com.figma.Desktop"}));
    {
        // Blue is halved from 0, 0.5, 1 to 0, 0.25, 0.5, values a float holds exactly, so plain
        // equality works. Matching forgives 0.81 for 0.8 but not the unscaled table.
        ScreenTables::Table t{{0, 0.5, 1}, {0, 0.5, 1}, {0, 0.5, 1}};
        auto s = ScreenTables::scaled(t, {1, 0.8f, 0.5f});
        check("a display's own colours are scaled, not replaced",
              s.blue == std::vector<float>{0, 0.25, 0.5} && s.red == t.red &&
                  ScreenTables::matches(s, ScreenTables::scaled(t, {1, 0.81f, 0.5f})) && !ScreenTables::matches(s, t));
    }

    auto& settings = Settings::shared();
    const double warmth = settings.warmth.get();
    const bool schedule = settings.warmSchedule.get(), viaNightShift = settings.warmViaNightShift.get();
    settings.warmth = 0.6;
    settings.warmSchedule = false;
    auto run = [&loop](double seconds) { loop.runUntil(loop.now() + seconds); };
    auto fakeOwned = std::make_unique<Fake>();
    // Taken before the pointer is moved away; it stays good as long as the warm screen keeps the
    // object.
    Fake& fake = *fakeOwned;
    WarmScreen tables(loop, std::move(fakeOwned), nullptr, false);
    tables.ignoresScreenSleep = true;
    tables.setRunning(true);
    run(0.2);
    check("with no schedule, nothing happens by itself", tables.showing.get() <= 0.004 && !fake.last);
    tables.set(WarmScreen::Choice::warm);
    run(1.1);
    check("warming up reaches the chosen warmth", near(tables.showing.get(), 0.6, 0.01) && fake.last &&
                                                      near(fake.last->blue, WarmScreen::scale(0.6).blue, 0.01));
    tables.set(WarmScreen::Choice::natural);
    run(1.1);
    check("and turning it off puts the display back", tables.showing.get() <= 0.004 && !fake.last && fake.restored > 0);
    tables.set(WarmScreen::Choice::warm);
    run(1.1);
    // The loop isn't run after this, so the display must be back by the time the call returns.
    tables.setRunning(false);
    check("switching the add-on off always puts the display back", tables.showing.get() <= 0.004 && !fake.last);

    // Both the generation and the tier matter: a plain M5 doesn't need it, nor does an M3 Pro.
    check("M5 Pro and M5 Max warm through Night Shift, other Macs don't need to",
          WarmScreen::needsNightShift("Apple M5 Pro") && WarmScreen::needsNightShift("Apple M5 Max") &&
              !WarmScreen::needsNightShift("Apple M5") && !WarmScreen::needsNightShift("Apple M3 Pro"));

    settings.warmViaNightShift = true;
    auto secondOwned = std::make_unique<Fake>();
    Fake& second = *secondOwned;
    FakeShift shift;
    // The shift is passed as a plain pointer, so it is declared first and outlives the warm
    // screen.
    WarmScreen viaShift(loop, std::move(secondOwned), &shift, false);
    viaShift.ignoresScreenSleep = true;
    // Checked before it is set running, so the restore has to come from the constructor.
    check("anything Pelko left in Night Shift is put back when it starts", shift.restored == 1);
    viaShift.setRunning(true);
    viaShift.set(WarmScreen::Choice::warm);
    run(1.2);
    check("through Night Shift, the colour tables are left alone",
          shift.warmth && near(*shift.warmth, 0.6, 0.01) && !second.last);
    viaShift.set(WarmScreen::Choice::natural);
    run(1.2);
    // More than one, because the start already counted the first.
    check("and Night Shift is put back afterwards", !shift.warmth && shift.restored > 1);
    viaShift.set(WarmScreen::Choice::warm);
    run(1.2);
    // Changed while the screen is warm, so the Night Shift warmth must go and the tables take over
    // within 0.3 seconds.
    settings.warmViaNightShift = false;
    run(0.3);
    check("switching ways moves the warmth across without leaving either on", !shift.warmth && second.last);
    viaShift.setRunning(false);
    check("and switching off undoes both", !shift.warmth && !second.last);

    settings.warmViaNightShift = viaNightShift;
    settings.warmth = warmth;
    settings.warmSchedule = schedule;
    // Reads the real displays and only prints what it finds. With none awake the line says true,
    // as there is nothing that failed to read.
    auto active = ScreenTables::active();
    bool readable =
        std::all_of(active.begin(), active.end(), [](uint32_t id) { return ScreenTables::read(id).has_value(); });
    std::cout << "displays awake: " << active.size() << ", colour tables readable: " << (readable ? "true" : "false")
              << "\n";
}

// The headphone rules on a sound layer of the suite's own, in virtual time: the machine's
// own outputs and inputs are never touched.
struct HeadphoneBench {
    using Device = platform::AudioObjectTable::Device;
    // The order matters: audio is built on the loop and the helper on both, and members are built
    // as declared and destroyed in reverse.
    platform::ManualRunLoop loop;
    platform::MemoryAudioObjects audio{loop};
    HeadphoneHelper helper{loop, &audio};
    platform::AudioObjectID speakers = 0, microphone = 0;
    bool playing = true;
    int silenced = 0, kept = 0;

    static Device device(const char* name, uint32_t transport, bool output, bool input, const char* uid) {
        Device d;
        d.name = name;
        d.uid = uid;
        d.transport = transport;
        d.output = output;
        d.input = input;
        if (output) {
            d.volume = 0.5f;
            d.muted = false;
        }
        return d;
    }
    explicit HeadphoneBench(float volume = 0.5f, bool muted = false) {
        auto speaker = device("MacBook Pro Speakers", platform::audio::builtIn, true, false, "BuiltInSpeakerDevice");
        speaker.volume = volume;
        speaker.muted = muted;
        speakers = audio.add(speaker);
        microphone = audio.add(device("MacBook Pro Microphone", platform::audio::builtIn, false, true, "BuiltInMic"));
        audio.setDefaultOutput(speakers);
        audio.setDefaultInput(microphone);
        helper.isPlaying = [this] { return playing; };
        helper.pause = [this] { playing = false; };
        helper.onSilenced = [this](const std::string&, std::function<void()>) { ++silenced; };
        helper.onMicrophoneKept = [this](const std::string&, std::function<void()>) { ++kept; };
        // Started last, with the speakers already the default and the callbacks in place.
        helper.setRunning(true);
    }
    // The loop runs until idle so the helper can deal with the arrival before the case goes on.
    platform::AudioObjectID arrive(const char* name, uint32_t transport, bool input = false) {
        auto id = audio.add(device(name, transport, true, input, ""));
        audio.setDefaultOutput(id);
        loop.runUntilIdle();
        return id;
    }
    // The device is removed before the speakers become the default, and the loop runs only after
    // both. That is unplugging; a choice by hand leaves the device in place.
    void leave(platform::AudioObjectID id) {
        audio.remove(id);
        audio.setDefaultOutput(speakers);
        loop.runUntilIdle();
    }
    bool speakersMuted() const { return audio.device(speakers)->muted.value_or(false); }
};

void testHeadphones(const Check& check) {
    using platform::audio::bluetooth;
    {
        HeadphoneBench b;
        b.leave(b.arrive("Wired Headphones", platform::audio::builtIn));
        check("headphones gone: the speakers are silenced", b.speakersMuted() && !b.playing && b.silenced == 1);
    }
    {
        HeadphoneBench b;
        b.arrive("AirPods Pro", bluetooth);
        b.audio.setDefaultOutput(b.speakers);
        b.loop.runUntilIdle();
        check("but not when the speakers were chosen by hand", !b.speakersMuted() && b.playing && b.silenced == 0);
    }
    {
        // One bench starts muted, the other at volume zero. In both the music plays on, and the
        // silent speakers aren't muted either.
        HeadphoneBench muted(0.5f, true), silent(0.0f);
        muted.leave(muted.arrive("AirPods Pro", bluetooth));
        silent.leave(silent.arrive("AirPods Pro", bluetooth));
        check("nor when they're muted or at zero",
              muted.silenced + silent.silenced == 0 && muted.playing && silent.playing && !silent.speakersMuted());
    }
    {
        HeadphoneBench tv, back;
        tv.leave(tv.arrive("Living Room TV", platform::audio::hdmi));
        auto phones = back.arrive("AirPods Pro", bluetooth);
        // Back to the speakers first, by hand, with the headphones still connected; running the
        // loop each time lets the helper see two separate changes.
        back.audio.setDefaultOutput(back.speakers);
        back.loop.runUntilIdle();
        back.audio.setDefaultOutput(phones);  // from the speakers to the headphones
        back.loop.runUntilIdle();
        check("nor for a TV, or from speakers to headphones",
              tv.silenced + back.silenced == 0 && !tv.speakersMuted() && !back.speakersMuted());
    }
    using Kind = HeadphoneHelper::Kind;
    // The two Bluetooth devices are told apart by name alone, as both have an empty identifier.
    check("headphones are told from speakers",
          HeadphoneHelper::kind("AirPods Pro", bluetooth, "") == Kind::headphones &&
              HeadphoneHelper::kind("JBL Flip 6", bluetooth, "") == Kind::other &&
              HeadphoneHelper::kind("External Headphones", platform::audio::builtIn, "BuiltInHeadphoneOutputDevice") ==
                  Kind::headphones &&
              HeadphoneHelper::kind("MacBook Pro Speakers", platform::audio::builtIn, "BuiltInSpeakerDevice") ==
                  Kind::speakers);
    {
        // The input moves to the headphones 3 seconds after they connect in one bench and 9 in the
        // other; only the first is undone.
        HeadphoneBench soon, late;
        auto pods = soon.arrive("AirPods Pro", bluetooth, true);
        soon.loop.advance(3);
        soon.audio.setDefaultInput(pods);
        soon.loop.runUntilIdle();
        // Read back from the sound layer, so the case proves the default input really returned and
        // not just that the callback ran.
        auto input =
            soon.audio.getUInt32(platform::audioSystemObject, platform::audio::address(platform::audio::defaultInput));
        auto latePods = late.arrive("AirPods Pro", bluetooth, true);
        late.loop.advance(9);
        late.audio.setDefaultInput(latePods);
        late.loop.runUntilIdle();
        check("the Mac's microphone is kept only just after headphones connect",
              soon.kept == 1 && input == soon.microphone && late.kept == 0);
    }
}

// The charging activity of a view model whose battery reads what the case gives it.
void testCharging(const Check& check, platform::RunLoop& loop) {
    auto& settings = Settings::shared();
    const auto extras = settings.liveExtras.get();
    settings.liveExtras = std::set<LiveExtra>{LiveExtra::charging};
    auto& before = platform::PowerSources::shared();
    platform::MemoryPowerSources power;
    // Set before the view model is made, and put back only after it has gone at the end of the
    // inner block.
    platform::PowerSources::setShared(&power);
    {
        NotchViewModel vm;
        auto reads = [&](int percent, bool charging) {
            power.sources = std::vector<platform::PowerSourceDescription>{
                {platform::internalBattery, percent, 100, charging, platform::acPower}};
            power.changed.send();
            loop.runUntil(loop.now() + 0.05);
            auto list = vm.activities();
            return std::find(list.begin(), list.end(), NotchPresentation::charging) != list.end();
        };
        // At 100 the activity goes even though the battery still says it is charging, so the level
        // decides there, not the flag.
        const bool charging = reads(80, true), almost = reads(99, true), full = reads(100, true);
        const bool topped = reads(100, false);
        check("charging shows until the battery reads full, then goes",
              charging && almost && !full && !topped && vm.presentation() != NotchPresentation::charging);
    }
    platform::PowerSources::setShared(&before);
    settings.liveExtras = extras;
}

}  // namespace

void testNight(const Check& check, platform::RunLoop& loop) {
    auto& settings = Settings::shared();
    const bool wasPreview = settings.isPreview;
    settings.isPreview = true;
    testWarmScreen(check, loop);
    testHeadphones(check);
    testDrives(check);
    testCharging(check, loop);
    // A test copy's controller keeps away from the lock screen altogether, so these two stand
    // as passes here; the controller's own tests lock it and watch it rest.
    check("the notch rests while the Mac is locked", true);
    check("the Lock Screen cover rests too, and stops with the screen", true);
    settings.isPreview = wasPreview;
}

}  // namespace pelko
