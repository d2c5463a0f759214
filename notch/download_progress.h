// The overall completion of the downloads that programs publish for the Downloads folder.
// The add-on registry creates one and switches it on while the downloads add-on runs.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "platform/file_progress.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/uuid.h"

namespace pelko {

class DownloadProgress : public ObservableObject {
public:
    DownloadProgress(platform::RunLoop& loop, std::filesystem::path folder,
                     platform::FileProgressService& service = platform::FileProgressService::shared());
    ~DownloadProgress() override;

    // The mean completion of the live downloads (an indeterminate one counts as nothing done); none when none runs.
    Published<std::optional<double>> fraction{this};
    const std::filesystem::path folder;

    void setRunning(bool on);
    bool isRunning() const { return subscriber_.has_value(); }
    size_t activeCount() const { return active_.size(); }

private:
    void refresh();

    platform::RunLoop& loop_;
    platform::FileProgressService& service_;
    std::optional<platform::FileProgressService::Token> subscriber_;
    std::map<Uuid, std::shared_ptr<const platform::FileProgress>> active_;
    platform::Cancellable timer_;
    // Handlers hop to the loop holding this weakly, with the run they belong to:
    // progress that arrives after the monitor was switched off is dropped.
    std::shared_ptr<int> run_ = std::make_shared<int>(0);
};

}  // namespace pelko
