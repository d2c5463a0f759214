// The program's entry: the first mode variable present in the environment (an empty value
// counts) chooses a non-interactive mode, then the update rehearsal, else the interactive
// application, which first claims the user's one copy. The former settings are copied once,
// before whatever runs (never by a copy that found another running). Modes are callbacks, so
// the order can be tested without running any of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

struct Modes {
    using Render = std::function<void(const std::string& output)>;
    std::function<void()> migrate;  // LegacyMigration::run
    Render renderUIShots;
    std::function<void()> runSelfTest;  // ends the process itself
    Render renderSnapshots;
    Render renderAddOnPictures;
    Render renderGuideShots;
    Render renderLockShots;
    Render recordFilms;
    Render showGlassPreview;  // runs the event loop itself; should it return, the next rows are tested
    Render renderSiteDevices;
    Render renderDesktopShots;
    Render renderProductShots;
    std::function<bool()> isRehearsal;   // PELKO_UPDATE_REHEARSAL is present
    std::function<void()> runRehearsal;  // the update driver alone; may return
    // The one interactive copy a user: false when another copy runs (it has said so).
    std::function<bool()> claimInstance;
    std::function<void()> runApplication;  // the notch application; returns when its loop ends
};

// Looks a variable up afresh on every call; none when the key is absent.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> processEnvironment(std::string_view name);

// Runs what the environment chooses and returns the exit status.
int runEntryPoint(const Environment& environment, const Modes& modes);

// The modes of this build (app/modes.cpp), given the process arguments.
Modes standardModes(std::vector<std::string> arguments);

}  // namespace pelko
