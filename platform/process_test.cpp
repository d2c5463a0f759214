#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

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
    EXPECT_TRUE(loop.runWhileWaiting([&] { return status.has_value(); }, 10));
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
    loop.runWhileWaiting([&] { return done; }, 10);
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
    loop.runWhileWaiting([&] { return status.has_value(); }, 10);
    EXPECT_EQ(status, 3);

    auto sleeper = Process::start(loop, "/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    std::optional<int> killed;
    sleeper->onExit = [&](int st) { killed = st; };
    sleeper->terminate();
    loop.runWhileWaiting([&] { return killed.has_value(); }, 10);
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
    ASSERT_TRUE(loop.runWhileWaiting([&] { return !p->isRunning(); }, 10));
    EXPECT_NE(out.find("SigBlk:\t0000000000000000"), std::string::npos) << out;
    auto sleeper = Process::start(loop, "/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    sleeper.reset();  // terminates and waits: returns because SIGTERM reaches it
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
