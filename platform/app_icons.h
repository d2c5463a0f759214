// The icon a running application shows on the desktop, as a picture. The Linux form is
// ui::DesktopAppIcons (its desktop entry's icon through the freedesktop icon theme).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/picture.h"
#include "platform/running_apps.h"

namespace pelko::platform {

class AppIcons {
public:
    virtual ~AppIcons() = default;
    // None when the application has no icon of its own.
    virtual std::shared_ptr<const Picture> icon(const RunningApp& app) = 0;

    static AppIcons& shared();
    static void setShared(AppIcons* icons);
};

// Icons by application identifier.
class MemoryAppIcons final : public AppIcons {
public:
    std::shared_ptr<const Picture> icon(const RunningApp& app) override {
        auto it = icons.find(app.bundleID);
        return it == icons.end() ? nullptr : it->second;
    }
    std::map<std::string, std::shared_ptr<const Picture>> icons;
};

}  // namespace pelko::platform
