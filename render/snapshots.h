// The snapshot pictures: one picture of the notch for each of 83 named states (closed-notch
// presentations, open pages, add-on pages with demo content, live activities, companions,
// alerts and battery tips), 760 × 340 points at scale 2, named by the state with ".png".
// The run keeps to private defaults and a private settings store and add-on registry, and
// turns a virtual-time main loop, so it writes nothing of the user's and takes seconds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/notch_view_model.h"
#include "platform/geometry.h"

namespace pelko {

struct SnapshotState {
    std::string name;
    NotchViewModel::Presentation presentation;
    NotchViewModel::Page page = NotchViewModel::Page::media;
    ClockState::Tab tab = ClockState::Tab::timer;
    std::optional<std::string> airPlay;
    std::string alert;  // the key of a prepared alert; empty for none
};

// The 83 states in drawing order.
const std::vector<SnapshotState>& snapshotStates();

// PELKO_SNAPSHOT_NOTCH: "200x38" (empty pieces dropped); anything else gives 185 × 32.
Size snapshotNotchSize(const std::optional<std::string>& value);
// PELKO_SNAPSHOT_ONLY: the names listed (commas, empty pieces dropped, nothing trimmed); none: all.
std::optional<std::vector<std::string>> snapshotOnly(const std::optional<std::string>& value);

// Writes the chosen pictures into the folder, which must exist. Silent on every failure.
// `bodies`, when given, receives each picture's state and the notch body's size as its view
// model gave it (a test probes the pictures with them).
struct SnapshotBody {
    std::string name;
    Size size;
};
void renderSnapshots(const std::string& folder, std::vector<SnapshotBody>* bodies = nullptr);

}  // namespace pelko
