/*
 * Finds files that belong to the program and takes symbols from its libraries at run time.
 * loadedModuleSymbol gets the path from besideProgram, loads the library and looks the symbol up;
 * a failure at any of these steps returns null with its own message.
 */
#include "platform/loaded_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace pelko::platform {

namespace fs = std::filesystem;

std::optional<fs::path> besideProgram(const std::string& fileName, const char* builtPath) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    // The link names the running executable whatever the working directory is. If it cannot be
    // read, the built path alone is tried.
    if (auto exe = fs::read_symlink("/proc/self/exe", ec); !ec) candidates.push_back(exe.parent_path() / fileName);
    if (builtPath && *builtPath) candidates.emplace_back(builtPath);
    for (auto& candidate : candidates) {
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

void* loadedModuleSymbol(const std::string& fileName, const char* builtPath, const char* symbol, std::string& error) {
    auto candidate = besideProgram(fileName, builtPath);
    if (!candidate) {
        error = fileName + " is not installed beside the program";
        return nullptr;
    }
    // Its own symbols stay its own: it carries what it needs of the platform layer.
    void* handle = dlopen(candidate->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : "cannot load " + candidate->string();
        return nullptr;
    }
    // The handle is not closed, so the address stays valid while the process runs.
    if (void* found = dlsym(handle, symbol)) return found;
    error = candidate->string() + " lacks " + symbol;
    return nullptr;
}

}  // namespace pelko::platform
