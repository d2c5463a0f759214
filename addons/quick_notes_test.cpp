// The quick note on a file of a temporary folder: read once, saved once 0.5 s after a burst
// of changes, flushed at once, never saved in demonstration or over a file it could not read.
#include "addons/quick_notes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/application.h"
#include "platform/files.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

struct QuickNotesTest : ::testing::Test {
    platform::ManualRunLoop loop;
    testing::TempDir dir;
    fs::path file = dir / "deep/folder/Notes.txt";

    // How often the note file was replaced: each atomic write is a new inode.
    int writes() {
        struct stat s {};
        if (::stat(file.c_str(), &s) != 0) return writesSeen;
        if (s.st_ino != lastInode) ++writesSeen, lastInode = s.st_ino;
        return writesSeen;
    }
    ino_t lastInode = 0;
    int writesSeen = 0;
};

TEST_F(QuickNotesTest, ATextSurvivesANewModelAndBurstsSaveOnceHalfASecondAfterTheLast) {
    {
        QuickNotes notes(loop, file);
        EXPECT_EQ(notes.text.get(), "");
        EXPECT_FALSE(notes.unreadable.get());
        notes.text = "B";
        loop.advance(0.3);
        notes.text = "Bu";
        loop.advance(0.3);
        notes.text = "Buy milk \xF0\x9F\xA5\x9B";
        loop.advance(0.49);
        EXPECT_EQ(writes(), 0);
        loop.advance(0.02);
        EXPECT_EQ(writes(), 1);
        notes.text = "Buy milk \xF0\x9F\xA5\x9B";  // the same text again: nothing to save
        EXPECT_FALSE(notes.hasPendingSave());
        notes.flush();  // nothing pending: nothing written
        loop.advance(1);
        EXPECT_EQ(writes(), 1);
    }
    QuickNotes again(loop, file);
    EXPECT_EQ(again.text.get(), "Buy milk \xF0\x9F\xA5\x9B");
    EXPECT_EQ(platform::readFile(file), "Buy milk \xF0\x9F\xA5\x9B");  // nothing added to it
}

TEST_F(QuickNotesTest, FlushAndTheEndOfTheProgramSaveAtOnceButNeverADemonstration) {
    QuickNotes notes(loop, file);
    notes.text = "one";
    notes.flush();
    EXPECT_EQ(platform::readFile(file), "one");
    EXPECT_FALSE(notes.hasPendingSave());
    notes.text = "two";
    platform::application::willTerminate().send();
    EXPECT_EQ(platform::readFile(file), "two");

    notes.isDemo = true;
    notes.text = "Gift ideas";
    EXPECT_FALSE(notes.hasPendingSave());
    platform::application::willTerminate().send();
    loop.advance(1);
    EXPECT_EQ(platform::readFile(file), "two");
}

TEST_F(QuickNotesTest, AFileThatCannotBeReadIsNeverSavedOverButSetAsideForANewNote) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"not UTF-8", [](const fs::path& f) { platform::writeFileAtomically(f, "caf\xE9 au lait"); }},
        {"a folder", [](const fs::path& f) { fs::create_directories(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir here;
        fs::path f = here / "Notes.txt";
        c.make(f);
        QuickNotes notes(loop, f);
        EXPECT_EQ(notes.text.get(), "");
        EXPECT_TRUE(notes.unreadable.get());
        notes.text = "x";
        notes.text = "";  // typed and removed again: still nothing worth more than the old file
        loop.advance(1);
        EXPECT_TRUE(notes.unreadable.get());
        EXPECT_FALSE(notes.setAside());
        notes.text = "fresh";
        loop.advance(1);
        ASSERT_TRUE(notes.setAside());
        EXPECT_TRUE(fs::exists(*notes.setAside()));
        EXPECT_FALSE(notes.unreadable.get());
        EXPECT_EQ(platform::readFile(f), "fresh");
    }
    // The old bytes are all still there.
    testing::TempDir here;
    fs::path f = here / "Notes.txt";
    platform::writeFileAtomically(f, "caf\xE9");
    QuickNotes notes(loop, f);
    notes.text = "new";
    notes.flush();
    EXPECT_EQ(platform::readFile(*notes.setAside()), "caf\xE9");
}

}  // namespace
}  // namespace pelko
