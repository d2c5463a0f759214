// The icon the desktop shows for a file, as a picture. The Linux form is ui::DesktopFileIcons
// (the file's type from the shared MIME database, its icon through the freedesktop icon
// theme); without one, views draw a document or folder symbol.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/picture.h"

namespace pelko::platform {

class FileIcons {
public:
    virtual ~FileIcons() = default;
    // None when there is no icon to show.
    virtual std::shared_ptr<const Picture> icon(const std::filesystem::path& file) = 0;

    static FileIcons& shared();
    static void setShared(FileIcons* icons);
};

class NoFileIcons final : public FileIcons {
public:
    std::shared_ptr<const Picture> icon(const std::filesystem::path&) override { return nullptr; }
};

}  // namespace pelko::platform
