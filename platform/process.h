// Child processes started from an argument list (never a shell string), with pipes and an
// exit that the run loop watches. Output and exit arrive on the loop's thread; the exit comes
// after all output that the child wrote.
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
    };

    // Starts `path` with `arguments` (argv[1...]). None when it could not be started; `error` says why.
    static std::unique_ptr<Process> start(RunLoop& loop, const std::string& path,
                                          const std::vector<std::string>& arguments, Options options,
                                          std::string* error = nullptr);
    static std::unique_ptr<Process> start(RunLoop& loop, const std::string& path,
                                          const std::vector<std::string>& arguments) {
        return start(loop, path, arguments, Options{});
    }
    ~Process();  // stops watching; a running child is terminated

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
    std::optional<int> status_;
    Cancellable outWatch_, errWatch_, exitWatch_;
};

}  // namespace pelko::platform
