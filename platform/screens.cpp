/*
 * Keeps the process-wide screen source and the placement arithmetic built on it. The installed
 * pointer is borrowed, so whoever sets it must keep the service alive until it is replaced or
 * reset to nullptr.
 */
#include "platform/screens.h"

namespace pelko::platform {

namespace {
ScreensService* installed = nullptr;

// Until a display server answers, one plain 1512 × 982 screen without a housing.
MemoryScreens& fallbackScreens() {
    static MemoryScreens screens;
    static bool filled = [] {
        ScreenInfo info;
        info.number = 1;
        info.name = "Screen";
        info.frame = Rect(0, 0, 1512, 982);
        info.visibleFrame = Rect(0, 0, 1512, 958);
        screens.list = {info};
        return true;
    }();
    (void)filled;
    return screens;
}
}  // namespace

ScreensService& ScreensService::shared() { return installed ? *installed : fallbackScreens(); }
void ScreensService::setShared(ScreensService* service) { installed = service; }

Rect ScreensService::centredOnMain(Size size) const {
    // With the fallback screen a 512 × 358 window lands at x = (1512 - 512) / 2 = 500 and y = (958
    // - 358) / 2 = 300. A window larger than the area gets an origin outside it.
    auto list = screens();
    Rect area = list.empty() ? Rect{0, 0, size.width, size.height} : list.front().visibleFrame;
    return {area.minX() + (area.width() - size.width) / 2, area.minY() + (area.height() - size.height) / 2, size.width,
            size.height};
}

bool isBuiltInConnector(std::string_view name) {
    return name.starts_with("eDP") || name.starts_with("LVDS") || name.starts_with("DSI");
}

}  // namespace pelko::platform
