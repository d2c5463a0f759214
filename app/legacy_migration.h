// Copies the user defaults of the product's former name into the current ones, once: the
// first start sets `migratedFromPlix` and copies every former key that is absent here, except
// the welcome guide's flag and the system's and update framework's own keys.
#pragma once

#include <string>

namespace pelko {

struct LegacyMigration {
    // The former product's defaults suite, which is also its bundle identifier.
    static constexpr const char* formerDomain = "local.plix.app";
    // Over the standard defaults and the running bundle's identifier.
    static void run();
};

}  // namespace pelko
