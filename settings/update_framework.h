// The update framework on Linux: a JSON feed over https (settings/update_feed.h) checked at
// start-up and once a day, the archive downloaded into a private staging folder and its
// Ed25519 signature checked against the information file's key before anything is unpacked;
// installing unpacks it beside the install folder, swaps the two in one step and starts the
// new program in place of this one with the same arguments. It answers to the update driver
// as its delegate; a check the user starts shows its outcome in an alert of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults.h"
#include "platform/http_client.h"
#include "platform/run_loop.h"
#include "settings/update_feed.h"
#include "settings/updater.h"

namespace pelko {

class UpdateFramework final : public Updater::Controller {
public:
    struct Options {
        std::string feedURL;
        std::string publicKey;  // 32 raw bytes
        std::string currentVersion;
        std::filesystem::path installFolder;  // holds the program and its resources
        std::string executableName = "pelko";
        std::filesystem::path staging;  // private: downloaded archives wait here
        std::vector<std::string> arguments;
        double checkAfterStart = 5, checkEvery = 86400;
        bool automaticallyUpdatesByDefault = true;  // the information file's SUAutomaticallyUpdate
    };
    // A question for the user, with the framework's buttons; `answered` hears the index chosen.
    struct Alert {
        std::string message, informative;
        std::vector<std::string> buttons;
        std::function<void(size_t)> answered;
    };
    enum class State { idle, checking, downloading, ready, installing, failed };

    UpdateFramework(Updater& delegate, platform::RunLoop& loop, platform::HttpClient& http,
                    platform::Defaults& defaults, Options options);
    ~UpdateFramework() override;

    // The program's: the running executable's folder and arguments, the cache folder, the
    // standard suite and the shared HTTP client. None for a key that is not 32 bytes of base64.
    static std::unique_ptr<Updater::Controller> make(Updater& delegate, const std::string& feed,
                                                     const std::string& publicKey);

    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;

    // The immediate install of the downloaded update. A call while one runs, or after one
    // failed for this version, does nothing.
    void install();

    State state() const { return state_; }
    const std::optional<UpdateFeedItem>& offered() const { return offered_; }

    // Replaces this process with the new program; tests record instead.
    std::function<void(const std::filesystem::path& executable, const std::vector<std::string>& arguments)> relaunch;
    // The framework's window for a check the user started; the program shows it.
    std::function<void(Alert)> showAlert;
    // Runs just before the relaunch (the program finishes what it keeps).
    std::function<void()> willRelaunch;

    static constexpr const char* automaticChecksKey = "SUEnableAutomaticChecks";
    static constexpr const char* automaticUpdatesKey = "SUAutomaticallyUpdate";

private:
    void check(bool userStarted);
    void found(const UpdateFeedItem& item, bool userStarted);
    void download(const UpdateFeedItem& item, bool thenInstall);
    void fail(const std::string& why, bool userStarted);
    std::filesystem::path stagedArchive() const;
    std::optional<std::string> installNow();

    Updater& delegate_;
    platform::RunLoop& loop_;
    platform::HttpClient& http_;
    platform::Defaults& defaults_;
    Options options_;
    State state_ = State::idle;
    std::optional<UpdateFeedItem> offered_;
    std::optional<std::string> failedVersion_;
    platform::Cancellable first_, daily_;
    std::shared_ptr<UpdateFramework*> self_;
};

// Swaps two folders in one step (renameat2 with RENAME_EXCHANGE); false with errno set.
bool exchangeFolders(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pelko
