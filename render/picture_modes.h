// The still-picture modes beside the snapshots: the settings pictures (PELKO_UI_SHOTS), the
// lock-screen pictures (PELKO_LOCK_SHOTS) and the add-on pictures (PELKO_ADDON_PICTURES).
// Each keeps to a private world (render/private_world.h) on virtual time from a fixed
// instant, so a run takes seconds, writes nothing of the user's and repeats itself exactly.
// Every failure (a folder that cannot be made, a picture that cannot be written) is silent.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addons/add_on.h"
#include "app/notch_view_model.h"
#include "platform/ui/view.h"

namespace pelko {

// The instant the picture modes' virtual time starts at: Tuesday 20 October 2026, 16:12 UTC.
inline constexpr Date kPictureTime = 1'792'512'720;

// Whether a view is drawn of built views only (no page of it is a stand-in still).
bool isBuilt(const std::function<ui::View()>& make);
// renderView (render/renderer.h) for a view that is built; nothing for one that is not.
void renderBuiltView(const std::function<ui::View()>& make, Size size, const std::filesystem::path& to);

void renderUIShots(const std::string& folder);
void renderLockShots(const std::string& folder);

// PELKO_ADDON_ONLY: the raw names listed (commas, empty pieces dropped); absent: every add-on.
std::optional<std::vector<std::string>> addOnOnly(const std::optional<std::string>& value);
// The demo name that fills an add-on's picture.
std::string addOnDemoName(AddOn addOn);
// Writes <raw name>.jpg for each add-on chosen whose views are built (an add-on whose page is
// still a stand-in gets no picture, and the settings window keeps its tint for it).
void renderAddOnPictures(const std::string& folder);
// The tidy demo state of the add-on pictures, laid over showAddOnDemo's.
void tidyDemo(NotchViewModel& vm);

// A large symbol over a line of text, the caption of some add-on pictures.
ui::View note(const std::string& symbol, const std::string& text);
ui::View ColourArt(const std::vector<std::pair<ui::Color, std::string>>& colours);
const std::vector<std::pair<ui::Color, std::string>>& colourArtDefaults();
ui::View CaptureArt();

}  // namespace pelko
