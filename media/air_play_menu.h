// The menu that the media page's AirPlay button opens at the pointer: Music's AirPlay
// devices with their symbols and check marks (Alt turns each into its "Add"/"Remove" twin),
// or, while Music's AirPlay is not in play, the machine's sound outputs, a choice of which
// makes it the default output; always ending with an item that opens the desktop's sound
// settings. Built anew for each showing; it keeps nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/air_play_device.h"
#include "platform/audio_objects.h"
#include "platform/ui/interaction.h"
#include "platform/workspace.h"

namespace pelko {

class AirPlayMenu {
public:
    // What of the now-playing model the menu reads and calls.
    struct Model {
        bool usesMusicAirPlay = false;
        std::vector<AirPlayDevice> devices;
        bool spotifyPlays = false;
        std::function<void(const AirPlayDevice&, bool exclusive)> select;
        std::function<void()> refresh;  // after the menu has closed
    };

    static std::string symbol(const AirPlayDevice& device);
    // The symbol of the sound's route, as the now-playing model gives it: the forced one; none in
    // a demonstration; with Music's AirPlay, by its selected speakers other than the computer
    // (two or more: "hifispeaker.2.fill"); else "airplay.audio" while the default output is an
    // AirPlay device; else none.
    static std::optional<std::string> routeSymbol(const Model& model, const std::optional<std::string>& forced,
                                                  bool isDemo, platform::AudioObjects& audio);
    static std::vector<ui::MenuItem> items(const Model& model, platform::AudioObjects& audio,
                                           platform::Workspace& workspace);
    // Pops the menu up at the pointer with the program's menus, outputs and desktop.
    static void show(Model model);
};

}  // namespace pelko
