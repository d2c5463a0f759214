// The media page of the open notch and its pieces: artwork, the playing indicator with its
// spectrum bars, the seekable progress row, the transport buttons and the AirPlay button.
// They read what the composition hands them of the now-playing model (this level cannot see
// the model itself) and send commands only through the given functions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/view.h"

namespace pelko {

// What the widgets read of the now-playing model, and the commands they send to it.
struct NowPlayingSource {
    ui::Bitmap artwork;  // null: the placeholder
    std::string title, artist;
    bool hasTrack = false;
    bool isPlaying = false;
    bool canPlay = true;  // false: nothing plays and there is no music player to start
    double duration = 0;  // seconds
    ui::Color accent = ui::Color::white;
    std::optional<std::string> airPlaySymbol;  // set while the sound goes to AirPlay
    std::function<double(Date)> position;      // seconds at a date
    // Where the visualiser's levels come from when they move by themselves (the spectrum): the
    // bars read them through `levels` and are laid out again alone when `levelsSource`
    // announces a change. Unset, the bars show the levels handed to the view.
    const ObservableObject* levelsSource = nullptr;
    std::function<std::vector<double>()> levels;

    std::function<void()> activatePlayer, togglePlayPause, previousTrack, nextTrack, showAirPlayMenu;
    std::function<void(double)> seekToFraction;
};

ui::View NowPlayingView(const NowPlayingSource& np, const std::vector<double>& levels);
ui::View ProgressRow(const NowPlayingSource& np);
ui::View ArtworkView(const ui::Bitmap& image, double corner);
ui::View AudioIndicator(const NowPlayingSource& np, const std::vector<double>& levels, double iconSize);
ui::View Equalizer(const std::vector<double>& levels, ui::Color color);
ui::View AirPlayButton(const NowPlayingSource& np);
ui::View ControlButton(const std::string& symbol, double size, std::function<void()> action);
// A faint disc behind the label and a shrink to 90 % while pressed, easing out over 0.12 s.
ui::ButtonStyle PressStyle();

// The progress row's time text: "0:59", "59:59", "1:00:00".
std::string formatProgressTime(double seconds);

}  // namespace pelko
