/*
 * Picks what a start runs by asking the environment for one row's variable after another, then
 * going on to the rehearsal, the claim and the application. A row either ends the run or lets the
 * next one be tried. An empty callback is skipped, but its row still counts. The copy of the
 * former settings sits behind a local guard that all paths share.
 */
#include "app/entry_point.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace pelko {

// The view need not end in a null byte, which getenv requires, so the name is copied first; the
// value is copied too, as a later change of the environment may overwrite it.
std::optional<std::string> processEnvironment(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
    return std::nullopt;
}

int runEntryPoint(const Environment& environment, const Modes& modes) {
    bool migrated = false;
    auto migrate = [&] {
        if (migrated) return;
        migrated = true;
        if (modes.migrate) modes.migrate();
    };

    enum class After { exit, selfTest, continues };
    struct Row {
        const char* variable;
        const Modes::Render* render;
        After after;
    };
    const std::vector<Row> table{
        {"PELKO_UI_SHOTS", &modes.renderUIShots, After::exit},
        {"PELKO_SELFTEST", nullptr, After::selfTest},
        {"PELKO_SNAPSHOT", &modes.renderSnapshots, After::exit},
        {"PELKO_ADDON_PICTURES", &modes.renderAddOnPictures, After::exit},
        {"PELKO_GUIDE_SHOTS", &modes.renderGuideShots, After::exit},
        {"PELKO_LOCK_SHOTS", &modes.renderLockShots, After::exit},
        {"PELKO_FILM", &modes.recordFilms, After::exit},
        {"PELKO_GLASS_PREVIEW", &modes.showGlassPreview, After::continues},
        {"PELKO_SITE_DEVICES", &modes.renderSiteDevices, After::exit},
        {"PELKO_DESKTOP_SHOTS", &modes.renderDesktopShots, After::exit},
        {"PELKO_PRODUCT_SHOTS", &modes.renderProductShots, After::exit},
    };
    for (const Row& row : table) {
        auto value = environment(row.variable);
        if (!value) continue;
        migrate();
        // Tested before the row's callback is followed, because this row's pointer is null.
        if (row.after == After::selfTest) {
            if (modes.runSelfTest) modes.runSelfTest();
            return 0;  // only reached when the self-test is replaced (tests)
        }
        if (*row.render) (*row.render)(*value);
        if (row.after == After::exit) return 0;
    }

    if (modes.isRehearsal && modes.isRehearsal()) {
        migrate();
        if (modes.runRehearsal) modes.runRehearsal();
    }
    // A second copy ends here, before it has touched anything of the running one's.
    if (modes.claimInstance && !modes.claimInstance()) return 0;
    // Does nothing after a preview or rehearsal that returned, since the copy was made before it.
    migrate();
    if (modes.runApplication) modes.runApplication();
    return 0;
}

}  // namespace pelko
