// New screenshots, offered in the notch once they settle, and the tidying of old ones. It
// watches the Pictures folder ($XDG_PICTURES_DIR), where desktops save screenshots, and
// Pictures/Screenshots, where GNOME and recent KDE save them and where tidying puts old ones;
// when a new screenshot has finished being written in either it hands it to onNew. It counts
// the screenshots in Pictures older than a week and, on request, moves them into
// Pictures/Screenshots without overwriting or deleting anything. A file's creation date is its modification time here
// (Linux keeps no settable birth time). Held by the add-on registry for the whole run.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/new_entries.h"
#include "platform/picture.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/ui/view.h"

namespace pelko {

class Screenshots : public ObservableObject {
public:
    static constexpr double oldAge = 604'800;  // a week
    // Marks a picture as a screenshot whatever its name (its value is not looked at).
    static constexpr const char* markAttribute = "user.com.apple.metadata:kMDItemIsScreenCapture";

    explicit Screenshots(platform::RunLoop& loop, std::optional<std::filesystem::path> folder = std::nullopt);

    Published<int> oldCount{this, 0};
    std::function<void(const std::filesystem::path&)> onNew;

    // The folder whose screenshots are counted and tidied (Pictures, unless one was given),
    // resolved on every use. Without a given folder the tidy folder is watched as well, from
    // the moment it exists.
    std::filesystem::path folder() const;
    // Pictures/Screenshots, where tidying moves old ones.
    static std::filesystem::path tidyFolder();

    // A request for the state it is in changes nothing. A folder that cannot be watched
    // leaves it stopped; a later start tries again.
    void setRunning(bool on);
    bool isRunning() const { return entries_.isRunning(); }

    void countOld(Date now);
    // Moves the old screenshots into the folder (never over a file there, never a file that is
    // already in it); the number moved.
    int tidy(const std::filesystem::path& into, Date now);

    static bool isScreenshot(const std::filesystem::path& file);
    // The screenshots in the folder made before the cutoff, in the listing's order.
    static std::vector<std::filesystem::path> old(const std::filesystem::path& folder, Date before);

    // Recognises the picture's text on a worker and puts its lines on the pasteboard; beeps
    // when there are none, the file does not read, or recognition fails.
    static void copyText(const std::filesystem::path& file);
    // The demonstration screenshot of the picture modes: a window with a bar chart, 320 × 220
    // points drawn at the scale.
    static std::shared_ptr<const platform::Picture> demoImage(double scale = 2);

private:
    void announce(const std::filesystem::path& folder, const std::vector<std::string>& names);
    // Watches the tidy folder too, when it is not the folder and it exists now.
    void watchTidyFolder();
    // Whether the name in the folder is a folder: never a screenshot, and never settling.
    bool isFolder(const std::filesystem::path& folder, const std::string& name);

    platform::RunLoop& loop_;
    std::optional<std::filesystem::path> fixedFolder_;
    platform::NewEntries entries_;
    platform::NewEntries tidyEntries_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The screenshots add-on's row in the settings window: the count of old ones and "Tidy Now".
struct ScreenshotsOptions {
    Screenshots& shots;
    // How many the last "Tidy Now" moved: the row's own state, kept by whoever shows it.
    std::shared_ptr<std::optional<int>> moved;

    ui::View body() const;
    // The row as the settings window shows it: it keeps its number moved while on screen and
    // recounts each time it comes on screen.
    static ui::View view(Screenshots& shots);
    static std::string countText(int old);
    static std::string detailText(std::optional<int> moved);
};

}  // namespace pelko
