// The film mode (PELKO_FILM): the eight demonstration films, each a list of scenes, recorded
// one after the other into a folder on a private world (virtual time from a fixed date,
// private defaults), so the films come out the same on every run and touch nothing of the
// user's. PELKO_FILM_ONLY names the one film to record (exactly; present but empty: none).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "render/film_stage.h"

namespace pelko {

struct Film {
    std::string name;
    std::vector<Scene> scenes;
};

// The eight films in their order.
std::vector<Film> films();

// The summary lines, in order (also printed).
std::vector<std::string> recordFilms(const std::string& folder);

}  // namespace pelko
