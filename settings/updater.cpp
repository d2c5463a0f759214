#include "settings/updater.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/bundle.h"

namespace pelko {

bool Updater::isRehearsal() {
    static const bool rehearsal = std::getenv("PELKO_UPDATE_REHEARSAL") != nullptr;
    return rehearsal;
}

void Updater::start() {
    if (controller_) return;
    auto info = platform::Bundle::info();
    auto present = [&](const char* key) {
        return info.contains(key) && info[key].is_string() && !info[key].get<std::string>().empty();
    };
    // FIXME: with both values present the controller is made here, once the updates issue
    // brings one; until then a build with a feed still has none.
    if (!present("SUFeedURL") || !present("SUPublicEDKey")) return;
}

}  // namespace pelko
