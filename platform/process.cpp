#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace pelko::platform {

std::string findProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    std::string_view dirs(path ? path : "/usr/bin:/bin");
    while (true) {
        size_t end = dirs.find(':');
        auto candidate = std::filesystem::path(dirs.substr(0, end)) / name;
        if (candidate.is_absolute() && access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string_view::npos) return {};
        dirs.remove_prefix(end + 1);
    }
}

namespace {
bool makePipe(int fds[2]) {
    return pipe2(fds, O_CLOEXEC) == 0;
}
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}
}  // namespace

void initChildSignals(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::unique_ptr<Process> Process::start(RunLoop& loop, const std::string& path,
                                        const std::vector<std::string>& arguments, Options options,
                                        std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<Process>();
    };
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* p : {in, out, err}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    if ((options.pipeInput && !makePipe(in)) || (options.pipeOutput && !makePipe(out)) ||
        (options.pipeError && !makePipe(err))) {
        closeAll();
        return fail(std::string("pipe: ") + std::strerror(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.pipeOutput) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.pipeError) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (options.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::map<std::string, std::string> envMap;
    if (options.environment) {
        envMap = *options.environment;
    } else {
        for (char** e = environ; e && *e; ++e) {
            std::string kv(*e);
            auto eq = kv.find('=');
            if (eq != std::string::npos) envMap[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    }
    for (auto& [k, v] : options.extraEnvironment) envMap[k] = v;
    std::vector<std::string> envStrings;
    for (auto& [k, v] : envMap) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    posix_spawnattr_t attributes;
    initChildSignals(attributes);
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (rc != 0) {
        closeAll();
        return fail(path + ": " + std::strerror(rc));
    }

    std::unique_ptr<Process> p(new Process());
    p->loop_ = &loop;
    p->pid_ = pid;
    p->running_ = true;
    p->in_ = in[1];
    p->out_ = out[0];
    p->err_ = err[0];
    for (int fd : {p->out_, p->err_}) {
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (p->in_ >= 0) signal(SIGPIPE, SIG_IGN);  // a closed child input is a write error, not our death

    Process* self = p.get();
    if (p->out_ >= 0)
        p->outWatch_ =
            loop.watchReadable(p->out_, [self] { self->drain(self->out_, self->outWatch_, self->onOutput); });
    if (p->err_ >= 0)
        p->errWatch_ = loop.watchReadable(p->err_, [self] { self->drain(self->err_, self->errWatch_, self->onError); });
    p->pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (p->pidfd_ >= 0) {
        p->exitWatch_ = loop.watchReadable(p->pidfd_, [self] { self->reap(); });
    } else {
        // Old kernels: look for the exit on a short timer instead.
        p->exitWatch_ = loop.repeating(0.05, [self] {
            int st;
            if (waitpid(self->pid_, &st, WNOHANG) == self->pid_) {
                self->status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                self->reap();
            }
        });
    }
    return p;
}

Process::~Process() {
    outWatch_.cancel();
    errWatch_.cancel();
    exitWatch_.cancel();
    if (running_) {
        ::kill(pid_, SIGTERM);
        int st;
        waitpid(pid_, &st, 0);
    }
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    closeFd(pidfd_);
}

void Process::drain(int& fd, Cancellable& watch, const std::function<void(std::string_view)>& sink, int chunkLimit) {
    char buf[65536];
    // At most 1 MiB a wake: a child that writes without end must not keep the loop here. The
    // watch is level-triggered, so the rest is read on the next turn.
    for (int chunks = 0; fd >= 0 && chunks < chunkLimit;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (sink) sink(std::string_view(buf, static_cast<size_t>(n)));
            ++chunks;
            continue;
        }
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        watch.cancel();  // end of file or error
        closeFd(fd);
    }
}

void Process::reap() {
    if (!running_) return;
    if (!status_) {
        int st;
        if (waitpid(pid_, &st, WNOHANG) != pid_) return;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    running_ = false;
    exitWatch_.cancel();
    // What the child left in the pipes is finite: all of it comes before the exit.
    drain(out_, outWatch_, onOutput, INT_MAX);
    drain(err_, errWatch_, onError, INT_MAX);
    closeFd(in_);
    if (onExit) {
        auto cb = onExit;  // the callback may destroy this process
        cb(*status_);
    }
}

bool Process::write(std::string_view bytes) {
    if (in_ < 0) return false;
    while (!bytes.empty()) {
        ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::optional<std::string> Process::runToEnd(const std::string& path, const std::vector<std::string>& arguments) {
    int out[2];
    if (!makePipe(out)) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(out[1]);
    if (rc != 0) {
        closeFd(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    closeFd(out[0]);
    int st;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return text;
}

void Process::closeInput() {
    closeFd(in_);
}

void Process::terminate() {
    if (running_) ::kill(pid_, SIGTERM);
}

}  // namespace pelko::platform
