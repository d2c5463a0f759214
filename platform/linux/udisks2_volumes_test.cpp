/*
 * Runs the volumes service against a fake UDisks2 on a private bus, so no real drive is touched.
 * The fixture points the system bus address at that bus, starts the fake, then the service, and
 * gathers notices in heard. Tests change the fake's disks and check the listing, the notices or
 * the calls the fake received. Notices need the loop to run, which waitFor() does.
 */
#include "platform/linux/udisks2_volumes.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <stdlib.h>

#include "platform/testing/fake_udisks2.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

using pelko::testing::FakeUDisks2;

class UDisks2VolumesTest : public ::testing::Test {
protected:
    // The order matters: the address must be set before anything connects, and the fake must
    // answer before the service is made, since its constructor reads the objects at once.
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        // The eject's own connection finds "the system bus" here.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        fake = std::make_unique<FakeUDisks2>(bus.address());
        volumes = makeUDisks2Volumes(loop);
        ASSERT_TRUE(volumes);
        noticed = volumes->notices.subscribe([this](const VolumeNotice& n) { heard.push_back(n); });
        // A real directory is needed here, because statvfs on the mount point supplies the sizes.
        std::filesystem::create_directories(stick);
    }
    void TearDown() override {
        // The service goes first, while the fake and the bus it talks to still exist.
        volumes.reset();
        fake.reset();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // The img directory is not created, so this volume is listed without sizes.
    FakeUDisks2::Disk image() const {
        FakeUDisks2::Disk d("loop0", "Image", (stick.parent_path() / "img").string());
        d.loop = true;
        return d;
    }
    void waitFor(size_t count) {
        // Gives up at the time limit, so a missing notice shows as a failed check afterwards and
        // not as a hang.
        loop.runWhileWaiting([&] { return heard.size() >= count; }, pelko::testing::liveLimit);
    }

    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    pelko::testing::TempDir dir;
    // Built from dir, so it has to be declared after it.
    std::filesystem::path stick = dir / "STICK";
    std::unique_ptr<FakeUDisks2> fake;
    std::unique_ptr<Volumes> volumes;
    std::vector<VolumeNotice> heard;
    Subscription noticed;
};

TEST_F(UDisks2VolumesTest, MountedFilesystemsComeWithTheirDrivesHintsAndFreeSpace) {
    fake->add(FakeUDisks2::Disk("sdb", "STICK", stick.string()));
    FakeUDisks2::Disk system("sda", "", "/");
    system.removable = system.ejectable = false;
    system.system = true;
    fake->add(system);
    fake->add(FakeUDisks2::Disk("sdc", "UNMOUNTED", ""));
    fake->add(image());
    auto list = volumes->mountedVolumes();
    ASSERT_TRUE(list);
    // Four disks were added, but the one with an empty mount point is no volume.
    ASSERT_EQ(list->size(), 3u);
    auto find = [&](const std::string& point) {
        return *std::find_if(list->begin(), list->end(), [&](const Volume& v) { return v.url == point; });
    };
    Volume s = find(stick.string());
    EXPECT_EQ(s.localizedName, "STICK");
    EXPECT_EQ(s.isRemovable, true);
    EXPECT_EQ(s.isEjectable, true);
    EXPECT_EQ(s.isInternal, false);
    EXPECT_FALSE(s.isDiskImage);
    ASSERT_TRUE(s.available && s.total);  // statvfs of the mount point
    EXPECT_GT(*s.total, 0);
    EXPECT_LE(*s.available, *s.total);
    Volume r = find("/");
    EXPECT_TRUE(r.isRootFileSystem);
    EXPECT_EQ(r.isInternal, true);
    // The system disk was given an empty label, which must come out as no name.
    EXPECT_FALSE(r.localizedName);
    EXPECT_TRUE(find((stick.parent_path() / "img").string()).isDiskImage);
}

TEST_F(UDisks2VolumesTest, ObjectManagerSignalsAndMountPointChangesAreTheNotices) {
    fake->add(FakeUDisks2::Disk("sdb", "STICK", ""));  // added, not yet mounted: no volume came
    fake->mount("sdb", stick.string());
    waitFor(1);
    // Comparing the whole list also proves that adding the unmounted disk sent nothing.
    ASSERT_EQ(heard, std::vector<VolumeNotice>{VolumeNotice::mounted});
    // An empty mount point unmounts the disk in the fake.
    fake->mount("sdb", "");
    waitFor(2);
    EXPECT_EQ(heard.back(), VolumeNotice::unmounted);
}

TEST_F(UDisks2VolumesTest, EjectUnmountsThenEjectsOrDetachesAnImage) {
    fake->add(FakeUDisks2::Disk("sdb", "STICK", stick.string()));
    fake->add(image());
    EXPECT_TRUE(volumes->unmountAndEject(stick));
    EXPECT_TRUE(volumes->unmountAndEject(stick.parent_path() / "img"));
    // One ordered log for both ejects: the stick's drive is ejected, while the image's loop device
    // is deleted.
    EXPECT_EQ(fake->calls(), (std::vector<std::string>{"unmount sdb", "eject sdb", "unmount loop0", "delete loop0"}));

    // The first eject left the stick unmounted, so it is mounted again; otherwise the call would
    // fail for want of a match and never reach the busy disk.
    fake->mount("sdb", stick.string());
    fake->setBusy("sdb", true);
    EXPECT_FALSE(volumes->unmountAndEject(stick));
    EXPECT_EQ(fake->calls().back(), "busy sdb");  // and no eject after a failed unmount
    EXPECT_FALSE(volumes->unmountAndEject("/nowhere"));
}

TEST_F(UDisks2VolumesTest, LabelsWithControlCharactersArriveAsTheyAre) {
    fake->add(FakeUDisks2::Disk("sdb", "A\nB\x1b[31m\"'", stick.string()));
    auto list = volumes->mountedVolumes();
    ASSERT_TRUE(list && list->size() == 1);
    // Newline, escape and quotes must pass unchanged; making a label fit for display is not done
    // at this level.
    EXPECT_EQ(list->front().localizedName, "A\nB\x1b[31m\"'");
}

// The bus runs but nobody owns the UDisks2 name, so the first read fails and the factory returns
// null. Passing the connection directly avoids the environment variable the fixture sets.
TEST(UDisks2VolumesAbsentTest, NoServiceGivesNoForm) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    ASSERT_FALSE(bus.address().empty());
    EXPECT_FALSE(makeUDisks2Volumes(loop, sdbus::createSessionBusConnectionWithAddress(bus.address())));
}

}  // namespace
}  // namespace pelko::platform
