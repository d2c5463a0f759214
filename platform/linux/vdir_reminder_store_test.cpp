/*
 * Runs the store on real files in a temporary folder, with a hand-driven run loop whose clock
 * starts at 06:00 UTC on 30 March 2026. Most tests write their files first, because the store
 * reads them in its constructor, then compare its answers with what is on disk. The manual clock
 * makes the settle delay and the written time stamps exact, while edits from outside still arrive
 * through the real folder watch.
 */
#include "platform/linux/vdir_reminder_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"
#include "platform/linux/ics_document.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"

using namespace pelko;
using namespace pelko::platform;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders as well, so a test creates a list just by naming a file in it.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// `body` must end its last line with \r\n, since END:VTODO follows directly.
std::string todo(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\n" + body +
           "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// The result points into `list`. With a temporary vector it may only be compared with null inside
// the same expression.
const Reminder* find(const std::vector<Reminder>& list, const std::string& title) {
    for (const auto& r : list)
        if (r.title == title) return &r;
    return nullptr;
}

// Counts every regular file below the folder, including color and displayname, so a temporary file
// left behind by a save would show up.
size_t fileCount(const fs::path& folder) {
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

// Makes a folder refuse new files, also to root (which permissions do not bind): false when
// neither way works here.
bool setReadOnly(const fs::path& folder, bool on) {
    // For an ordinary user, mode 0555 is enough: without the write bit the folder takes no new
    // entries.
    if (geteuid() != 0) return chmod(folder.c_str(), on ? 0555 : 0755) == 0;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes. A file system
    // without such flags, or a process not allowed to set them, makes this false and the test is
    // skipped.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

class VdirReminderStoreTest : public ::testing::Test {
protected:
    // The loop is registered once the members exist and unregistered before they are destroyed.
    VdirReminderStoreTest() { RunLoop::setMain(&loop); }
    ~VdirReminderStoreTest() override { RunLoop::setMain(nullptr); }

    VdirReminderStore::Options options() {
        VdirReminderStore::Options o;
        // The folder is only named here; it comes into being with a test's first write.
        o.roots = {root / "calendars"};
        return o;
    }
    void settle() {
        // The order matters: running the loop delivers the watch events that start the settle
        // timer, and only then can one second carry the clock past its 0.3 seconds.
        loop.runUntilIdle();
        loop.advance(1);
    }

    pelko::testing::TempDir root;
    // Dates without a time are read in the local zone, so it is fixed to keep the expected
    // midnights the same on every machine.
    pelko::testing::ScopedEnv zone{"TZ", "UTC"};
    ManualRunLoop loop{TimeZone::utc().date(2026, 3, 30, 6, 0)};
};

}  // namespace

TEST_F(VdirReminderStoreTest, ReadsTheOpenToDosOfEveryListWithTheirDueDatesAndColours) {
    fs::path cal = root / "calendars";
    write(cal / "home/color", "#ff0000\n");
    write(cal / "home/a.ics", todo("UID:a\r\nSUMMARY:Buy milk\r\nDUE;VALUE=DATE:20260331\r\n"));
    write(cal / "home/b.ics", todo("UID:b\r\nSUMMARY:Call Ann\r\nDUE:20260330T150000Z\r\n"));
    write(cal / "home/c.ics", todo("UID:c\r\nSUMMARY:Done already\r\nSTATUS:COMPLETED\r\n"));
    write(cal / "home/d.ics", todo("UID:d\r\nSUMMARY:Dropped\r\nSTATUS:CANCELLED\r\n"));
    write(cal / "home/e.ics", todo("UID:e\r\nSUMMARY:Ticked elsewhere\r\nCOMPLETED:20260329T100000Z\r\n"));
    // The year 9999 lies beyond what libical calls valid, so this due date must pass the store's
    // own range check.
    write(cal / "work/f.ics", todo("UID:f\r\nDUE:99991231T235959Z\r\n"));  // no summary, far away
    write(cal / "work/g.ics", "not a calendar at all");
    // A folder with nothing but events must not count as a reminder list.
    write(cal / "events/h.ics",
          "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:h\r\nDTSTART:20260330T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    VdirReminderStore store(loop, options());
    EXPECT_EQ(store.status(), CalendarAccess::fullAccess);
    auto open = store.incompleteReminders();
    // Buy milk, Call Ann and the untitled one; the three finished to-dos, the unreadable file and
    // the event drop out.
    ASSERT_EQ(open.size(), 3u);
    const Reminder* milk = find(open, "Buy milk");
    ASSERT_NE(milk, nullptr);
    EXPECT_FALSE(milk->hasTime);
    EXPECT_EQ(milk->due, TimeZone::utc().date(2026, 3, 31, 0, 0));
    EXPECT_EQ(milk->color, Color::sRGB(1, 0, 0));
    const Reminder* ann = find(open, "Call Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_TRUE(ann->hasTime);
    EXPECT_EQ(ann->due, TimeZone::utc().date(2026, 3, 30, 15, 0));
    const Reminder* untitled = find(open, "");
    ASSERT_NE(untitled, nullptr);
    // The work folder has no color file, so its reminder takes the fallback.
    EXPECT_EQ(untitled->color, colors::orange);
    EXPECT_TRUE(untitled->hasTime);
    EXPECT_EQ(untitled->due, TimeZone::utc().date(9999, 12, 31, 23, 59, 59));
}

TEST_F(VdirReminderStoreTest, AddingWritesAToDoThatLibicalReadsIntoTheFirstList) {
    fs::path cal = root / "calendars";
    write(cal / "a-list/one.ics", todo("UID:one\r\nSUMMARY:First\r\n"));
    write(cal / "b-list/two.ics", todo("UID:two\r\nSUMMARY:Second\r\n"));
    VdirReminderStore store(loop, options());
    // Comma, semicolon and line break are characters iCalendar escapes in text; reading the title
    // back shows that they survive the round trip.
    ASSERT_TRUE(store.add("Pay rent, gas; water\nand more"));
    // Counts on a-list coming before b-list in the store's order.
    ASSERT_EQ(fileCount(cal / "a-list"), 2u);
    EXPECT_EQ(fileCount(cal / "b-list"), 1u);
    for (auto& e : fs::directory_iterator(cal / "a-list")) {
        if (e.path().filename() == "one.ics") continue;
        auto document = IcsDocument::parse(*readFile(e.path()));
        ASSERT_TRUE(document);
        auto todos = document->components(ICAL_VTODO_COMPONENT);
        ASSERT_EQ(todos.size(), 1u);
        EXPECT_EQ(icsText(todos[0], ICAL_SUMMARY_PROPERTY), "Pay rent, gas; water\nand more");
        EXPECT_EQ(icalcomponent_get_status(todos[0]), ICAL_STATUS_NEEDSACTION);
        EXPECT_TRUE(icsText(todos[0], ICAL_UID_PROPERTY));
    }
    EXPECT_NE(find(store.incompleteReminders(), "Pay rent, gas; water\nand more"), nullptr);
}

TEST_F(VdirReminderStoreTest, TheFirstAddMakesARemindersList) {
    write(root / "calendars/events/h.ics",
          "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:h\r\nDTSTART:20260330T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    VdirReminderStore store(loop, options());
    EXPECT_TRUE(store.incompleteReminders().empty());
    ASSERT_TRUE(store.add("Water the plants"));
    // With only an events folder present, the add has to make a list of its own instead of writing
    // among the events.
    EXPECT_EQ(readFile(root / "calendars/reminders/displayname"), "Reminders");
    EXPECT_EQ(fileCount(root / "calendars/events"), 1u);
    ASSERT_EQ(store.incompleteReminders().size(), 1u);
    ASSERT_TRUE(store.add("Feed the cat"));
    // The displayname file and two to-dos: the second add reuses the list made by the first.
    EXPECT_EQ(fileCount(root / "calendars/reminders"), 3u);
}

TEST_F(VdirReminderStoreTest, CompletingRewritesTheFileAndKeepsTheRestOfIt) {
    fs::path file = root / "calendars/home/a.ics";
    write(file, todo("UID:a\r\nSUMMARY:Buy milk\r\nDESCRIPTION:semi-skimmed\r\nX-OTHER-TOOL:kept\r\n"));
    VdirReminderStore store(loop, options());
    auto open = store.incompleteReminders();
    ASSERT_EQ(open.size(), 1u);
    // No reminder carries this identifier, so the path must be refused although such a file
    // exists.
    EXPECT_FALSE(store.complete("/etc/passwd"));
    ASSERT_TRUE(store.complete(open[0].identifier));
    EXPECT_TRUE(store.incompleteReminders().empty());
    auto text = readFile(file);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("STATUS:COMPLETED"), std::string::npos);
    // 06:00:00 is the loop's clock, not the machine's. The digits also set this property apart
    // from the STATUS:COMPLETED line.
    EXPECT_NE(text->find("COMPLETED:20260330T060000Z"), std::string::npos);
    EXPECT_NE(text->find("semi-skimmed"), std::string::npos);
    EXPECT_NE(text->find("X-OTHER-TOOL:kept"), std::string::npos);
    // Still one file: the rewrite took the old one's place and left no temporary beside it.
    EXPECT_EQ(fileCount(root / "calendars"), 1u);
    // The rescan after the first completion took the reminder out of the open ones, so its
    // identifier no longer matches.
    EXPECT_FALSE(store.complete(open[0].identifier));  // already done
}

TEST_F(VdirReminderStoreTest, AReadOnlyListReportsTheFailureAndLosesNothing) {
    fs::path list = root / "calendars/home";
    write(list / "a.ics", todo("UID:a\r\nSUMMARY:Buy milk\r\n"));
    std::string before = *readFile(list / "a.ics");
    VdirReminderStore store(loop, options());
    // Taken before the folder is locked, so that the completion below fails on the save and not on
    // an unknown identifier.
    auto open = store.incompleteReminders();
    if (!setReadOnly(list, true)) GTEST_SKIP() << "no way to make a folder read-only here";
    EXPECT_FALSE(store.add("Anything"));
    EXPECT_FALSE(store.complete(open.at(0).identifier));
    // The checks before this are EXPECT because a failed ASSERT would leave the test early, with
    // the folder still locked against clean-up.
    setReadOnly(list, false);
    EXPECT_EQ(fileCount(list), 1u);
    EXPECT_EQ(readFile(list / "a.ics"), before);
    EXPECT_EQ(store.incompleteReminders().size(), 1u);
}

TEST_F(VdirReminderStoreTest, AnOutsideEditIsReadOnceItIsQuiet) {
    fs::path list = root / "calendars/home";
    write(list / "a.ics", todo("UID:a\r\nSUMMARY:Buy milk\r\n"));
    VdirReminderStore store(loop, options());
    int changes = 0;
    auto s = store.changed.subscribe([&] { ++changes; });
    write(list / "b.ics", todo("UID:b\r\nSUMMARY:Call Ann\r\n"));
    write(list / "a.ics", todo("UID:a\r\nSUMMARY:Buy oat milk\r\n"));
    loop.runUntilIdle();
    // 0.1 seconds is less than the settle time of 0.3, so the edits have been noticed but not yet
    // read.
    loop.advance(0.1);
    EXPECT_EQ(changes, 0);
    settle();
    // Two files were written, yet one notice follows: the burst shares a single settle timer.
    EXPECT_EQ(changes, 1);
    auto open = store.incompleteReminders();
    EXPECT_NE(find(open, "Call Ann"), nullptr);
    EXPECT_NE(find(open, "Buy oat milk"), nullptr);
    EXPECT_EQ(find(open, "Buy milk"), nullptr);
}

TEST_F(VdirReminderStoreTest, FiveThousandToDosInAListAreAllRead) {
    fs::path list = root / "calendars/big";
    for (int i = 0; i < 5000; ++i)
        write(list / (std::to_string(i) + ".ics"),
              todo("UID:" + std::to_string(i) + "\r\nSUMMARY:Item " + std::to_string(i) + "\r\n"));
    VdirReminderStore store(loop, options());
    EXPECT_EQ(store.incompleteReminders().size(), 5000u);
    // Noted after the first reading, so the reload is measured by itself: equal file keys must
    // lead to no further parse.
    size_t parses = store.parseCount();
    store.reload();
    EXPECT_EQ(store.parseCount(), parses);  // unchanged files are not read again
}
