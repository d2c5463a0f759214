// The mounted volumes that a user might eject, their values, their mount notices, and the
// unmount-and-eject itself. On Linux the volumes come from UDisks2 (platform/linux); the
// memory form stands in for tests and where no UDisks2 answers.
// mountedVolumes() and the notices belong to the main thread; unmountAndEject() blocks and is
// called off it, so a form must take it from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"

namespace pelko::platform {

struct Volume {
    std::filesystem::path url;                 // the mount point
    std::optional<std::string> localizedName;  // the label, when it has one
    // Missing answers are none: the drives model decides what they count as.
    std::optional<bool> isInternal, isEjectable, isRemovable, isLocal;
    bool isRootFileSystem = false;
    bool isHidden = false;
    bool isDiskImage = false;
    std::optional<int64_t> availableForImportantUsage, available, total;  // bytes
    bool operator==(const Volume&) const = default;
};

enum class VolumeNotice { mounted, unmounted, renamed };

class Volumes {
public:
    virtual ~Volumes() = default;
    // None when the system gives no answer.
    virtual std::optional<std::vector<Volume>> mountedVolumes() = 0;
    // Unmounts the volume at the mount point and ejects its device (a disk image is detached).
    // Blocks; false when either step failed.
    virtual bool unmountAndEject(const std::filesystem::path& url) = 0;

    // Mount, unmount and rename notices, on the main thread.
    Signal<VolumeNotice> notices;

    // The memory form with no volumes unless installed; the program installs the UDisks2 one.
    static Volumes& shared();
    static void setShared(Volumes* volumes);
};

class MemoryVolumes final : public Volumes {
public:
    std::optional<std::vector<Volume>> mountedVolumes() override { return volumes; }
    bool unmountAndEject(const std::filesystem::path& url) override {
        std::lock_guard guard(lock);
        ejects.push_back(url);
        return ejectSucceeds;
    }

    // Changes the list and sends the notice.
    void mount(Volume volume) {
        volumes.push_back(std::move(volume));
        notices.send(VolumeNotice::mounted);
    }
    void unmount(const std::filesystem::path& url) {
        std::erase_if(volumes, [&](const Volume& v) { return v.url == url; });
        notices.send(VolumeNotice::unmounted);
    }

    std::vector<Volume> volumes;
    std::mutex lock;  // guards the two below, which a worker thread reaches
    bool ejectSucceeds = true;
    std::vector<std::filesystem::path> ejects;
};

}  // namespace pelko::platform
