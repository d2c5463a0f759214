// What each mode runs in this build.
#include <cstdlib>
#include <memory>

#include "app/desktop.h"
#include "app/entry_point.h"
#include "app/glass_preview.h"
#include "app/legacy_migration.h"
#include "app/notch_hosting_view.h"
#include "app/notch_root_view.h"
#include "platform/run_loop.h"
#include "render/device_pictures.h"
#include "render/films.h"
#include "render/guide_pictures.h"
#include "render/picture_modes.h"
#include "render/product_pictures.h"
#include "render/snapshots.h"
#include "selftest/self_test.h"

namespace pelko {

// Only fills in the table; nothing runs until the entry point calls one of the entries.
Modes standardModes(std::vector<std::string> arguments) {
    Modes modes;
    modes.migrate = LegacyMigration::run;
    modes.renderUIShots = [](const std::string& folder) { renderUIShots(folder); };
    modes.runSelfTest = [] { runSelfTest(); };
    modes.renderSnapshots = [](const std::string& folder) { renderSnapshots(folder); };
    modes.renderAddOnPictures = [](const std::string& folder) { renderAddOnPictures(folder); };
    modes.renderGuideShots = [](const std::string& folder) { renderGuideShots(folder); };
    modes.renderLockShots = [](const std::string& folder) { renderLockShots(folder); };
    modes.recordFilms = [](const std::string& folder) { recordFilms(folder); };
    modes.showGlassPreview = [](const std::string& list) { showGlassPreview(list); };
    modes.renderSiteDevices = [](const std::string& folder) { renderSiteDevices(folder); };
    modes.renderDesktopShots = [](const std::string& folder) { renderDesktopShots(folder); };
    modes.renderProductShots = [](const std::string& folder) { renderProductShots(folder); };
    modes.isRehearsal = [] {
        // Only the variable's presence counts, so an empty value also means a rehearsal. A change
        // to the environment after the first call goes unnoticed.
        static const bool rehearsal = std::getenv("PELKO_UPDATE_REHEARSAL") != nullptr;  // read once
        return rehearsal;
    };
    // This mode does not return to its caller: the rehearsal's result becomes the exit status of
    // the process.
    modes.runRehearsal = [] { std::exit(runUpdateRehearsal()); };
    modes.claimInstance = claimInstance;
    // The arguments are captured by copy, because the function that received them has returned by
    // the time this runs.
    modes.runApplication = [arguments] {
        // The root view is set before the application starts, so it is in place when the notch is
        // first shown.
        NotchHostingView::setRootView(
            [](NotchViewModel& vm) { return NotchRootView::body(vm, platform::RunLoop::main().now()); });
        // A failing status ends the process here, while 0 returns normally to the caller.
        if (int status = runApplication(arguments)) std::exit(status);
    };
    return modes;
}

}  // namespace pelko
