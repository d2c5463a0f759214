/*
 * Lists and starts the executables of one folder as the user's shortcuts. run() either answers at
 * once through a posted call or starts a process whose state lives in a Run held by running_.
 * Output gathers there until the exit handler calls finish(), which removes the Run and hands over
 * the result.
 */
#include "platform/shortcuts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/service_slot.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace fs = std::filesystem;

struct FolderShortcuts::Run {
    std::unique_ptr<Process> process;
    std::string output;
    Done done;
};

FolderShortcuts::FolderShortcuts(RunLoop& loop, fs::path folder) : loop_(loop), folder_(std::move(folder)) {}

FolderShortcuts::~FolderShortcuts() = default;

fs::path FolderShortcuts::userFolder() {
    return paths::preferences() / "shortcuts";
}

bool FolderShortcuts::isValidName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string FolderShortcuts::list() const {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or unreadable ends the loop at once and gives an empty text, which
    // callers receive as a successful answer, not as none.
    for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isValidName(name) || !it->is_regular_file(ec)) continue;
        if (::access(it->path().c_str(), X_OK) != 0) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
}

void FolderShortcuts::run(const std::vector<std::string>& arguments, Done done) {
    // Even immediate answers are posted, so done is not called from inside run(). Capturing done
    // by reference works because later() itself is called before run() returns.
    auto later = [this, &done](std::optional<std::string> output) {
        loop_.post([done = std::move(done), output = std::move(output)] { done(output); });
    };
    if (arguments.size() == 1 && arguments[0] == "list") return later(list());
    if (arguments.size() != 2 || arguments[0] != "run") return later(std::nullopt);
    const std::string& name = arguments[1];
    if (!isValidName(name)) {
        systemLog("shortcuts", "refused to run a shortcut named \"" + name + "\": not a file of " + folder_.string());
        return later(std::nullopt);
    }
    Process::Options options;
    options.pipeInput = false;
    options.pipeError = true;  // read and dropped, as the null device would take it
    options.workingDirectory = folder_;
    std::string error;
    auto process = Process::start(loop_, (folder_ / name).string(), {}, options, &error);
    if (!process) {
        systemLog("shortcuts", "could not start the shortcut \"" + name + "\": " + error);
        return later(std::nullopt);
    }
    auto run = std::make_unique<Run>();
    // The handlers keep this raw pointer. It stays valid when running_ grows, since only the
    // unique_ptr moves and not the Run it owns.
    Run* r = run.get();
    r->process = std::move(process);
    r->done = std::move(done);
    r->process->onOutput = [r](std::string_view bytes) {
        // The last chunk is cut to fit: with 1,048,570 bytes held, a chunk of 100 adds 6. Later
        // chunks are still taken from the pipe but add nothing.
        if (r->output.size() < outputLimit) r->output.append(bytes.substr(0, outputLimit - r->output.size()));
    };
    r->process->onError = [](std::string_view) {};
    r->process->onExit = [this, r](int status) {
        // A status other than 0 discards whatever was printed.
        finish(r, status == 0 ? std::optional<std::string>(std::move(r->output)) : std::nullopt);
    };
    running_.push_back(std::move(run));
}

void FolderShortcuts::finish(Run* run, std::optional<std::string> output) {
    // Taken out first, and called only after the Run has left running_, so a callback that starts
    // another shortcut or asks runningCount() no longer meets this one.
    Done done = std::move(run->done);
    // The process is let go on a later turn: this runs inside its own exit handler.
    auto it = std::find_if(running_.begin(), running_.end(), [run](const auto& r) { return r.get() == run; });
    if (it != running_.end()) {
        // After this block the posted closure holds the last reference, so the Run and its Process
        // are destroyed when the loop lets go of that closure.
        std::shared_ptr<Run> gone(std::move(*it));
        running_.erase(it);
        loop_.post([gone] {});
    }
    if (done) done(std::move(output));
}

ShortcutsTool& ShortcutsTool::shared() {
    // Never deleted, so its destructor does not run at program exit.
    static FolderShortcuts* folder = new FolderShortcuts(RunLoop::main(), FolderShortcuts::userFolder());
    return ServiceSlot<ShortcutsTool>::get(*folder);
}

void ShortcutsTool::setShared(ShortcutsTool* tool) {
    ServiceSlot<ShortcutsTool>::set(tool);
}

}  // namespace pelko::platform
