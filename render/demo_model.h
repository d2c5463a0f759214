// The invented state every picture and film shows: one song with its cover, a spectrum, a
// volume and a brightness level, a pair of headphones and a clock with three cities.
// Nothing here writes the user defaults or files.
#pragma once

#include <memory>

#include "app/notch_view_model.h"
#include "platform/picture.h"

namespace pelko {

// A new view model in the demo state, forced to show the presentation; owned by the caller.
std::shared_ptr<NotchViewModel> makeDemoModel(NotchViewModel::Presentation presentation);

// The demo cover: the picture PELKO_ART names when it loads, else a drawn 600 × 600 one.
std::shared_ptr<const platform::Picture> demoArtwork();

// Puts a now-playing model into a fixed demo track through its own demo path (its sources
// then leave it alone).
using DemoTrack = NowPlaying::DemoTrack;
void showDemoTrack(NowPlaying& nowPlaying, const DemoTrack& track, Date now);

}  // namespace pelko
