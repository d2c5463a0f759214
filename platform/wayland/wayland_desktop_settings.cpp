/*
 * Finds out how the desktop sets natural scrolling and the pointer's theme, from the KDE input
 * file or from sway's IPC. The asynchronous part is kept apart from two pure parsers, which take
 * text and can run without a desktop. On KDE the file is read and `done` runs before the call
 * returns; under sway a child process collects JSON and `done` runs when it exits. Whatever can't
 * be read stays at its default, so a caller gets an answer on each path.
 */
#include "platform/wayland/wayland_desktop_settings.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/paths.h"

namespace pelko::platform {

std::optional<bool> WaylandDesktopSettings::swayNaturalScrolling(std::string_view inputs) {
    // With exceptions off, malformed text gives a discarded value, which is no array and so ends
    // as none.
    auto list = nlohmann::json::parse(inputs, nullptr, false);
    if (!list.is_array()) return std::nullopt;
    std::optional<bool> natural;
    for (const auto& input : list) {
        // The json default keeps a missing or non-string type from throwing: it just compares
        // unequal.
        if (!input.is_object() || input.value("type", nlohmann::json()) != "touchpad") continue;
        auto libinput = input.find("libinput");
        if (libinput == input.end() || !libinput->is_object()) continue;
        auto setting = libinput->find("natural_scroll");
        if (setting == libinput->end() || !setting->is_string()) continue;
        // Once on, it stays on: "disabled" then "enabled" gives true, and a later "disabled"
        // leaves it true. A lone "disabled" gives false, not none.
        natural = natural.value_or(false) || *setting == "enabled";
    }
    return natural;
}

WaylandDesktopSettings WaylandDesktopSettings::fromKdeInput(std::string_view text) {
    WaylandDesktopSettings settings;
    // KDE's groups nest, [Libinput][vendor][product][name] for a device, which desktop entries'
    // key files do not: read line by line.
    std::string_view group;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.starts_with('[')) {
            // Kept with its brackets, as the comparisons below expect.
            group = line;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (group.starts_with("[Libinput]") && key == "NaturalScroll" && (value == "true" || value == "false")) {
            // Only fingers' scrolling reads it: any device with it on.
            settings.naturalScrolling = settings.naturalScrolling.value_or(false) || value == "true";
        } else if (group == "[Mouse]" && key == "cursorTheme") {
            settings.cursor.theme = std::string(value);
        } else if (group == "[Mouse]" && key == "cursorSize") {
            int size = 0;
            auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), size);
            // The whole value must be a number from 1 to 256: "24" gives 24, while "24px", "0" and
            // "300" give 0, the desktop's own size.
            settings.cursor.size = error == std::errc() && at == value.data() + value.size() && size > 0 && size <= 256 ? size : 0;
        }
    }
    return settings;
}

std::unique_ptr<Process> WaylandDesktopSettings::read(RunLoop& loop, std::function<void(WaylandDesktopSettings)> done) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktop && std::string_view(desktop).find("KDE") != std::string_view::npos) {
        auto text = readFile(paths::configHome() / "kcminputrc");
        done(fromKdeInput(text.value_or("")));
        return nullptr;
    }
    std::string swaymsg = std::getenv("SWAYSOCK") ? findProgram("swaymsg") : std::string();
    auto query = swaymsg.empty() ? nullptr : [&] {
        Process::Options options;
        options.pipeInput = false;
        return Process::start(loop, swaymsg, {"-t", "get_inputs", "--raw"}, options);
    }();
    // Covers a missing SWAYSOCK, a swaymsg not found and a start that failed.
    if (!query) {
        done({});
        return nullptr;
    }
    auto answer = std::make_shared<std::string>();
    query->onOutput = [answer](std::string_view bytes) {
        // Output stops being collected past 4 MiB; a list cut short no longer parses and counts as
        // none.
        if (answer->size() < (4u << 20)) answer->append(bytes);
    };
    query->onExit = [answer, done](int status) {
        WaylandDesktopSettings settings;
        if (status == 0) settings.naturalScrolling = swayNaturalScrolling(*answer);
        done(settings);
    };
    return query;
}

}  // namespace pelko::platform
