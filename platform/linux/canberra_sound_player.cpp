/*
 * Plays named alert sounds through one libcanberra context. open() gives a player only when a
 * sound driver answers, so each player owns an opened context and destroys it at its end.
 * playSystemSound() looks up the theme event and starts it without waiting for it to finish;
 * stopSystemSounds() cancels whatever plays under the shared id.
 */
#include "platform/linux/canberra_sound_player.h"

#include <canberra.h>

#include <array>
#include <string>
#include <utility>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {
// Every sound plays under one id, so stopping ends them all.
constexpr uint32_t kSoundID = 1;
}  // namespace

std::unique_ptr<CanberraSoundPlayer> CanberraSoundPlayer::open() {
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS) return nullptr;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Pelko", CA_PROP_APPLICATION_ID, "pelko", nullptr);
    // Playing would open the context by itself; opening it now finds a missing driver at the start
    // instead of at the first alert.
    if (int error = ca_context_open(context); error != CA_SUCCESS) {
        platformNotice(std::string("alert sounds: no sound driver answers (") + ca_strerror(error) +
                       "): alerts are silent");
        ca_context_destroy(context);
        return nullptr;
    }
    return std::unique_ptr<CanberraSoundPlayer>(new CanberraSoundPlayer(context));
}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    ca_context_destroy(context_);
}

// Names match by exact case. The views returned point at string literals and stay valid for the
// whole run.
std::optional<std::string_view> CanberraSoundPlayer::themeEvent(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> table = {{
        {"Basso", "dialog-error"},
        {"Blow", "service-logout"},
        {"Bottle", "device-added"},
        {"Frog", "suspend-error"},
        {"Funk", "dialog-warning"},
        {"Glass", "message-new-instant"},
        {"Hero", "complete"},
        {"Morse", "window-question"},
        {"Ping", "message"},
        {"Pop", "audio-volume-change"},
        {"Purr", "dialog-information"},
        {"Sosumi", "window-attention"},
        {"Submarine", "service-login"},
        {"Tink", "bell"},
    }};
    for (const auto& [system, event] : table)
        if (system == name) return event;
    return std::nullopt;
}

void CanberraSoundPlayer::playSystemSound(const std::string& name) {
    auto event = themeEvent(name);
    if (!event) return;
    // libcanberra takes C strings, and a string_view does not promise a terminating null, hence
    // the copy.
    std::string id(*event);
    int error = ca_context_play(context_, kSoundID, CA_PROP_EVENT_ID, id.c_str(), CA_PROP_EVENT_DESCRIPTION,
                                name.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    // CA_ERROR_DISABLED means that event sounds are turned off, which is a setting and not worth a
    // log line.
    if (error != CA_SUCCESS && error != CA_ERROR_DISABLED)
        systemLog("sound", "could not play " + id + ": " + ca_strerror(error));
}

void CanberraSoundPlayer::stopSystemSounds() {
    ca_context_cancel(context_, kSoundID);
}

}  // namespace pelko::platform
