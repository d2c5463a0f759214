// The running applications, and which application a process belongs to.
// Linux has no bundles: a process's identifier is its desktop id (from the app scope that the
// desktop starts it in) or else its executable's name, and its "bundle" is its executable.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko::platform {

struct RunningApp {
    int pid = 0;
    std::string bundleID;
    std::filesystem::path bundlePath;
    bool operator==(const RunningApp&) const = default;
};

class RunningApps {
public:
    virtual ~RunningApps() = default;
    virtual std::vector<RunningApp> list() = 0;
    virtual std::optional<RunningApp> app(int pid);
    // The process that answers for `pid` (the application that started a helper), when known.
    virtual std::optional<int> responsiblePid(int pid) = 0;
    // The identifier of the bundle at a path; none when the path is no bundle.
    virtual std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle) = 0;
    // The name its desktop entry gives the process's application (Name=); none when no desktop
    // entry names it.
    virtual std::optional<std::string> localizedName(int pid);
    // Calls `ended` once on the loop when the process ends (at once, on the next turn, when it
    // has already gone); never after the subscription ends.
    [[nodiscard]] virtual Subscription watchExit(RunLoop& loop, int pid, std::function<void()> ended) = 0;
    // An application with that identifier runs.
    bool isRunning(const std::string& bundleID);

    static RunningApps& shared();
    static void setShared(RunningApps* service);
};

class MemoryRunningApps final : public RunningApps {
public:
    std::vector<RunningApp> list() override { return apps; }
    std::optional<int> responsiblePid(int pid) override;
    std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle) override;
    std::optional<std::string> localizedName(int pid) override;
    Subscription watchExit(RunLoop& loop, int pid, std::function<void()> ended) override;
    // The process ends: it leaves the list and its watchers hear of it.
    void terminate(int pid);

    std::vector<RunningApp> apps;
    std::vector<std::pair<int, std::string>> names;                      // pid → localized name
    std::vector<std::pair<int, int>> responsible;                        // pid → responsible pid
    std::vector<std::pair<std::filesystem::path, std::string>> bundles;  // bundle path → identifier

private:
    std::map<int, Signal<>> exits_;
};

// Reads /proc.
class ProcRunningApps final : public RunningApps {
public:
    std::vector<RunningApp> list() override;
    std::optional<RunningApp> app(int pid) override;
    std::optional<int> responsiblePid(int pid) override;
    std::optional<std::string> bundleIdentifier(const std::filesystem::path&) override { return std::nullopt; }
    // Through a process file descriptor, which becomes readable when the process ends.
    Subscription watchExit(RunLoop& loop, int pid, std::function<void()> ended) override;
};

// The desktop id in a cgroup line such as "0::/user.slice/…/app-gnome-org.gnome.Lollypop-4211.scope"
// or ".../app-flatpak-org.mozilla.firefox-123.scope" or ".../app-firefox@ab12.service"; none otherwise.
std::optional<std::string> desktopIdFromCgroup(const std::string& cgroup);
// The name of the application with this desktop id, from its desktop entry in the XDG data
// folders; none when no entry names it.
std::optional<std::string> applicationName(const std::string& desktopId);
// The Name= of a desktop entry's main group; none when it has none.
std::optional<std::string> desktopEntryName(const std::string& entry);

}  // namespace pelko::platform
