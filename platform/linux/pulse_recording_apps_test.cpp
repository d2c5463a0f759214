/*
 * Runs the recorder list against a private PulseAudio server, with real parecord processes as the
 * recording programs. One records from a fake microphone and one from a sink's monitor, and only
 * the first may be listed. The test then ends the recorder and the server in turn and expects an
 * empty list after each.
 */
#include "platform/linux/pulse_recording_apps.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/testing/private_pulse_server.h"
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
    if (!pelko::testing::PrivatePulseServer::available() || !std::filesystem::exists("/usr/bin/parecord"))
        GTEST_SKIP() << "no PulseAudio server here";
    SystemRunLoop loop;
    // The null source stands in for a microphone. The null sink brings its own monitor source,
    // speakers.monitor, which the second recorder uses.
    auto daemon = std::make_unique<pelko::testing::PrivatePulseServer>(
        loop, std::vector<std::string>{"module-null-sink sink_name=speakers", "module-null-source source_name=mic"});
    ASSERT_TRUE(daemon->isRunning()) << "the test server did not come up";
    PulseConnection connection(loop);
    PulseRecordingApps apps(connection);
    ASSERT_TRUE(loop.runWhileWaiting([&] { return connection.isReady(); }, pelko::testing::liveLimit));
    // Being ready only starts the queries. This wait gives their replies time to arrive, so that
    // the empty list below says something about the server.
    loop.runUntil(loop.now() + 0.1);
    EXPECT_TRUE(apps.list().empty());

    auto mic = quietly(loop, "/usr/bin/parecord", {"--device=mic", "--raw", "/dev/null"});
    auto monitor = quietly(loop, "/usr/bin/parecord", {"--device=speakers.monitor", "--raw", "/dev/null"});
    ASSERT_TRUE(mic && monitor);
    std::vector<RecordingProcess> seen;
    // The result is not asserted here: if nothing shows up in time, the size check below fails
    // instead.
    loop.runWhileWaiting([&] { return !(seen = apps.list()).empty(); }, pelko::testing::liveLimit);
    // The monitor's recording may still be on its way: give it time to be (wrongly) counted.
    loop.runUntil(loop.now() + 0.3);
    seen = apps.list();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pid, mic->pid());
    EXPECT_TRUE(seen[0].bundleID == "parecord" || seen[0].bundleID == "pacat")
        << seen[0].bundleID;  // parecord is pacat

    // Dropping the Process is expected to end the recording, which the server reports as a removed
    // source output.
    mic.reset();
    EXPECT_TRUE(loop.runWhileWaiting([&] { return apps.list().empty(); }, pelko::testing::liveLimit));
    daemon.reset();
    loop.runWhileWaiting([&] { return !connection.isReady(); }, pelko::testing::liveLimit);
    EXPECT_TRUE(apps.list().empty());  // the server went away: an empty list, no error
}
