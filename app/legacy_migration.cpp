#include "app/legacy_migration.h"

#include <string_view>

#include "platform/bundle.h"
#include "platform/defaults.h"

namespace pelko {

namespace {
bool neverCopied(std::string_view key) {
    return key == "hasSeenWelcomeGuide" || key.starts_with("NS") || key.starts_with("Apple") || key.starts_with("SU");
}
}  // namespace

void LegacyMigration::run() {
    if (platform::Bundle::identifier() == formerDomain) return;
    auto& defaults = platform::Defaults::standard();
    if (defaults.boolForKey("migratedFromPlix")) return;
    // Flagged before reading, so the copy is tried at most once even when there is nothing to copy.
    defaults.set("migratedFromPlix", true);
    auto former = defaults.persistentDomain(formerDomain);
    if (!former) return;
    for (const auto& [key, value] : *former) {
        if (defaults.object(key) || neverCopied(key)) continue;
        defaults.set(key, value);
    }
}

}  // namespace pelko
