/*
 * Checks the format of a line, appending, the files of the area loggers and the behaviour when the
 * folder cannot be made. The fixture pins the time zone to UTC and keeps the default locale to put
 * back afterwards, since the text of a line depends on both.
 */
#include "core/diagnostic_log.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <ctime>
#include <regex>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

namespace pelko {
namespace {

// 2026-12-21 14:30:05 UTC
constexpr Date afternoon = 1'797'863'405;

class DiagnosticLogTest : public ::testing::Test {
protected:
    DiagnosticLogTest() : zone("TZ", "UTC") {
        // Makes the C library read the TZ value that `zone` has just set.
        tzset();
        saved = icu::Locale::getDefault();
    }
    ~DiagnosticLogTest() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
        tzset();
    }
    // Changes the default locale of the whole process, which is why the destructor restores the
    // saved one.
    void useLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    pelko::testing::ScopedEnv zone;
    icu::Locale saved;
};

TEST_F(DiagnosticLogTest, ALineIsTheTimeWithSecondsTwoSpacesAndTheMessage) {
    useLocale("en_GB");
    EXPECT_EQ(DiagnosticLog::line(afternoon, "Launch at Login enabled"), "14:30:05  Launch at Login enabled\n");
    useLocale("en_US");
    // The twelve-hour style (its space before PM may be a narrow one).
    EXPECT_TRUE(std::regex_match(DiagnosticLog::line(afternoon, "x"), std::regex("2:30:05.+PM  x\n")))
        << DiagnosticLog::line(afternoon, "x");
}

TEST_F(DiagnosticLogTest, NoticesAreAppendedAndAMissingFileIsCreated) {
    useLocale("en_GB");
    // A clock that moves only when told to: notices carry 14:30:05 until advance(2) makes it
    // 14:30:07.
    platform::ManualRunLoop loop{afternoon};
    platform::RunLoop::setMain(&loop);
    DiagnosticLog log("test", "test.log");
    EXPECT_EQ(log.file, platform::paths::logs() / "test.log");
    // Text already in the file shows that a notice is added after it and does not replace it.
    platform::writeFileAtomically(log.file, "earlier line\n");
    log.notice("one");
    loop.advance(2);
    log.notice("two");
    EXPECT_EQ(platform::readFile(log.file), "earlier line\n14:30:05  one\n14:30:07  two\n");

    // The logger keeps only the path, so the next notice can create the file anew. The clock has
    // not moved since "two", hence 14:30:07 again.
    std::filesystem::remove(log.file);
    log.notice("after deletion");
    EXPECT_EQ(platform::readFile(log.file), "14:30:07  after deletion\n");
    // `loop` is a local variable, so it must not stay installed as the main loop after the test
    // ends.
    platform::RunLoop::setMain(nullptr);
}

TEST_F(DiagnosticLogTest, TheAreaLogsShareTheirFiles) {
    EXPECT_EQ(appLog().file, lockLog().file);
    EXPECT_EQ(appLog().file.filename(), "pelko.log");
    EXPECT_EQ(airPodsLog().file.filename(), "airpods.log");
    EXPECT_EQ(artLog().category, "lock");
    EXPECT_EQ(updateLog().category, "updates");
    EXPECT_EQ(spotlightLog().category, "spotlight");
}

TEST_F(DiagnosticLogTest, AnUnwritableFolderLosesTheLineQuietly) {
    pelko::testing::TempDir dir;
    // A regular file stands where a directory is needed, so creating the folder beneath it fails.
    platform::writeFileAtomically(dir / "state", "a file where the folder should be");
    // Set before the logger is built, because the constructor is what looks up the folder.
    pelko::testing::ScopedEnv state("XDG_STATE_HOME", (dir / "state").c_str());
    DiagnosticLog log("test", "test.log");
    log.notice("lost");
    EXPECT_FALSE(platform::readFile(log.file).has_value());
}

}  // namespace
}  // namespace pelko
