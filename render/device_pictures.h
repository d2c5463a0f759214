// Pictures of the notch on drawn Macs: the desktop set-ups, an iMac and a Mac mini with its
// display, whose panel drops under the menu bar (PELKO_DESKTOP_SHOTS, 1600 × 1400 points),
// and the site's four devices at rest and live (PELKO_SITE_DEVICES, 600 × 470 points).
#pragma once

#include <optional>
#include <string>

#include "app/notch_view_model.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"

namespace pelko {

enum class DesktopMac { iMac, macMini };
// The drawn set-up around a staged screen of the Mac's screen size.
ui::View DesktopPicture(const std::shared_ptr<NotchViewModel>& vm, DesktopMac mac, Size screen, Date at);
// The layout scale of a desktop screen: its width over 1600, kept within 1 … 1.3.
double desktopLayoutScale(double screenWidth);
void renderDesktopShots(const std::string& folder);

enum class SiteDevice { notch, neo, island, imac };
std::string_view rawName(SiteDevice device);
std::optional<SiteDevice> siteDevice(std::string_view raw);
Size screenSize(SiteDevice device);
CameraLayout cameraLayout(SiteDevice device);
// The device's own wallpaper, 800 × 500 points; none for the notch laptop (the standard one).
std::optional<ui::Bitmap> wallpaper(SiteDevice device);
ui::View SiteDevicePicture(const std::shared_ptr<NotchViewModel>& vm, SiteDevice device, Date at);
void renderSiteDevices(const std::string& folder);

}  // namespace pelko
