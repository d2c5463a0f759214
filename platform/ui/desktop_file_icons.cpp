/*
 * Turns a file's type into a picture, trying the type's icon names in order until one is found and
 * read.
 */
#include "platform/ui/desktop_file_icons.h"

#include "platform/ui/desktop_app_icons.h"

namespace pelko::ui {

std::shared_ptr<const platform::Picture> DesktopFileIcons::icon(const std::filesystem::path& file) {
    const std::string type = types_.typeOf(file);
    const auto key = std::make_pair(theme_.name(), type);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::shared_ptr<const platform::Picture> found;
    for (const auto& name : types_.iconNames(type))
        if (auto path = theme_.lookup(name, picturePixels))
            if (auto bitmap = DesktopAppIcons::read(*path, picturePixels)) {
                found = std::make_shared<platform::Picture>(bitmap->picture());
                break;
            }
    // A null is kept too: a type without an icon isn't searched for again under this theme name.
    cache_[key] = found;
    return found;
}

}  // namespace pelko::ui
