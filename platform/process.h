// Child processes started from an argument list (never a shell string), with pipes and an
// exit that the run loop watches. Output and exit arrive on the loop's thread; the exit comes
// after all output that the child wrote. A child ends with its parent: it is sent SIGTERM
// when the thread that started it ends (a crash or a kill included), so none outlives us.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_loop.h"

namespace pelko::platform {

// Spawn attributes that give a child the signal state of a fresh program: nothing blocked (the
// program blocks SIGINT and SIGTERM to take them through a signalfd) and SIGPIPE, which it
// ignores, back to its default. The caller destroys them after the spawn.
void initChildSignals(posix_spawnattr_t& attributes);
// The program's file in $PATH (an absolute path), or empty when it is not there.
std::string findProgram(const std::string& name);

// How a child is set up between its start and its program.
struct ChildSetup {
    struct Descriptor {
        int ours;    // -1: the null device
        int theirs;  // the number the child sees it under
    };
    std::vector<Descriptor> descriptors;  // set up in order
    std::optional<std::filesystem::path> workingDirectory;
    // A process group of its own, led by the child, so that what it starts can be ended with it.
    bool ownProcessGroup = false;
};
// Starts `path` with `argv` (argv[0] first, null-terminated) and `envp`, with the signal state
// of a fresh program (initChildSignals) and the parent-death signal set. The child's pid, or
// -1 with errno's value in `error` when the program could not be started.
pid_t spawnChild(const std::string& path, char* const argv[], char* const envp[], const ChildSetup& setup,
                 int* error = nullptr);
// Ends a child of ours: SIGTERM, then SIGKILL when it has not ended within `seconds`; it is
// reaped. With `group`, what is left of its process group is killed after it.
void endChild(pid_t pid, bool group, double seconds = 10);

class Process {
public:
    struct Options {
        bool pipeInput = true;
        bool pipeOutput = true;
        bool pipeError = false;  // otherwise the child shares our standard error
        // Replaces the whole environment when set; otherwise the child inherits ours.
        std::optional<std::map<std::string, std::string>> environment;
        // Added to (or replacing entries of) the inherited environment.
        std::map<std::string, std::string> extraEnvironment;
        std::optional<std::filesystem::path> workingDirectory;
        // A process group of its own (tests: the program with its helpers); whatever is left
        // of the group when the child ends, or when this object goes, is killed.
        bool ownProcessGroup = false;
    };

    // Starts `path` with `arguments` (argv[1...]). None when it could not be started; `error` says why.
    static std::unique_ptr<Process> start(RunLoop& loop, const std::string& path,
                                          const std::vector<std::string>& arguments, Options options,
                                          std::string* error = nullptr);
    static std::unique_ptr<Process> start(RunLoop& loop, const std::string& path,
                                          const std::vector<std::string>& arguments) {
        return start(loop, path, arguments, Options{});
    }
    ~Process();  // stops watching; a running child is ended (endChild)

    // Runs `path` to its end, off any run loop (a worker thread's way): its standard output is
    // read to the end, standard input and error are the null device. None when it could not
    // be started; the exit status is not looked at.
    static std::optional<std::string> runToEnd(const std::string& path, const std::vector<std::string>& arguments);

    std::function<void(std::string_view)> onOutput;
    std::function<void(std::string_view)> onError;
    // The exit code, or 128 + the signal number for a child ended by a signal.
    std::function<void(int status)> onExit;

    bool write(std::string_view bytes);
    void closeInput();
    void terminate();  // SIGTERM
    pid_t pid() const { return pid_; }
    bool isRunning() const { return running_; }
    std::optional<int> exitStatus() const { return status_; }

private:
    Process() = default;
    // Reads what is there, at most `chunkLimit` reads of 64 KiB (a watch's turn takes 16).
    void drain(int& fd, Cancellable& watch, const std::function<void(std::string_view)>& sink, int chunkLimit = 16);
    void reap();

    RunLoop* loop_ = nullptr;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    bool running_ = false;
    bool group_ = false;
    std::optional<int> status_;
    Cancellable outWatch_, errWatch_, exitWatch_;
};

}  // namespace pelko::platform
