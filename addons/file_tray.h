// The file tray: files the user dropped onto the notch, held by their paths (never moved,
// copied or deleted), remembered under "trayFiles", and packed into one zip archive on request.
// The only files it deletes are archives it made in its own folder ($XDG_DATA_HOME/pelko/Tray).
// The registry holds one for the whole run; the notch's drop adds to it, the tray page shows it:
//
//   tray.add({"/home/u/report.pdf"});
//   tray.zip(std::nullopt, [](std::optional<std::filesystem::path> archive) { ... });
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko::platform {
class Defaults;
class SerialQueue;
}  // namespace pelko::platform

namespace pelko {

class FileTray : public ObservableObject {
public:
    static constexpr const char* key = "trayFiles";
    static constexpr const char* airDropFailure = "AirDrop isn't available right now.";
    static constexpr const char* zipFailure = "Couldn't zip those files.";

    // Without a defaults store nothing is stored or restored.
    FileTray(platform::RunLoop& loop, platform::Defaults* defaults);
    ~FileTray() override;

    Published<std::vector<std::filesystem::path>> files{this};
    Published<bool> isZipping{this, false};
    Published<std::optional<std::string>> failure{this};

    // Holds each absolute path once (dot components resolved); others are skipped.
    void add(const std::vector<std::filesystem::path>& urls);
    // Lets go of the file; deletes it only when it is an archive in the tray's own folder.
    void remove(const std::filesystem::path& url);
    void prune();
    void clear();
    // Linux has no AirDrop: always the failure, after pruning.
    void airDrop();
    // Packs the held files into one archive in the folder (the tray's own by default) on a
    // worker; the archive joins the tray and `then` gets it (or nothing) on the main loop.
    // An empty tray, or one already zipping, does nothing and never calls back.
    void zip(std::optional<std::filesystem::path> into = std::nullopt,
             std::function<void(std::optional<std::filesystem::path>)> then = {});

    static std::filesystem::path archiveFolder();
    // The archive of the files in the folder, written under a temporary name beside it and
    // renamed into place, never over anything; none on any failure. Runs off the main thread.
    // One file or folder sits at the archive's top level and names it; several go inside a
    // folder "Files", names that repeat getting " 2", " 3"…
    static std::optional<std::filesystem::path> makeArchive(const std::vector<std::filesystem::path>& files,
                                                            const std::filesystem::path& folder);
    // The first of folder/name, folder/"stem 2.ext", folder/"stem 3.ext"… where nothing exists.
    static std::filesystem::path free(const std::string& name, const std::filesystem::path& folder);

private:
    void save();
    void discardArchive(const std::filesystem::path& url);

    platform::RunLoop& loop_;
    platform::Defaults* defaults_;
    std::unique_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
