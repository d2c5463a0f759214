/*
 * Lists mounted filesystems from the object tree of UDisks2 and turns changes in that tree into
 * notices. A full read gives a list of Found; the last one is kept in last_, and when the watch
 * fires, compare() reads again and sends the differences. Listing and watching use the loop's
 * connection, while ejecting opens its own and leaves last_ alone. The factories turn a failed
 * first read into a null result.
 */
#include "platform/linux/udisks2_volumes.h"

#include <sdbus-c++/sdbus-c++.h>
#include <sys/statvfs.h>

#include <algorithm>

#include "platform/linux/loop_bus.h"
#include "platform/linux/managed_objects.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace {

constexpr const char* service = "org.freedesktop.UDisks2";
constexpr const char* root = "/org/freedesktop/UDisks2";
constexpr const char* blockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* filesystemInterface = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* driveInterface = "org.freedesktop.UDisks2.Drive";
constexpr const char* loopInterface = "org.freedesktop.UDisks2.Loop";

// A byte string of the bus ("ay"), which UDisks2 ends with a NUL.
std::string bytes(const std::vector<uint8_t>& raw) {
    std::string s(raw.begin(), raw.end());
    // The bytes '/', 'a', NUL become "/a"; without a NUL the whole array is kept. A NUL left in
    // would make the path unequal to the same path elsewhere.
    if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
}

// A volume with the bus paths needed to act on it later: block for unmounting, drive for ejecting.
// An empty drive means the block device names none.
struct Found {
    Volume volume;
    sdbus::ObjectPath block, drive;
    bool ejectable = false;
};

std::vector<Found> mounted(const ManagedObjects& objects) {
    std::vector<Found> out;
    for (auto& [path, object] : objects) {
        if (!object.contains(blockInterface) || !object.contains(filesystemInterface)) continue;
        auto points = property<std::vector<std::vector<uint8_t>>>(object, filesystemInterface, "MountPoints");
        if (!points || points->empty()) continue;
        // Only the first mount point counts, so a filesystem mounted in two places gives one
        // volume.
        std::string point = bytes(points->front());
        if (point.empty()) continue;
        Found f;
        f.block = path;
        Volume& v = f.volume;
        v.url = point;
        // An empty label leaves localizedName unset, so callers can tell an unnamed volume from a
        // named one.
        if (auto label = property<std::string>(object, blockInterface, "IdLabel"); label && !label->empty())
            v.localizedName = *label;
        const bool system = property<bool>(object, blockInterface, "HintSystem").value_or(false);
        v.isHidden = property<bool>(object, blockInterface, "HintIgnore").value_or(false);
        v.isDiskImage = object.contains(loopInterface);
        v.isRootFileSystem = point == "/";
        v.isLocal = true;
        bool removable = false;
        // The path "/" stands for no drive. If the named drive is not among the objects, both
        // hints stay false.
        if (auto drive = property<sdbus::ObjectPath>(object, blockInterface, "Drive"); drive && *drive != "/") {
            f.drive = *drive;
            if (auto d = objects.find(*drive); d != objects.end()) {
                f.ejectable = property<bool>(d->second, driveInterface, "Ejectable").value_or(false);
                removable = property<bool>(d->second, driveInterface, "Removable").value_or(false) ||
                            property<bool>(d->second, driveInterface, "MediaRemovable").value_or(false);
            }
        }
        v.isEjectable = f.ejectable;
        v.isRemovable = removable;
        // The system hint wins over the rest. A stick with removable true and no system hint is
        // not internal; a fixed disk with no hints at all is; a loop device without the system
        // hint is not.
        v.isInternal = system || (!removable && !f.ejectable && !v.isDiskImage);
        struct statvfs fs;
        // When this fails, for instance because the mount point has just gone, the sizes stay
        // unset and the volume is still listed. Both factors are widened before multiplying: 1000
        // blocks of 4096 bytes give 4,096,000.
        if (statvfs(point.c_str(), &fs) == 0) {
            v.available = int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
            v.total = int64_t(fs.f_blocks) * int64_t(fs.f_frsize);
        }
        out.push_back(std::move(f));
    }
    return out;
}

class UDisks2Volumes final : public Volumes {
public:
    UDisks2Volumes(RunLoop& loop, std::unique_ptr<sdbus::IConnection> bus) : bus_(loop, std::move(bus)) {
        // Volumes already mounted become the baseline, so they cause no mounted notice later.
        last_ = read();  // throws when UDisks2 does not answer
        watch_ =
            std::make_unique<ManagedObjectsWatch>(loop, bus_.connection(), service, root, root, [this] { compare(); });
    }

    // No value means UDisks2 could not be asked; an empty list means it answered and nothing is
    // mounted.
    std::optional<std::vector<Volume>> mountedVolumes() override {
        std::vector<Volume> out;
        try {
            for (auto& f : read()) out.push_back(f.volume);
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
        return out;
    }

    bool unmountAndEject(const std::filesystem::path& url) override {
        try {
            // A connection of the worker's own: bus connections are not shared across threads.
            auto bus = sdbus::createSystemBusConnection();
            for (auto& f : mounted(managedObjects(*bus, service, root))) {
                // Matched by mount point, against a fresh list instead of last_, which belongs to
                // the loop's side.
                if (f.volume.url != url) continue;
                auto block = sdbus::createProxy(*bus, service, f.block);
                // Throws when the filesystem is busy, which skips the detach or eject below. A
                // drive that is not ejectable is done after this step.
                block->callMethod("Unmount").onInterface(filesystemInterface).withArguments(DBusProperties{});
                if (f.volume.isDiskImage) {
                    block->callMethod("Delete").onInterface(loopInterface).withArguments(DBusProperties{});
                } else if (f.ejectable && !f.drive.empty()) {
                    auto drive = sdbus::createProxy(*bus, service, f.drive);
                    drive->callMethod("Eject").onInterface(driveInterface).withArguments(DBusProperties{});
                }
                return true;
            }
        } catch (const sdbus::Error& e) {
            platformNotice("drives: eject of " + url.string() + " failed: " + e.getName());
        }
        // Reached when no volume has this mount point and when a call failed, even if the unmount
        // itself had gone through.
        return false;
    }

private:
    // Asks for everything anew and leaves last_ untouched, so a listing between two signals cannot
    // hide a change from compare().
    std::vector<Found> read() {
        auto found = mounted(managedObjects(bus_.connection(), service, root));
        bus_.scheduleProcess();
        return found;
    }

    void compare() {
        std::vector<Found> now;
        try {
            now = read();
        } catch (const sdbus::Error&) {
            return;  // UDisks2 went away; its return sends InterfacesAdded again
        }
        // last_ is replaced before any notice goes out, so a handler that causes another
        // comparison starts from the new state.
        auto before = std::move(last_);
        last_ = now;
        // At most one notice of each kind per comparison: two sticks mounted together give a
        // single mounted.
        bool mountedOne = false, unmountedOne = false, renamedOne = false;
        for (auto& n : now) {
            // The mount point is the identity. A filesystem that moves from /a to /b counts as
            // unmounted and mounted; another label at the same point counts as renamed.
            auto old = std::find_if(before.begin(), before.end(),
                                    [&](const Found& b) { return b.volume.url == n.volume.url; });
            if (old == before.end())
                mountedOne = true;
            else if (old->volume.localizedName != n.volume.localizedName)
                renamedOne = true;
        }
        for (auto& b : before)
            if (std::none_of(now.begin(), now.end(), [&](const Found& n) { return n.volume.url == b.volume.url; }))
                unmountedOne = true;
        if (unmountedOne) notices.send(VolumeNotice::unmounted);
        if (renamedOne) notices.send(VolumeNotice::renamed);
        if (mountedOne) notices.send(VolumeNotice::mounted);
    }

    // Members are destroyed in reverse order, so watch_, which uses this connection and calls back
    // into the object, goes before bus_. Keep it last.
    LoopBus bus_;
    std::vector<Found> last_;
    std::unique_ptr<ManagedObjectsWatch> watch_;
};

}  // namespace

std::unique_ptr<Volumes> makeUDisks2Volumes(RunLoop& loop) {
    auto system = LoopBus::connect(true, "drives");
    if (!system) return nullptr;
    return makeUDisks2Volumes(loop, std::move(system));
}

std::unique_ptr<Volumes> makeUDisks2Volumes(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system) {
    try {
        // The constructor's first read doubles as the test for a working service; its error ends
        // up in the catch below.
        return std::make_unique<UDisks2Volumes>(loop, std::move(system));
    } catch (const sdbus::Error& e) {
        platformNotice("drives: UDisks2 does not answer on the system bus (" + e.getMessage() +
                       "): no drives are listed");
        return nullptr;
    }
}

}  // namespace pelko::platform
