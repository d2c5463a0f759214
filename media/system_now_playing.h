// The application's side of the now-playing helper: starts the Perl host that loads
// libPelkoMedia, turns each report line into an Update for its owner, writes playback commands
// to the helper's input, restarts the helper 2 s after it ends, and gives up (onFailure) after
// five ends in a row without a usable report. Everything happens on the given run loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/run_loop.h"
#include "platform/running_apps.h"

namespace pelko {

class SystemNowPlaying {
public:
    struct Update {
        struct Artwork {
            enum class Kind { none, unchanged, newImage };  // `new` is a keyword
            Kind kind = Kind::none;
            std::string bytes;  // the picture, for newImage
            bool operator==(const Artwork&) const = default;
        };

        int32_t pid = 0;
        bool playing = false;
        std::string title;
        std::string artist;
        std::string album;
        double duration = 0;
        double elapsed = 0;
        std::optional<Date> timestamp;
        Artwork artwork;
        bool canRaise = false;  // "canRaise": the player can bring its window forward itself
        bool operator==(const Update&) const = default;
    };

    // The running helper as the client sees it; tests launch a stand-in instead of a process.
    class Helper {
    public:
        virtual ~Helper() = default;
        virtual bool write(std::string_view bytes) = 0;
    };
    struct HelperEvents {
        std::function<void(std::string_view)> onOutput;
        std::function<void(int status)> onExit;  // after all output
    };
    // None when it could not be launched.
    using Launcher = std::function<std::unique_ptr<Helper>(const std::string& executable,
                                                           const std::vector<std::string>& arguments, HelperEvents)>;
    // Child processes on the loop, started from the argument list; their standard error is dropped.
    static Launcher processLauncher(platform::RunLoop& loop);

    // The library file: beside the executable, else where the build put it. None when missing.
    static std::optional<std::filesystem::path> helperPath();

    // The helper of the program: the Perl host with the library, once the program has said
    // that it may start (runApplication does); until then the client finds no library and
    // gives up at once, so tests and the picture modes never start a process.
    explicit SystemNowPlaying(platform::RunLoop& loop = platform::RunLoop::main());
    static void setStartsHelper(bool starts);
    static bool startsHelper();
    SystemNowPlaying(platform::RunLoop& loop, Launcher launcher, std::optional<std::filesystem::path> library);
    SystemNowPlaying(const SystemNowPlaying&) = delete;
    SystemNowPlaying& operator=(const SystemNowPlaying&) = delete;

    std::function<void(const Update&)> onUpdate;
    // The helper cannot be used: no library, no launch, or the fifth end in a row.
    std::function<void()> onFailure;

    // Launches the helper unless one runs.
    void start();
    // Writes the command word and a line feed; nothing while no helper runs.
    void send(std::string_view command);

    bool isRunning() const { return helper_ != nullptr; }
    int failures() const { return failures_; }

    static Update update(const nlohmann::json& report);
    // A report line decoded; none unless it is a JSON object.
    static std::optional<Update> decode(std::string_view line);
    // "seek " and the seconds with two decimals and a full stop.
    static std::string seekCommand(double seconds);
    // The running application a now-playing process belongs to: the one that answers for it,
    // else the outermost bundle around its own, else its own; none when no application has the id.
    static std::optional<platform::RunningApp> owningApp(int pid,
                                                         platform::RunningApps& apps = platform::RunningApps::shared());

private:
    void ingest(std::string_view chunk);
    void helperExited();

    platform::RunLoop& loop_;
    Launcher launcher_;
    std::optional<std::filesystem::path> library_;
    std::unique_ptr<Helper> helper_;
    std::string buffer_;
    int failures_ = 0;
    platform::Cancellable restart_;
};

}  // namespace pelko
