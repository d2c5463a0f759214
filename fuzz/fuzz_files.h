// Files for the fuzz targets that read a folder tree: a scratch folder of the process's own,
// and a file written with its folders.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace pelko::fuzz {

// "/tmp/pelko-fuzz-<name>-XXXXXX", made at the first call; the same folder after it.
inline const std::filesystem::path& scratchFolder(const std::string& name) {
    static const std::filesystem::path dir = [&] {
        std::string pattern = "/tmp/pelko-fuzz-" + name + "-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern.data()) ? pattern : "/tmp/pelko-fuzz-" + name);
    }();
    return dir;
}

inline void writeFile(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace pelko::fuzz
