// The instance lock between real processes: one copy holds it, a second is told; a copy that is
// killed leaves it free; a restart through exec and a copy started to take over keep it.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    struct Probe {
        std::unique_ptr<Process> process;
        std::string said;
    };

    std::unique_ptr<Probe> start(const std::string& mode = "") {
        auto probe = std::make_unique<Probe>();
        std::vector<std::string> arguments{file.string()};
        if (!mode.empty()) arguments.push_back(mode);
        probe->process = Process::start(loop, PELKO_INSTANCE_LOCK_PROBE, arguments);
        if (probe->process) probe->process->onOutput = [p = probe.get()](std::string_view bytes) { p->said += bytes; };
        return probe;
    }
    // Waits until the probe has said just these lines.
    bool says(Probe& probe, const std::string& lines) {
        return loop.runWhileWaiting([&] { return probe.said == lines; }, pelko::testing::liveLimit);
    }
    int count(const Probe& probe, const std::string& word) {
        int n = 0;
        for (size_t at = 0; (at = probe.said.find(word + "\n", at)) != std::string::npos; at += word.size()) ++n;
        return n;
    }

    SystemRunLoop loop;
    pelko::testing::TempDir dir;
    std::filesystem::path file = dir / "pelko.lock";
};

TEST_F(InstanceLockTest, OneCopyHoldsItAndOneThatIsKilledLeavesItFree) {
    auto first = start();
    ASSERT_TRUE(says(*first, "taken\n")) << first->said;
    auto second = start();
    EXPECT_TRUE(says(*second, "held\n")) << second->said;

    ::kill(first->process->pid(), SIGKILL);
    ASSERT_TRUE(loop.runWhileWaiting([&] { return !first->process->isRunning(); }, pelko::testing::liveLimit));
    auto third = start();
    EXPECT_TRUE(says(*third, "taken\n")) << third->said;
    third->process->closeInput();
    EXPECT_TRUE(says(*third, "taken\nreleased\n")) << third->said;
}

// The update's restart: the same process becomes the new program and still holds the lock.
TEST_F(InstanceLockTest, ARestartThroughExecKeepsIt) {
    auto restarting = start("exec");
    ASSERT_TRUE(says(*restarting, "taken\nkept\n")) << restarting->said;
    auto other = start();
    EXPECT_TRUE(says(*other, "held\n")) << other->said;
    restarting->process->closeInput();
    EXPECT_TRUE(says(*restarting, "taken\nkept\nreleased\n")) << restarting->said;
}

// A copy that starts its successor and quits (the move to Applications) hands the lock over.
TEST_F(InstanceLockTest, ACopyStartedToTakeOverKeepsIt) {
    auto old = start("spawn");
    ASSERT_TRUE(loop.runWhileWaiting([&] { return count(*old, "taken") == 1 && count(*old, "kept") == 1 && count(*old, "passed") == 1; },
                                     pelko::testing::liveLimit))
        << old->said;
    auto other = start();
    EXPECT_TRUE(says(*other, "held\n")) << other->said;

    old->process->closeInput();  // the successor shares it: both end
    ASSERT_TRUE(loop.runWhileWaiting([&] { return count(*old, "released") == 1; }, pelko::testing::liveLimit))
        << old->said;
    auto next = start();
    EXPECT_TRUE(says(*next, "taken\n")) << next->said;
}

TEST_F(InstanceLockTest, TheUsersFileIsInTheRuntimeFolder) {
    {
        pelko::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
        EXPECT_EQ(InstanceLock::userFile(), dir / "pelko.lock");
    }
    pelko::testing::ScopedEnv unset("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(InstanceLock::userFile(), std::nullopt);
}

}  // namespace
}  // namespace pelko::platform
