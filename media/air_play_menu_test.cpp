/*
 * Checks the output list, the menu's items and the symbols against an in-memory sound server and a
 * workspace that records what is opened. Tests build a menu, compare its readable form line by
 * line, then run the actions by hand and look at what changed in the server, the workspace or a
 * recording callback. The last test goes through the shared objects instead, as the real menu
 * does, and has to put them back afterwards.
 */
#include "media/air_play_menu.h"

#include <gtest/gtest.h>

#include "media/system_outputs.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/ui/pop_up_menu.h"

using namespace pelko;
using namespace pelko::platform;
using Device = AudioObjectTable::Device;

namespace {

// A device made here is either an output or an input, never both, so passing false for the output
// gives a pure microphone. An empty name stands for a device that reports none.
Device device(std::optional<std::string> name, uint32_t transport, bool output = true, bool hidden = false) {
    Device d;
    d.name = std::move(name);
    d.transport = transport;
    d.output = output;
    d.input = !output;
    d.hidden = hidden;
    return d;
}

// How a menu reads: "-" a separator, "(x)" a disabled line, "✓" a check, "[symbol]" its symbol.
std::vector<std::string> lines(const std::vector<ui::MenuItem>& menu) {
    // Alternates and actions leave no trace in this form, so tests that care about them must look
    // at the items themselves. A disabled line also drops its symbol and check mark.
    std::vector<std::string> out;
    for (auto& i : menu) {
        if (i.divider)
            out.push_back("-");
        else if (i.disabled)
            out.push_back("(" + i.title + ")");
        else
            out.push_back((i.checked ? "✓ " : "") + i.title + " [" + i.symbol + "]");
    }
    return out;
}

class OutputsTest : public ::testing::Test {
protected:
    // Declared before the audio objects, which are constructed with it: members are built in this
    // order and destroyed in reverse.
    ManualRunLoop loop;
    MemoryAudioObjects audio{loop};
    RecordingWorkspace workspace;
};

}  // namespace

// Eight devices go in and four come out, in the order they were added. The microphone, the
// aggregate, the virtual and the hidden device are each left out for a different reason, and the
// nameless one is listed as "Output".
TEST_F(OutputsTest, OnlyVisibleRealOutputsAreListedWithTheirSymbols) {
    auto speakers = audio.add(device("MacBook Speakers", audio::builtIn));
    audio.add(device("Microphone", audio::builtIn, false));
    audio.add(device("Both", audio::aggregate));
    audio.add(device("Null Output", audio::virtualDevice));
    audio.add(device("Monitor of Speakers", audio::builtIn, true, true));
    auto nameless = audio.add(device(std::nullopt, 0));
    auto tv = audio.add(device("LG TV", audio::hdmi));
    auto buds = audio.add(device("Buds", audio::bluetooth));
    EXPECT_EQ(SystemOutputs::all(audio),
              (std::vector<SystemOutputs::Device>{{speakers, "MacBook Speakers", audio::builtIn},
                                                  {nameless, "Output", 0},
                                                  {tv, "LG TV", audio::hdmi},
                                                  {buds, "Buds", audio::bluetooth}}));
    EXPECT_EQ(SystemOutputs::symbol(audio::airPlay), "airplay.audio");
    EXPECT_EQ(SystemOutputs::symbol(audio::bluetoothLE), "headphones");
    EXPECT_EQ(SystemOutputs::symbol(audio::displayPort), "tv");
    EXPECT_EQ(SystemOutputs::symbol(audio::usb), "hifispeaker.fill");

    // None of the devices added so far is an AirPlay one, so the answer is no whichever of them is
    // the default.
    EXPECT_FALSE(SystemOutputs::defaultIsAirPlay(audio));
    audio.setDefaultOutput(audio.add(device("Kitchen", audio::airPlay)));
    EXPECT_TRUE(SystemOutputs::defaultIsAirPlay(audio));
    audio.setRunning(false);  // no sound server: nothing to list, no AirPlay
    EXPECT_TRUE(SystemOutputs::all(audio).empty());
    EXPECT_FALSE(SystemOutputs::defaultIsAirPlay(audio));
}

// The model keeps its defaults here, so the menu takes the branch for the machine's own outputs.
TEST_F(OutputsTest, WithoutMusicsAirPlayTheMenuListsTheOutputsAndMakesTheChosenOneTheDefault) {
    auto speakers = audio.add(device("Speakers", audio::builtIn));
    auto buds = audio.add(device("Buds", audio::bluetooth));
    audio.setDefaultOutput(speakers);
    AirPlayMenu::Model model;
    auto menu = AirPlayMenu::items(model, audio, workspace);
    EXPECT_EQ(lines(menu), (std::vector<std::string>{"(Sound Output)", "✓ Speakers [laptopcomputer]",
                                                     "Buds [headphones]", "-", "Sound Settings… [gearshape]"}));
    // Index 2 is the second output, after the heading and the speakers. Its action has to move
    // both defaults, the main output and the one for alert sounds, which the next two checks read
    // back separately.
    menu[2].action();
    EXPECT_EQ(audio.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)), buds);
    EXPECT_EQ(audio.getUInt32(audioSystemObject, audio::address(audio::defaultSystemOutput)), buds);
    menu.back().action();
    EXPECT_EQ(workspace.soundSettingsOpened, 1);

    // The sound server lists AirPlay speakers among the outputs here, so Spotify needs no way round.
    model.spotifyPlays = true;
    // The check mark has moved because the action above changed the default and the menu is built
    // anew; the earlier list still has its old mark.
    EXPECT_EQ(lines(AirPlayMenu::items(model, audio, workspace)),
              (std::vector<std::string>{"(Sound Output)", "Speakers [laptopcomputer]", "✓ Buds [headphones]", "-",
                                        "Sound Settings… [gearshape]"}));
    // Without sound settings to open, none is offered.
    workspace.soundSettings = false;
    // The separator disappears along with the settings item.
    EXPECT_EQ(lines(AirPlayMenu::items(model, audio, workspace)),
              (std::vector<std::string>{"(Sound Output)", "Speakers [laptopcomputer]", "✓ Buds [headphones]"}));
}

// The callback merely records its arguments, so no choice alters the devices. That lets one menu
// item and its twin be run in turn and compared by the flag they pass.
TEST_F(OutputsTest, MusicsSpeakersCarryTheirSymbolsAndAnAddOrRemoveTwinForAlt) {
    std::vector<std::pair<std::string, bool>> chosen;
    AirPlayMenu::Model model;
    model.usesMusicAirPlay = true;
    model.select = [&](const AirPlayDevice& d, bool exclusive) { chosen.emplace_back(d.name, exclusive); };
    // The device list is still empty, which brings up the line about looking for speakers.
    EXPECT_EQ(lines(AirPlayMenu::items(model, audio, workspace)),
              (std::vector<std::string>{"(AirPlay)", "(Looking for speakers…)", "-",
                                        "(Hold ⌥ to play on several speakers)", "-", "Sound Settings… [gearshape]"}));

    model.devices = {{"My Mac", "computer", true}, {"Kitchen HomePod mini", "AirPlay device", false}};
    auto menu = AirPlayMenu::items(model, audio, workspace);
    EXPECT_EQ(lines(menu), (std::vector<std::string>{
                               "(AirPlay)", "✓ My Mac [laptopcomputer]", "Kitchen HomePod mini [homepodmini.fill]", "-",
                               "(Hold ⌥ to play on several speakers)", "-", "Sound Settings… [gearshape]"}));
    // Asserted rather than expected, since the lines below dereference both alternates.
    ASSERT_TRUE(menu[1].alternate && menu[2].alternate);
    EXPECT_EQ(menu[1].alternate->title, "Remove My Mac");
    EXPECT_EQ(menu[2].alternate->title, "Add Kitchen HomePod mini");
    EXPECT_EQ(menu[2].alternate->symbol, "homepodmini.fill");
    // A plain choice passes true for exclusive and the twin passes false, with the same device
    // both times.
    menu[2].action();
    menu[2].alternate->action();
    EXPECT_EQ(chosen, (std::vector<std::pair<std::string, bool>>{{"Kitchen HomePod mini", true},
                                                                 {"Kitchen HomePod mini", false}}));
}

// Steps down the order of precedence by changing the model a little at a time, so each check
// depends on the state left by the ones before it.
TEST_F(OutputsTest, TheRouteSymbolComesFromMusicsSpeakersElseFromAnAirPlayOutput) {
    AirPlayMenu::Model model;
    EXPECT_EQ(AirPlayMenu::routeSymbol(model, "homepod.fill", true, audio), "homepod.fill");  // forced wins
    EXPECT_EQ(AirPlayMenu::routeSymbol(model, std::nullopt, false, audio), std::nullopt);
    model.usesMusicAirPlay = true;
    model.devices = {{"My Mac", "computer", true}, {"Den HomePod", "AirPlay device", true}};
    // Two devices are selected, but the computer doesn't count, so the single remaining speaker
    // gives its own symbol instead of the one for a pair.
    EXPECT_EQ(AirPlayMenu::routeSymbol(model, std::nullopt, false, audio), "homepod.fill");
    EXPECT_EQ(AirPlayMenu::routeSymbol(model, std::nullopt, true, audio), std::nullopt);  // a demonstration
    model.devices.push_back({"Kitchen", "AirPlay device", true});
    EXPECT_EQ(AirPlayMenu::routeSymbol(model, std::nullopt, false, audio), "hifispeaker.2.fill");
    model.devices = {{"My Mac", "computer", true}};  // the computer alone: by the default output
    EXPECT_EQ(AirPlayMenu::routeSymbol(model, std::nullopt, false, audio), std::nullopt);
    audio.setDefaultOutput(audio.add(device("Kitchen", audio::airPlay)));
    EXPECT_EQ(AirPlayMenu::routeSymbol(model, std::nullopt, false, audio), "airplay.audio");
}

struct SymbolCase {
    const char* name;
    const char* kind;
    const char* symbol;
};

class AirPlaySymbols : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(AirPlaySymbols, FirstMatchingRuleWins) {
    EXPECT_EQ(AirPlayMenu::symbol({GetParam().name, GetParam().kind, false}), GetParam().symbol);
}

// Names and kinds come in mixed case to prove that case is ignored. Empty kinds show that a name
// is enough by itself, names such as "Studio" match no rule and leave the choice to the kind, and
// the last case matches nothing and gets the fallback.
INSTANTIATE_TEST_SUITE_P(
    Devices, AirPlaySymbols,
    ::testing::Values(SymbolCase{"Tove's AirPods Max", "bluetooth device", "airpodsmax"},
                      SymbolCase{"AIRPODS PRO", "", "airpodspro"}, SymbolCase{"AirPods", "", "airpods"},
                      SymbolCase{"Den HomePod mini", "", "homepodmini.fill"}, SymbolCase{"HomePod", "", "homepod.fill"},
                      SymbolCase{"Studio", "Computer", "laptopcomputer"},
                      SymbolCase{"Buds", "Bluetooth Device", "headphones"},
                      SymbolCase{"Lounge", "Apple TV", "appletv.fill"}, SymbolCase{"Bedroom", "TV", "appletv.fill"},
                      SymbolCase{"Sonos", "AirPlay device", "hifispeaker.fill"}));

TEST_F(OutputsTest, ShowPopsTheMenuUpAtThePointerAndRefreshesAfterItCloses) {
    // show takes its presenter, outputs and workspace from the shared accessors, so the test's own
    // must be installed before the call.
    ui::MemoryMenuPresenter menus;
    ui::MenuPresenter::setShared(&menus);
    AudioObjects::setShared(&audio);
    Workspace::setShared(&workspace);
    audio.setDefaultOutput(audio.add(device("Speakers", audio::builtIn)));
    int refreshed = 0;
    AirPlayMenu::Model model;
    model.refresh = [&] { ++refreshed; };
    AirPlayMenu::show(model);
    ASSERT_TRUE(menus.shown());
    // The menu is still open although show has returned; the refresh must wait for a choice to
    // close it.
    EXPECT_EQ(refreshed, 0);
    EXPECT_TRUE(menus.choose("Sound Settings…"));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(workspace.soundSettingsOpened, 1);
    // The shared pointers refer to a local and to fixture members, so they are cleared before
    // those are destroyed.
    Workspace::setShared(nullptr);
    AudioObjects::setShared(nullptr);
    ui::MenuPresenter::setShared(nullptr);
}
