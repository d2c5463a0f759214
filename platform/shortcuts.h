// The user's shortcuts: small programs the launcher lists and runs. Linux has no shortcuts
// tool, so they are the executable files in $XDG_CONFIG_HOME/pelko/shortcuts/: "list" names
// them, "run NAME" runs one by its path (never through a shell), and its exit status says
// whether it finished. Answers come on the run loop; a shortcut that never ends keeps running
// without holding anything else up.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelko::platform {

class Process;
class RunLoop;

class ShortcutsTool {
public:
    using Done = std::function<void(std::optional<std::string> output)>;
    virtual ~ShortcutsTool() = default;
    // `arguments` as the tool takes them: {"list"} or {"run", name}. `done` gets the standard
    // output when the tool exits with 0, none otherwise; always later on the loop, once.
    virtual void run(const std::vector<std::string>& arguments, Done done) = 0;

    // The folder form on the user's folder, made on first use on the main loop.
    static ShortcutsTool& shared();
    static void setShared(ShortcutsTool* tool);
};

class FolderShortcuts final : public ShortcutsTool {
public:
    // What a shortcut writes past this much is read and dropped: a page never holds it.
    static constexpr size_t outputLimit = 1 << 20;

    FolderShortcuts(RunLoop& loop, std::filesystem::path folder);
    ~FolderShortcuts() override;  // shortcuts still running are ended
    void run(const std::vector<std::string>& arguments, Done done) override;

    static std::filesystem::path userFolder();
    // A name is one file of the folder: not empty, no "/" and not starting with ".".
    static bool isValidName(std::string_view name);
    // The names of the executable files, one a line, sorted.
    std::string list() const;
    size_t runningCount() const { return running_.size(); }

private:
    struct Run;
    void finish(Run* run, std::optional<std::string> output);

    RunLoop& loop_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<Run>> running_;
};

}  // namespace pelko::platform
