#include "platform/linux/pulse_recording_apps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;

namespace {
std::unique_ptr<Process> quietly(RunLoop& loop, const std::string& path, const std::vector<std::string>& args) {
    Process::Options o;
    o.pipeInput = false;
    o.pipeError = true;
    return Process::start(loop, path, args, o);
}
}  // namespace

TEST(PulseRecordingAppsTest, ListsMicrophoneRecordersButNotMonitorRecordings) {
    if (!std::filesystem::exists("/usr/bin/pulseaudio") || !std::filesystem::exists("/usr/bin/parecord"))
        GTEST_SKIP() << "no PulseAudio server here";
    SystemRunLoop loop;
    pelko::testing::TempDir runtime;
    pelko::testing::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
    pelko::testing::ScopedEnv server("PULSE_SERVER", nullptr);
    auto daemon = quietly(loop, "/usr/bin/pulseaudio",
                          {"--daemonize=no", "-n", "--exit-idle-time=-1", "--disable-shm",
                           "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=speakers",
                           "--load=module-null-source source_name=mic"});
    ASSERT_TRUE(daemon);
    std::unique_ptr<PulseRecordingApps> apps;
    loop.runWhileWaiting([&] { return (apps = PulseRecordingApps::connect()) != nullptr; }, 20);
    ASSERT_TRUE(apps) << "the test server did not come up";
    EXPECT_TRUE(apps->list().empty());

    auto mic = quietly(loop, "/usr/bin/parecord", {"--device=mic", "--raw", "/dev/null"});
    auto monitor = quietly(loop, "/usr/bin/parecord", {"--device=speakers.monitor", "--raw", "/dev/null"});
    ASSERT_TRUE(mic && monitor);
    std::vector<RecordingProcess> seen;
    loop.runWhileWaiting([&] { return !(seen = apps->list()).empty(); }, 20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pid, mic->pid());
    EXPECT_TRUE(seen[0].bundleID == "parecord" || seen[0].bundleID == "pacat") << seen[0].bundleID;  // parecord is pacat

    mic.reset();
    loop.runWhileWaiting([&] { return apps->list().empty(); }, 20);
    EXPECT_TRUE(apps->list().empty());
    daemon.reset();
    loop.runWhileWaiting([&] { return apps->list().empty(); }, 5);
    EXPECT_TRUE(apps->list().empty());  // the server went away: an empty list, no error
}
