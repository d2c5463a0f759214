/*
 * Checks the drives model at three levels. The fixture tests use in-memory volumes, a hand-driven
 * loop and a job list, so the test decides when an eject runs and when its result lands. The
 * parameterised cases feed fixed lsof text to names(), and the lsof tests run the real tool
 * against child processes that hold a file open. The last test joins the model to a fake UDisks2
 * on a private bus, with real threads and a live loop.
 */
#include "monitors/drives.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/linux/udisks2_volumes.h"
#include "platform/process.h"
#include "platform/running_apps.h"
#include "platform/testing/fake_udisks2.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using platform::Volume;

namespace {

// A volume that passes the model's filter as it stands; tests change single fields to see what
// drops it. Its sizes make it a quarter free.
Volume stick(std::string name, std::string url, bool image = false) {
    Volume v;
    v.url = url;
    v.localizedName = name;
    v.isRemovable = true;
    v.isEjectable = true;
    v.isInternal = false;
    v.isDiskImage = image;
    v.available = 1000;
    v.total = 4000;
    return v;
}

// The model on memory volumes; ejects run at once on this thread, their results on the loop.
class DrivesTest : public ::testing::Test {
protected:
    // The fixture's members exist before SetUp and outlive TearDown, so the shared pointer is
    // cleared while the volumes it points to are still alive.
    void SetUp() override { platform::Volumes::setShared(&volumes); }
    void TearDown() override { platform::Volumes::setShared(nullptr); }

    platform::ManualRunLoop loop;
    platform::MemoryVolumes volumes;
    std::vector<std::function<void()>> jobs;
    // Declared after the loop, the volumes and the job list, so it is destroyed before them and
    // its references stay good to the end.
    Drives drives{loop, [this](std::function<void()> job) { jobs.push_back(std::move(job)); }};
    void runJobs() {
        // The list is emptied before the first job runs, so a job that queues another one does not
        // change the vector being walked. Draining the loop afterwards delivers the results the
        // jobs posted to it.
        for (auto& j : std::exchange(jobs, {})) j();
        loop.runUntilIdle();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& d : drives.drives.get()) out.push_back(d.name);
        return out;
    }
};

TEST_F(DrivesTest, OnlyVolumesThatCanBeUnpluggedAreListedInOrder) {
    Volume root = stick("Disk", "/");
    root.isRootFileSystem = true;
    Volume network = stick("Share", "/mnt/share");
    network.isLocal = false;
    Volume hidden = stick("Hidden", "/media/h");
    hidden.isHidden = true;
    Volume second = stick("Data", "/data");
    // A fixed second disk: mounted, local and visible, yet neither removable nor ejectable.
    second.isEjectable = second.isRemovable = false;
    second.isInternal = true;
    Volume unnamed = stick("", "/media/u/1A2B-3C4D");
    Volume control = stick("LINE\nTWO\t\x1b", "/media/c");
    Volume unknown;  // nothing answered: counts as local and not internal
    unknown.url = "/media/u/odd";
    volumes.volumes = {root,
                       network,
                       hidden,
                       second,
                       stick("b", "/media/b"),
                       stick("0", "/media/img", true),
                       stick("A", "/media/a"),
                       unnamed,
                       unknown,
                       control};
    drives.setRunning(true);
    // Six of the ten volumes remain. Names sort without regard to case, and the disk image "0"
    // comes last although its name alone would put it first. A volume without a name takes the
    // last part of its mount point, and each control character becomes a space, which gives "LINE
    // TWO" its two trailing ones.
    EXPECT_EQ(names(), (std::vector<std::string>{"1A2B-3C4D", "A", "LINE TWO  ", "b", "odd", "0"}));
    EXPECT_EQ(drives.drives->front().free, 1000);
    EXPECT_EQ(drives.drives->front().total, 4000);

    drives.setRunning(false);
    EXPECT_TRUE(drives.drives->empty());
    volumes.mount(stick("C", "/media/c"));
    EXPECT_TRUE(drives.drives->empty());  // not listening once off
}

TEST_F(DrivesTest, AMountReportsTheFirstNewDriveUnlessItIsADiskImage) {
    std::vector<std::string> arrived;
    drives.onArrive = [&](const Drives::Drive& d) { arrived.push_back(d.name); };
    drives.setRunning(true);
    volumes.mount(stick("Image", "/media/img", true));
    EXPECT_TRUE(arrived.empty());
    volumes.mount(stick("STICK", "/media/stick"));
    EXPECT_EQ(arrived, std::vector<std::string>{"STICK"});
    // An unmount also changes the list, but the image that remains must not be reported as an
    // arrival.
    volumes.unmount("/media/stick");
    EXPECT_EQ(names(), std::vector<std::string>{"Image"});
    EXPECT_EQ(arrived.size(), 1u);
}

TEST_F(DrivesTest, EjectRunsOnceThenShowsEjectedForSixSeconds) {
    volumes.volumes = {stick("STICK", "/media/stick")};
    drives.setRunning(true);
    auto d = drives.drives->front();
    drives.eject(d);
    drives.eject(d);  // a second press while ejecting is ignored
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(drives.state->at("/media/stick"), Drives::State{Drives::Ejecting{}});
    // The memory volumes are emptied by hand before the job runs, so that the refresh after the
    // eject finds no stick.
    volumes.volumes.clear();  // the stick is gone once ejected
    runJobs();
    EXPECT_EQ(volumes.ejects, std::vector<std::filesystem::path>{"/media/stick"});
    EXPECT_EQ(drives.state->at("/media/stick"), Drives::State{Drives::Ejected{"STICK"}});
    EXPECT_TRUE(drives.drives->empty());  // refreshed; the ejected entry stays regardless
    // 5.9 seconds is just short of ejectedShownFor, and the further 0.2 makes 6.1, just past it.
    loop.advance(5.9);
    EXPECT_TRUE(drives.state->contains("/media/stick"));
    loop.advance(0.2);
    EXPECT_TRUE(drives.state->empty());
}

TEST_F(DrivesTest, AFailedEjectIsBlockedByWhatLsofNamesAndCanBeTriedAgain) {
    pelko::testing::TempDir dir;
    auto lsof = dir / "lsof";
    // Stands in for lsof with three processes; "mds" is among the left-out commands, so two names
    // are expected. The stream is a temporary and closes at the end of this statement, which
    // matters because Linux refuses to execute a file that is still open for writing.
    std::ofstream(lsof) << "#!/bin/sh\nprintf 'p1\\ncPreview\\np2\\ncmds\\np3\\ncvim\\n'\n";
    chmod(lsof.c_str(), 0755);
    Drives::setLsofForTesting(lsof.string());
    volumes.volumes = {stick("STICK", "/media/stick")};
    volumes.ejectSucceeds = false;
    drives.setRunning(true);
    drives.eject(drives.drives->front());
    runJobs();
    EXPECT_EQ(drives.state->at("/media/stick"), (Drives::State{Drives::Blocked{"STICK", {"Preview", "vim"}}}));
    // Ten seconds is longer than an ejected entry lasts, so this shows that a blocked one has no
    // such time limit.
    loop.advance(10);
    EXPECT_TRUE(drives.state->contains("/media/stick"));  // kept while the drive is there

    drives.eject(drives.drives->front());  // a blocked entry does not stop a new attempt
    EXPECT_EQ(jobs.size(), 1u);
    // With no lsof to run, the failed eject must still be shown as blocked, with an empty list of
    // applications.
    Drives::setLsofForTesting((dir / "missing").string());
    runJobs();
    EXPECT_EQ(drives.state->at("/media/stick"), (Drives::State{Drives::Blocked{"STICK", {}}}));
    volumes.unmount("/media/stick");
    EXPECT_TRUE(drives.state->empty());  // a blocked entry goes with its drive
    Drives::setLsofForTesting("");
}

TEST_F(DrivesTest, AResultArrivingAfterTheModelIsGoneIsDropped) {
    auto model = std::make_unique<Drives>(loop, [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
    volumes.volumes = {stick("STICK", "/media/stick")};
    model->setRunning(true);
    model->eject(model->drives->front());
    // The job is still queued when the model goes, so both the job and the result it posts run
    // without their owner.
    model.reset();
    runJobs();  // must not touch the model
    SUCCEED();
}

TEST_F(DrivesTest, DemoContentIsLeftAlone) {
    // The fixture has no volumes, so a refresh that really ran would empty the list; the one drive
    // surviving shows that it was skipped.
    drives.isDemo = true;
    drives.drives = std::vector<Drives::Drive>{{"/Volumes/STICK", "STICK", 1, 2, false}};
    drives.setRunning(true);
    drives.refresh();
    EXPECT_FALSE(drives.isRunning());
    EXPECT_EQ(drives.drives->size(), 1u);
}

// One row of the table: the name becomes the test's suffix, the output is what lsof would print,
// and the names are what should come out, in order.
struct LsofCase {
    const char* name;
    std::string output;
    std::vector<std::string> names;
};

class NamesFromLsof : public ::testing::TestWithParam<LsofCase> {};

TEST_P(NamesFromLsof, ParsesFieldLines) {
    platform::MemoryRunningApps apps;
    // Process 123 is the one running application, so its command is replaced by "Text Editor",
    // while other processes keep the command lsof gave.
    apps.names = {{123, "Text Editor"}};
    platform::RunningApps::setShared(&apps);
    EXPECT_EQ(Drives::names(GetParam().output), GetParam().names);
    platform::RunningApps::setShared(nullptr);
}

// In RunningAppName, process 123 yields "Text Editor" and 789, which is not a known application,
// stays "TextEdit". BadProcessNumbers covers text, nothing, a number too large for 32 bits and
// "123x"; the last must not be read as 123, or "fourth" would come out as "Text Editor". A command
// line with no process before it still counts, and an empty command gives no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamesFromLsof,
    ::testing::Values(
        LsofCase{"TwiceAndHelpers",
                 "p999991\ncPreview\np999992\ncmds_stores\np999993\ncPreview\np999994\ncMicrosoft Word",
                 {"Preview", "Microsoft Word"}},
        LsofCase{"RunningAppName", "p123\ncTextEdit\np456\ncmds\np789\ncTextEdit\n", {"Text Editor", "TextEdit"}},
        LsofCase{"CommandBeforeAnyProcess", "cvim\n", {"vim"}}, LsofCase{"Empty", "", {}},
        LsofCase{"BadProcessNumbers",
                 "pabc\ncfirst\np\ncsecond\np99999999999\ncthird\np123x\ncfourth",
                 {"first", "second", "third", "fourth"}},
        LsofCase{"OtherFieldsAndBlankLines", "\n\np123\nf4\nn/media/x\ncTextEdit\n\n", {"Text Editor"}},
        LsofCase{"OwnHelpers", "clsof\ncPelko\ncpelko\ncfseventsd\ncmdworker_shared\nc\n", {}},
        // Desktop indexers as lsof prints them on Linux (the kernel's 15-byte names), one of them
        // with a running application's name: the command decides.
        LsofCase{"LinuxBackgroundHolders",
                 "p2211\nctracker-miner-f\np2212\nclocalsearch-3\np123\ncbaloo_file\np2214\ncbaloo_file_extr\n"
                 "p2215\ncgvfsd-metadata\np2217\ncnautilus\n",
                 {"nautilus"}},
        LsofCase{"QuotesAndControlsStayText", "cit's \"quoted\"\x1b[31m\n", {"it's \"quoted\"\x1b[31m"}}),
    [](const ::testing::TestParamInfo<LsofCase>& info) { return std::string(info.param.name); });

// The mount point of the filesystem that holds the path.
std::filesystem::path mountPointOf(std::filesystem::path p) {
    struct stat here, up;
    // Climbs while the parent is on the same device. If /tmp is its own filesystem, /tmp/a/b ends
    // at /tmp, because / has another device number; otherwise the climb ends at /, which is its
    // own parent. A failed stat stops it where it is.
    while (p.has_parent_path() && p != p.parent_path()) {
        if (stat(p.c_str(), &here) != 0 || stat(p.parent_path().c_str(), &up) != 0 || here.st_dev != up.st_dev) break;
        p = p.parent_path();
    }
    return p;
}

// The real lsof on the filesystem where a child process holds a file open.
TEST(DrivesLsofTest, NamesTheProcessHoldingAFile) {
    pelko::testing::TempDir dir;
    // The stream closes at once, so this test program does not hold the file itself; tail -f is
    // what keeps it open.
    std::ofstream(dir / "file") << "x";
    platform::SystemRunLoop loop;
    platform::Process::Options options;
    options.pipeInput = false;
    auto child = platform::Process::start(loop, "/usr/bin/tail", {"-f", (dir / "file").string()}, options);
    ASSERT_TRUE(child);
    std::vector<std::string> names;
    // The child may not have opened the file yet when lsof first looks, so the question is
    // repeated for up to five seconds.
    loop.runWhileWaiting(
        [&] {
            names = Drives::appsUsing(mountPointOf(dir.path()));
            return !names.empty();
        },
        5);
    // lsof is asked about a whole filesystem, so other programs may be listed too; tail just has
    // to be among them.
    EXPECT_NE(std::find(names.begin(), names.end(), "tail"), names.end());
}

// Real lsof field output gives the kernel's command names, cut at 15 bytes: a background
// indexer is left out by that name, and an ordinary long-named program is named by it.
TEST(DrivesLsofTest, BackgroundHoldersAreLeftOutByTheKernelsCommandName) {
    // A longer entry could never equal a name that lsof reports cut to 15 bytes.
    for (auto command : Drives::leftOutCommands) EXPECT_LE(command.size(), 15u) << command;
    pelko::testing::TempDir dir;
    std::ofstream(dir / "file") << "x";
    platform::SystemRunLoop loop;
    platform::Process::Options options;
    options.pipeInput = false;
    std::vector<std::unique_ptr<platform::Process>> children;
    for (const char* name : {"tracker-miner-fs-3", "baloo_file_extractor", "a-long-editor-name"}) {
        // The kernel names a process after the file it was started as, here the link, so tail runs
        // under each of these names. "a-long-editor-name" is cut to "a-long-editor-n".
        std::filesystem::create_symlink("/usr/bin/tail", dir / name);
        children.push_back(
            platform::Process::start(loop, (dir / name).string(), {"-f", (dir / "file").string()}, options));
        ASSERT_TRUE(children.back());
    }
    std::vector<std::string> names;
    auto named = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // Waiting for the ordinary program proves that lsof ran and saw this filesystem; on an empty
    // list the two negative checks below would pass without showing anything.
    loop.runWhileWaiting(
        [&] {
            names = Drives::appsUsing(mountPointOf(dir.path()));
            return named("a-long-editor-n");
        },
        10);
    EXPECT_TRUE(named("a-long-editor-n"));
    EXPECT_FALSE(named("tracker-miner-f"));
    EXPECT_FALSE(named("baloo_file_extr"));
}

// The model on UDisks2: a stick appears, is listed and ejected on a worker thread.
TEST(DrivesUDisks2Test, AStickAppearsIsListedAndEjects) {
    platform::SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    ASSERT_FALSE(bus.address().empty());
    // Has to be set before the volumes are made, so that their system bus connection goes to the
    // private bus and not to the machine's own.
    pelko::testing::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    pelko::testing::FakeUDisks2 udisks(bus.address());
    pelko::testing::TempDir dir;
    std::filesystem::create_directories(dir / "STICK");
    auto volumes = platform::makeUDisks2Volumes(loop);
    ASSERT_TRUE(volumes);
    platform::Volumes::setShared(volumes.get());
    {
        // No background is given, so the eject runs on a thread of its own. The enclosing block
        // ends the model before the shared volumes are taken away.
        Drives drives(loop);
        std::vector<std::string> arrived;
        drives.onArrive = [&](const Drives::Drive& d) { arrived.push_back(d.name); };
        drives.setRunning(true);
        udisks.add(pelko::testing::FakeUDisks2::Disk("sdb", "STICK", ""));
        udisks.mount("sdb", (dir / "STICK").string());
        loop.runWhileWaiting([&] { return !arrived.empty(); }, pelko::testing::liveLimit);
        ASSERT_EQ(arrived, std::vector<std::string>{"STICK"});
        ASSERT_EQ(drives.drives->size(), 1u);
        EXPECT_TRUE(drives.drives->front().free.has_value());

        drives.eject(drives.drives->front());
        auto id = (dir / "STICK").string();
        // The worker's result comes back through the loop, so the loop must keep running until the
        // entry is something other than Ejecting.
        loop.runWhileWaiting(
            [&] {
                auto it = drives.state->find(id);
                return it != drives.state->end() && !std::holds_alternative<Drives::Ejecting>(it->second);
            },
            5);
        EXPECT_EQ(drives.state->at(id), Drives::State{Drives::Ejected{"STICK"}});
        // The order matters: the filesystem is unmounted before the device is ejected.
        EXPECT_EQ(udisks.calls(), (std::vector<std::string>{"unmount sdb", "eject sdb"}));
        EXPECT_TRUE(drives.drives->empty());
    }
    platform::Volumes::setShared(nullptr);
}

}  // namespace
