// The Linux form of the file icons: the file's type from the shared MIME database, the type's
// icon names looked up in the icon theme that the application icons follow, read at one size.
// Answers are kept by type and theme.
#pragma once

#include <map>
#include <utility>

#include "platform/file_icons.h"
#include "platform/icon_theme.h"
#include "platform/mime_types.h"

namespace pelko::ui {

class DesktopFileIcons final : public platform::FileIcons {
public:
    static constexpr int picturePixels = 96;

    DesktopFileIcons(platform::MimeTypes types, platform::IconTheme& theme) : types_(std::move(types)), theme_(theme) {}

    std::shared_ptr<const platform::Picture> icon(const std::filesystem::path& file) override;

private:
    platform::MimeTypes types_;
    platform::IconTheme& theme_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const platform::Picture>> cache_;
};

}  // namespace pelko::ui
