/*
 * Holds the one decoder that setPictureLoader replaces and loadPicture calls.
 */
#include "platform/picture.h"

namespace pelko::platform {

namespace {
PictureLoader& installed() {
    // Built on first use, so even a static initializer can install a loader.
    static PictureLoader loader;
    return loader;
}
}  // namespace

std::shared_ptr<const Picture> loadPicture(const std::filesystem::path& path) {
    auto& loader = installed();
    return loader ? loader(path) : nullptr;
}

void setPictureLoader(PictureLoader loader) { installed() = std::move(loader); }

}  // namespace pelko::platform
