#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

namespace {

// Tells the parent why the child has no program, and ends it.
[[noreturn]] void childFailed(int report) {
    int code = errno;
    while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// The child shares our memory until its exec (vfork: no copy of a large parent's page tables,
// as posix_spawn does it), so it only makes calls that are safe there: no allocation, no lock,
// no return.
[[noreturn]] void becomeChild(const char* path, char* const argv[], char* const envp[], const ChildSetup& setup,
                              const char* folder, pid_t parent, int report) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)
            sigaction(s, &standard, nullptr);
    }
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaction(s, &standard, nullptr);
    auto fail = [report] { childFailed(report); };
    // Ends with its parent; a parent that went before this was set is caught by the check.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) fail();
    if (setup.ownProcessGroup && setpgid(0, 0) != 0) fail();
    for (const auto& d : setup.descriptors) {
        if (d.ours < 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null < 0) fail();
            if (null != d.theirs && (dup2(null, d.theirs) < 0 || ::close(null) != 0)) fail();
        } else if (d.ours == d.theirs) {
            if (fcntl(d.theirs, F_SETFD, 0) != 0) fail();
        } else if (dup2(d.ours, d.theirs) < 0) {
            fail();
        }
    }
    if (folder && chdir(folder) != 0) fail();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path, argv, envp);
    childFailed(report);
}

// Whether the child has ended; it is left unreaped, so its number stays ours.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool awaitEnd(pid_t pid, double seconds) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool ended = false;
    for (;;) {
        if (hasEnded(pid)) {
            ended = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        } else {
            poll(nullptr, 0, 10);  // old kernels: look again shortly
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return ended;
}

}  // namespace

pid_t spawnChild(const std::string& path, char* const argv[], char* const envp[], const ChildSetup& setup, int* error) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = errno;
        return -1;
    }
    const std::string folder = setup.workingDirectory ? setup.workingDirectory->string() : std::string();
    const pid_t parent = getpid();
    // Nothing is handled in the child before its program's own handlers are in place.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pid_t pid = vfork();
    if (pid == 0)
        becomeChild(path.c_str(), argv, envp, setup, setup.workingDirectory ? folder.c_str() : nullptr, parent,
                    report[1]);
    int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        if (error) *error = forkError;
        return -1;
    }
    if (setup.ownProcessGroup) setpgid(pid, pid);  // on both sides, so that neither has to wait
    // The report pipe closes at the exec; a code on it says why there was none.
    int code = 0;
    ssize_t n;
    while ((n = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == ssize_t(sizeof code)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (error) *error = code;
        return -1;
    }
    return pid;
}

void endChild(pid_t pid, bool group, double seconds) {
    if (pid <= 0) return;
    if (!hasEnded(pid)) {
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);  // a stopped child takes it only once it runs
        if (!awaitEnd(pid, seconds)) ::kill(pid, SIGKILL);
    }
    // Unreaped, the child keeps its group's number from being given to another.
    if (group) ::kill(-pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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

    ChildSetup setup;
    setup.descriptors.push_back({options.pipeInput ? in[0] : -1, 0});
    if (options.pipeOutput) setup.descriptors.push_back({out[1], 1});
    if (options.pipeError) setup.descriptors.push_back({err[1], 2});
    setup.workingDirectory = options.workingDirectory;
    setup.ownProcessGroup = options.ownProcessGroup;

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

    int code = 0;
    pid_t pid = spawnChild(path, argv.data(), envp.data(), setup, &code);
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (pid < 0) {
        closeAll();
        return fail(path + ": " + std::strerror(code));
    }

    std::unique_ptr<Process> p(new Process());
    p->loop_ = &loop;
    p->pid_ = pid;
    p->running_ = true;
    p->group_ = options.ownProcessGroup;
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
        p->exitWatch_ = loop.repeating(0.05, [self] { self->reap(); });
    }
    return p;
}

Process::~Process() {
    outWatch_.cancel();
    errWatch_.cancel();
    exitWatch_.cancel();
    if (running_) endChild(pid_, group_);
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
    if (!hasEnded(pid_)) return;
    // What it started and left behind goes with it, while its group's number is still ours.
    if (group_) ::kill(-pid_, SIGKILL);
    int st;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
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
    ChildSetup setup;
    setup.descriptors = {{-1, 0}, {out[1], 1}, {-1, 2}};
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = spawnChild(path, argv.data(), environ, setup);
    closeFd(out[1]);
    if (pid < 0) {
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
