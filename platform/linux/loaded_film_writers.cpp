/*
 * Starts films through a module that is loaded on the first start() and kept for later ones, with
 * a single attempt shared by all threads.
 */
#include "platform/linux/loaded_film_writers.h"

#include "platform/loaded_module.h"
#include "platform/service_slot.h"

#ifndef PELKO_FILM_MODULE
#define PELKO_FILM_MODULE ""
#endif

namespace pelko::platform {

std::unique_ptr<FilmWriter> LoadedFilmWriters::start(const std::filesystem::path& file, const FilmFormat& format,
                                                     std::string& error) {
    std::call_once(loaded_, [this] {
        if (void* make = loadedModuleSymbol("libPelkoFilm.so", PELKO_FILM_MODULE, "pelko_film_writers", error_))
            writers_ = reinterpret_cast<FilmWriters* (*)()>(make)();
    });
    // A failed load is final for this object: each later start() returns null with the same stored
    // reason. Once loaded, errors come from the module's own writer.
    if (!writers_) {
        error = "the film writer could not be loaded: " + error_;
        return nullptr;
    }
    return writers_->start(file, format, error);
}

FilmWriters& FilmWriters::shared() {
    static LoadedFilmWriters loaded;
    return ServiceSlot<FilmWriters>::get(loaded);
}

void FilmWriters::setShared(FilmWriters* writers) {
    ServiceSlot<FilmWriters>::set(writers);
}

}  // namespace pelko::platform
