/*
 * Turns a snapshot of the now-playing model and the state of the sound server into menu items.
 * Items are plain data: an action carries its own copies of the callback and device, or a pointer
 * to the audio or workspace object it was built with. A list can therefore outlive its model, but
 * not those two objects. The menu and the route symbol branch on the same flag, between Music's
 * devices and the machine's outputs. Showing the menu hands the finished list to the presenter and
 * leaves the refresh for its closing.
 */
#include "media/air_play_menu.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/platform_words.h"
#include "media/system_outputs.h"
#include "platform/global_input.h"
#include "platform/ui/pop_up_menu.h"

namespace pelko {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

ui::MenuItem label(std::string title) {
    ui::MenuItem item;
    item.title = std::move(title);
    item.disabled = true;
    return item;
}

}  // namespace

// Rules run from the particular to the general, and the name goes before the kind. "AirPods Max"
// also contains "airpods", so with the plain rule first it would lose its own symbol. A name
// matches on any part of it, a kind only as a whole, both without regard to case.
std::string AirPlayMenu::symbol(const AirPlayDevice& device) {
    auto name = lower(device.name), kind = lower(device.kind);
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (has("airpods max")) return "airpodsmax";
    if (has("airpods pro")) return "airpodspro";
    if (has("airpods")) return "airpods";
    if (has("homepod mini")) return "homepodmini.fill";
    if (has("homepod")) return "homepod.fill";
    if (kind == "computer") return "laptopcomputer";
    if (kind == "bluetooth device") return "headphones";
    if (kind == "apple tv" || kind == "tv") return "appletv.fill";
    return "hifispeaker.fill";
}

std::optional<std::string> AirPlayMenu::routeSymbol(const Model& model, const std::optional<std::string>& forced,
                                                    bool isDemo, platform::AudioObjects& audio) {
    if (forced) return forced;
    if (isDemo) return std::nullopt;
    if (model.usesMusicAirPlay) {
        std::vector<const AirPlayDevice*> speakers;
        for (auto& d : model.devices)
            if (d.selected && d.kind != "computer") speakers.push_back(&d);
        if (speakers.size() >= 2) return "hifispeaker.2.fill";
        if (speakers.size() == 1) return symbol(*speakers.front());
    }
    // Also reached with Music's AirPlay in use when no speaker but the computer is selected, so
    // the default output then decides.
    if (SystemOutputs::defaultIsAirPlay(audio)) return "airplay.audio";
    return std::nullopt;
}

std::vector<ui::MenuItem> AirPlayMenu::items(const Model& model, platform::AudioObjects& audio,
                                             platform::Workspace& workspace) {
    using namespace platform;
    std::vector<ui::MenuItem> menu;
    if (model.usesMusicAirPlay) {
        menu.push_back(label("AirPlay"));
        if (model.devices.empty()) menu.push_back(label("Looking for speakers…"));
        for (const auto& device : model.devices) {
            // Copied so that the action needs nothing of the model, which may be gone by the time
            // an item is chosen.
            auto select = model.select;
            ui::MenuItem item;
            item.title = device.name;
            item.symbol = symbol(device);
            item.checked = device.selected;
            item.action = [select, device] {
                if (select) select(device, true);
            };
            // Copied before the alternate is set, so the twin keeps the symbol and check mark but
            // has no twin of its own. "Add" and "Remove" both pass false; the copied device still
            // tells whether it was selected when the menu was built.
            ui::MenuItem twin = item;
            twin.title = (device.selected ? "Remove " : "Add ") + device.name;
            twin.action = [select, device] {
                if (select) select(device, false);
            };
            item.alternate = std::make_shared<const ui::MenuItem>(std::move(twin));
            menu.push_back(std::move(item));
        }
        menu.push_back(ui::MenuItem::separator());
        menu.push_back(label("Hold ⌥ to play on several speakers"));
    } else {
        menu.push_back(label(platformWords("Mac Sound Output")));
        // An unreadable default becomes 0, so no output with another id gets a check mark.
        auto current = audio.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
        for (const auto& device : SystemOutputs::all(audio)) {
            ui::MenuItem item;
            item.title = device.name;
            item.symbol = device.symbol();
            item.checked = device.id == current;
            auto* objects = &audio;
            item.action = [objects, id = device.id] {
                // Both the output and the alert sounds' output; errors are ignored.
                objects->set(audioSystemObject, audio::address(audio::defaultOutput), uint32_t(id));
                objects->set(audioSystemObject, audio::address(audio::defaultSystemOutput), uint32_t(id));
            };
            menu.push_back(std::move(item));
        }
        // The sound server lists AirPlay speakers among these outputs, so Spotify, like any
        // player, plays on one chosen here: there is no way round to tell of.
    }
    // Offered only where the desktop has sound settings to open.
    if (workspace.hasSoundSettings()) {
        // Added together with its item, so that a desktop without sound settings gets no trailing
        // separator.
        menu.push_back(ui::MenuItem::separator());
        ui::MenuItem settings;
        settings.title = "Sound Settings…";
        settings.symbol = "gearshape";
        auto* desktop = &workspace;
        settings.action = [desktop] { desktop->openSoundSettings(); };
        menu.push_back(std::move(settings));
    }
    return menu;
}

void AirPlayMenu::show(Model model) {
    // Taken out by itself because the callback may run after this function has returned and its
    // model is gone.
    auto refresh = model.refresh;
    auto menu = items(model, platform::AudioObjects::shared(), platform::Workspace::shared());
    ui::MenuPresenter::shared().popUp(std::move(menu), platform::GlobalInput::shared().mouseLocation(),
                                      [refresh](const std::optional<ui::MenuItem>&) {
                                          if (refresh) refresh();
                                      });
}

}  // namespace pelko
