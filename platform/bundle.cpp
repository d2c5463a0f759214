/*
 * Finds the resources folder and reads the information file in it, which supplies the identifier.
 * Nothing is cached: unless a test dictionary is set, the file is searched for and parsed again
 * each time.
 */
#include "platform/bundle.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/paths.h"

#ifndef PELKO_SOURCE_RESOURCES
#define PELKO_SOURCE_RESOURCES "resources"
#endif

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {
std::optional<nlohmann::json>& testInfo() {
    static std::optional<nlohmann::json> info;
    return info;
}
}  // namespace

fs::path Bundle::resourcesDir() {
    if (const char* env = std::getenv("PELKO_RESOURCES"); env && *env) return env;
    auto exe = paths::executableDir();
    // The first candidate holding Info.json wins; for an executable in /usr/bin they are
    // /usr/bin/resources, /usr/resources and /usr/share/pelko.
    for (const auto& candidate : {exe / "resources", exe.parent_path() / "resources", exe.parent_path() / "share/pelko"}) {
        std::error_code ec;
        if (fs::exists(candidate / "Info.json", ec)) return candidate;
    }
    return PELKO_SOURCE_RESOURCES;
}

nlohmann::json Bundle::info() {
    if (testInfo()) return *testInfo();
    auto text = readFile(resource("Info.json"));
    if (!text) return nlohmann::json::object();
    // With exceptions off, a syntax error comes back as a discarded value and ends like a missing
    // file.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return nlohmann::json::object();
    return j;
}

void Bundle::setInfoForTesting(std::optional<nlohmann::json> info) { testInfo() = std::move(info); }

// The standard settings file is named after this, so a changed identifier means a different file.
std::string Bundle::identifier() {
    auto j = info();
    if (auto it = j.find("CFBundleIdentifier"); it != j.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return "local.pelko.app";
}

}  // namespace pelko::platform
