#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/testing/test_env.h"

extern char** environ;

using namespace pelko::platform;

TEST(ProcessTest, PipesBothWaysAndReportsTheExitAfterTheOutput) {
    SystemRunLoop loop;
    auto p = Process::start(loop, "/bin/cat", {});
    ASSERT_TRUE(p);
    std::string out;
    std::optional<int> status;
    p->onOutput = [&](std::string_view s) { out += s; };
    p->onExit = [&](int st) {
        status = st;
        EXPECT_EQ(out, "hello\nworld\n");  // every byte before the exit
    };
    p->write("hello\n");
    p->write("world\n");
    p->closeInput();
    EXPECT_TRUE(loop.runWhileWaiting([&] { return status.has_value(); }, pelko::testing::liveLimit));
    EXPECT_EQ(status, 0);
}

TEST(ProcessTest, ArgumentsAreNeverInterpretedByAShell) {
    SystemRunLoop loop;
    auto p = Process::start(loop, "/bin/echo", {"$(touch /tmp/pelko-pwned)", "; ls"});
    ASSERT_TRUE(p);
    std::string out;
    bool done = false;
    p->onOutput = [&](std::string_view s) { out += s; };
    p->onExit = [&](int) { done = true; };
    loop.runWhileWaiting([&] { return done; }, pelko::testing::liveLimit);
    EXPECT_EQ(out, "$(touch /tmp/pelko-pwned) ; ls\n");
}

TEST(ProcessTest, ExitCodesSignalsAndMissingPrograms) {
    SystemRunLoop loop;
    Process::Options opts;
    opts.pipeInput = false;
    auto p = Process::start(loop, "/bin/sh", {"-c", "exit 3"}, opts);
    ASSERT_TRUE(p);
    std::optional<int> status;
    p->onExit = [&](int st) { status = st; };
    loop.runWhileWaiting([&] { return status.has_value(); }, pelko::testing::liveLimit);
    EXPECT_EQ(status, 3);

    auto sleeper = Process::start(loop, "/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    std::optional<int> killed;
    sleeper->onExit = [&](int st) { killed = st; };
    sleeper->terminate();
    loop.runWhileWaiting([&] { return killed.has_value(); }, pelko::testing::liveLimit);
    EXPECT_EQ(killed, 128 + 15);

    std::string error;
    EXPECT_FALSE(Process::start(loop, "/nonexistent/tool", {}, {}, &error));
    EXPECT_NE(error.find("/nonexistent/tool"), std::string::npos);
}

// The program blocks SIGINT and SIGTERM to take them through a signalfd; its children must
// not inherit that, or terminating them would wait for ever.
TEST(ProcessTest, ChildrenStartWithNoSignalBlockedOrIgnored) {
    SystemRunLoop loop;
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    auto p = Process::start(loop, "/bin/sh", {"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status"});
    ASSERT_TRUE(p);
    std::string out;
    p->onOutput = [&](std::string_view s) { out += s; };
    ASSERT_TRUE(loop.runWhileWaiting([&] { return !p->isRunning(); }, pelko::testing::liveLimit));
    EXPECT_NE(out.find("SigBlk:\t0000000000000000"), std::string::npos) << out;
    auto sleeper = Process::start(loop, "/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    sleeper.reset();  // terminates and waits: returns because SIGTERM reaches it
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

namespace {
// Whether the process (not a child of ours) ends within the limit.
bool ends(pid_t pid) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return errno == ESRCH;
    pollfd p{pidfd, POLLIN, 0};
    bool ended = poll(&p, 1, int(pelko::testing::liveLimit * 1000)) == 1;
    close(pidfd);
    return ended;
}
}  // namespace

// A child ends with its parent, even a parent that is killed and so ends nothing itself.
TEST(ProcessTest, AChildEndsWhenItsParentIsKilled) {
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // and with the test, when it is the one killed
        char program[] = "/bin/sleep", forever[] = "300";
        char* argv[] = {program, forever, nullptr};
        pid_t child = spawnChild(program, argv, environ, {});
        if (write(report[1], &child, sizeof child) != sizeof child) _exit(1);
        for (;;) pause();
    }
    close(report[1]);
    pid_t child = 0;
    const ssize_t got = read(report[0], &child, sizeof child);
    close(report[0]);
    kill(parent, SIGKILL);  // before any check, so that a failed one leaves no parent behind
    waitpid(parent, nullptr, 0);
    ASSERT_EQ(got, ssize_t(sizeof child));
    ASSERT_GT(child, 0);
    const bool ended = ends(child);
    if (!ended) kill(child, SIGKILL);
    EXPECT_TRUE(ended) << "the child outlived its parent";
}

// What a child started in a group of its own leaves behind ends with it: when it ends by
// itself, and when it is ended.
TEST(ProcessTest, WhatAChildInItsOwnGroupLeavesEndsWithIt) {
    SystemRunLoop loop;
    Process::Options options;
    options.pipeInput = false;
    options.ownProcessGroup = true;
    for (const char* script : {"sleep 300 & echo $!", "sleep 300 & echo $!; wait"}) {
        SCOPED_TRACE(script);
        auto p = Process::start(loop, "/bin/sh", {"-c", script}, options);
        ASSERT_TRUE(p);
        std::string out;
        p->onOutput = [&](std::string_view s) { out += s; };
        ASSERT_TRUE(loop.runWhileWaiting([&] { return out.find('\n') != std::string::npos; },
                                         pelko::testing::liveLimit));
        const pid_t left = pid_t(std::stol(out));
        if (std::string(script).find("wait") != std::string::npos) {
            EXPECT_TRUE(p->isRunning());
            p.reset();
        } else {
            ASSERT_TRUE(loop.runWhileWaiting([&] { return !p->isRunning(); }, pelko::testing::liveLimit));
        }
        const bool ended = ends(left);
        if (!ended) kill(left, SIGKILL);
        EXPECT_TRUE(ended) << "its child outlived it";
    }
}
