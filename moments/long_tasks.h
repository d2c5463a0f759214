// Long file operations that other programs publish through the file-progress service (copies,
// AirDrop receptions, uploads, downloads, unzips) under the home folder and the mounted volumes,
// reported once each when they finished after running for at least 20 s. Downloads and unzips
// inside the Downloads folder are left to the downloads add-on. Held by the add-on registry,
// switched by the live extra "done"; the notch controller sets onFinished.
// Linux desktops publish no such progress: the live program has no source for it (README).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_progress.h"
#include "platform/run_loop.h"
#include "platform/uuid.h"

namespace pelko {

class LongTasks {
public:
    enum class Kind { copy, airDrop, upload, download, unzip, other };
    struct Finished {
        Kind kind = Kind::other;
        std::optional<std::filesystem::path> url;
        double seconds = 0;
        bool operator==(const Finished&) const = default;
    };

    // Watches `folders` (the home folder, then the mount roots, when none are given).
    explicit LongTasks(platform::RunLoop& loop = platform::RunLoop::main(),
                       std::optional<std::vector<std::filesystem::path>> folders = std::nullopt,
                       platform::FileProgressService& service = platform::FileProgressService::shared());
    ~LongTasks();

    std::function<void(const Finished&)> onFinished;
    const std::vector<std::filesystem::path> folders;
    static constexpr double minimum = 20;

    // A request for the state it is in changes nothing. Stopping forgets what is under way.
    void setRunning(bool on);
    bool isRunning() const { return !subscribers_.empty(); }
    size_t goingCount() const { return going_.size(); }

    // A progress's file-operation kind as a Kind.
    static Kind kind(const std::optional<std::string>& fileOperationKind);
    // The completion rule: ran at least 20 s, completed (finished, or at least 0.999 done), not
    // cancelled, and not a download or unzip into the Downloads folder.
    static bool isReported(Kind kind, const std::optional<std::filesystem::path>& file, double seconds, bool finished,
                           double fraction, bool cancelled, const std::filesystem::path& downloads);
    // The file lies in the folder or below it, compared by whole path components (so that
    // "Downloads-old" is not inside "Downloads").
    static bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder);

private:
    void ended(const Uuid& id);

    platform::RunLoop& loop_;
    platform::FileProgressService& service_;
    std::vector<platform::FileProgressService::Token> subscribers_;
    struct Going {
        std::shared_ptr<const platform::FileProgress> progress;
        Date seen = 0;
    };
    std::map<Uuid, Going> going_;
    std::shared_ptr<int> run_;  // one per running spell: handlers of an earlier spell find it gone
};

}  // namespace pelko
