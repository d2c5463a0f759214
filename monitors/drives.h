// The removable-drives add-on's model: the mounted drives a user would eject (USB sticks, SD
// cards, external disks, mounted disk images), followed through the volumes service's mount
// notices; ejecting off the main thread; and, when an eject fails, the applications that still
// hold files open on the drive, as lsof names them. Held by the add-on registry, which
// switches it with the "drives" add-on; the notch controller sets onArrive.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/volumes.h"

namespace pelko {

class Drives : public ObservableObject {
public:
    struct Drive {
        std::filesystem::path url;  // the mount point; its text is the drive's identity
        std::string name;
        std::optional<int64_t> free;   // bytes
        std::optional<int64_t> total;  // bytes
        bool isDiskImage = false;
        std::string id() const { return url.string(); }
        bool operator==(const Drive&) const = default;
    };
    struct Ejected {
        std::string name;
        bool operator==(const Ejected&) const = default;
    };
    struct Blocked {
        std::string name;
        std::vector<std::string> by;  // applications holding files open; maybe none
        bool operator==(const Blocked&) const = default;
    };
    struct Ejecting {
        bool operator==(const Ejecting&) const = default;
    };
    using State = std::variant<Ejected, Blocked, Ejecting>;

    // Runs a job off the main thread; the default starts a thread for it.
    using Background = std::function<void(std::function<void()>)>;

    explicit Drives(platform::RunLoop& loop = platform::RunLoop::main(), Background background = {});
    ~Drives() override;

    Published<std::vector<Drive>> drives{this};
    Published<std::map<std::string, State>> state{this};  // by the drive's volume path
    std::function<void(const Drive&)> onArrive;
    // Demo content: no notices, no refresh; the picture modes write drives and state.
    bool isDemo = false;

    void setRunning(bool on);
    bool isRunning() const { return observers_.isActive(); }
    void refresh();
    // Starts ejecting unless that drive is being ejected already.
    void eject(const Drive& drive);
    void ejectAll();

    // The commands that never count as holding a drive: indexing and metadata helpers that
    // touch every volume for a moment, lsof itself and this program. Matched on lsof's command
    // field, which is the kernel's name of at most 15 bytes (tracker-miner-fs-3 reads as
    // tracker-miner-f), never on an application's display name.
    static constexpr std::array<std::string_view, 13> leftOutCommands{
        "mds",   "mds_stores",      "mdworker",      "mdworker_shared", "fseventsd",       "lsof",          "Pelko",
        "pelko", "tracker-miner-f", "localsearch-3", "baloo_file",      "baloo_file_extr", "gvfsd-metadata"};
    // lsof's field output ("p" and "c" lines) to the names of the applications it lists (a
    // running application's display name, else the command), each once, in first-seen order,
    // leaving out the commands above.
    static std::vector<std::string> names(std::string_view fromLsof);
    // Runs lsof on the mount point (blocking) and names what holds it.
    static std::vector<std::string> appsUsing(const std::filesystem::path& url);
    // Where lsof is; tests point it at a stand-in.
    static void setLsofForTesting(std::string path);
    // The filter of volumes a user would eject, as refresh() applies it.
    static bool counts(const platform::Volume& volume);
    // How long an "ejected" entry stays.
    static constexpr double ejectedShownFor = 6;

private:
    void notice(platform::VolumeNotice kind);
    static Drive drive(const platform::Volume& volume);

    platform::RunLoop& loop_;
    Background background_;
    Subscription observers_;
    std::vector<std::future<void>> jobs_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
