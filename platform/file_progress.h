// Progresses that other programs publish for files and folders (browsers for downloads,
// the file manager for copies), and subscriptions to them by folder.
// Linux desktops have no such publisher; the memory form is what runs, and tests drive it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pelko::platform {

// The file-operation kinds a progress may name.
namespace fileOperation {
inline constexpr const char* copying = "copying";
inline constexpr const char* duplicating = "duplicating";
inline constexpr const char* receiving = "receiving";
inline constexpr const char* uploading = "uploading";
inline constexpr const char* downloading = "downloading";
inline constexpr const char* decompressingAfterDownloading = "decompressingAfterDownloading";
}  // namespace fileOperation

// One published progress; its publisher keeps changing it while it runs.
struct FileProgress {
    double fractionCompleted = 0;
    bool isIndeterminate = false;
    bool isFinished = false;
    bool isCancelled = false;
    std::optional<std::filesystem::path> fileURL;
    std::optional<std::string> fileOperationKind;
};

class FileProgressService {
public:
    using Unpublish = std::function<void()>;
    // Called for each progress published under the folder, on a thread of the service's own;
    // the returned handler is called when the progress is withdrawn.
    using Publish = std::function<Unpublish(std::shared_ptr<const FileProgress>)>;
    using Token = int;

    virtual ~FileProgressService() = default;
    virtual Token addSubscriber(const std::filesystem::path& folder, Publish handler) = 0;
    virtual void removeSubscriber(Token token) = 0;

    static FileProgressService& shared();
    static void setShared(FileProgressService* service);
};

class MemoryFileProgress final : public FileProgressService {
public:
    Token addSubscriber(const std::filesystem::path& folder, Publish handler) override;
    void removeSubscriber(Token token) override;

    // Publishes a progress for a file; every subscriber whose folder holds it is told.
    int publish(std::shared_ptr<FileProgress> progress, const std::filesystem::path& file);
    void withdraw(int published);
    size_t subscriberCount() const { return subscribers_.size(); }

private:
    struct Entry {
        std::filesystem::path folder;
        Publish handler;
    };
    std::map<Token, Entry> subscribers_;
    std::map<int, std::vector<Unpublish>> published_;
    Token next_ = 0;
};

}  // namespace pelko::platform
