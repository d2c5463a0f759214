// A decoded picture in memory (premultiplied ARGB32 rows, as Cairo keeps them), and the
// seam through which picture files are decoded: the view kit installs its decoder at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pelko::platform {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // width × height, row after row
    bool operator==(const Picture&) const = default;
};

using PictureLoader = std::function<std::shared_ptr<const Picture>(const std::filesystem::path&)>;

// Nothing when the file cannot be read or decoded (or no decoder is installed).
std::shared_ptr<const Picture> loadPicture(const std::filesystem::path& path);
// Installs the decoder (tests install their own); an empty one removes it.
void setPictureLoader(PictureLoader loader);

}  // namespace pelko::platform
