// The application's resources folder and its information file (resources/Info.json).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pelko::platform {

class Bundle {
public:
    // The resources folder: $PELKO_RESOURCES, else beside the executable, else the source tree.
    static std::filesystem::path resourcesDir();
    static std::filesystem::path resource(const std::string& name) { return resourcesDir() / name; }

    // The information dictionary, read afresh on every call; an empty object when unreadable.
    static nlohmann::json info();
    // Tests put their own dictionary in place; nullopt restores the file.
    static void setInfoForTesting(std::optional<nlohmann::json> info);

    // "CFBundleIdentifier", falling back to the built-in identifier.
    static std::string identifier();
};

}  // namespace pelko::platform
