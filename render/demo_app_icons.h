// The icons of the applications the demo content names (the document left open, the call, the
// launcher's tiles, the tray's applications), drawn by the picture modes themselves: the
// machine's icon theme differs from one machine to the next and has none of them, and the
// pictures must repeat exactly. While a `DemoAppIcons` lives, the views find their icons here;
// other names find none, and other files the icons they found before.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "notch/activity_views.h"
#include "platform/file_icons.h"
#include "platform/ui/bitmap.h"

namespace pelko {

// A tile of the application's colour with its symbol, 64 points at scale 2; none for a name
// the demo does not use.
std::optional<ui::Bitmap> demoAppIcon(const std::string& id);

class DemoAppIcons {
public:
    DemoAppIcons();
    ~DemoAppIcons();
    DemoAppIcons(const DemoAppIcons&) = delete;
    DemoAppIcons& operator=(const DemoAppIcons&) = delete;

private:
    // The demo's applications in the tray (render/demo_parts.h) by their names; other files as before.
    class Files final : public platform::FileIcons {
    public:
        explicit Files(platform::FileIcons& previous) : previous_(previous) {}
        std::shared_ptr<const platform::Picture> icon(const std::filesystem::path& file) override;
        platform::FileIcons& previous() const { return previous_; }

    private:
        platform::FileIcons& previous_;
        std::map<std::string, std::shared_ptr<const platform::Picture>> drawn_;
    };

    AppIconLookup previous_;
    Files files_;
};

}  // namespace pelko
