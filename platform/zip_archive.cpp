/*
 * Loads the zip module on the first call and gives later callers the same pointer, or the same
 * reason for its absence.
 */
#include "platform/zip_archive.h"

#include <mutex>

#include "platform/loaded_module.h"

#ifndef PELKO_ZIP_MODULE
#define PELKO_ZIP_MODULE ""
#endif

namespace pelko::platform {

ZipArchives* zipArchives(std::string* error) {
    static std::once_flag once;
    static ZipArchives* archives = nullptr;
    static std::string why;
    // A failed load counts as the one call too, so it is not tried again.
    std::call_once(once, [] {
        if (void* make = loadedModuleSymbol("libPelkoZip.so", PELKO_ZIP_MODULE, "pelko_zip_archives", why))
            archives = reinterpret_cast<ZipArchives* (*)()>(make)();
    });
    if (!archives && error) *error = "the zip library could not be loaded: " + why;
    return archives;
}

}  // namespace pelko::platform
