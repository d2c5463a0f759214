/*
 * Checks the now-playing client at three depths. The fixture tests replace the process with a
 * scripted launcher and move a manual clock, so lines, commands, restarts and giving up are tested
 * without waiting. The decoding and ownership tests call the static functions directly with
 * literal lines and in-memory application lists. The helper tests start the Perl host as a child
 * process and wait for its reports up to a time limit; the kill test combines such children with
 * the manual clock.
 */
#include "media/system_now_playing.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>

#include "media/testing/fake_helper.h"
#include "platform/files.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using platform::ManualRunLoop;
using Update = SystemNowPlaying::Update;
using Kind = Update::Artwork::Kind;
using pelko::testing::FakeLauncher;

namespace {

// Records what the client tells its owner. The loop and the launcher are declared before the
// client because it is built from them, and nothing is launched until a test calls start().
class SystemNowPlayingTest : public ::testing::Test {
protected:
    SystemNowPlayingTest() {
        client.onUpdate = [this](const Update& u) { updates.push_back(u); };
        client.onFailure = [this] { ++failures; };
    }

    ManualRunLoop loop;
    FakeLauncher fake;
    // The path is just passed on as an argument, so no file has to exist there.
    SystemNowPlaying client{loop, fake.launcher(), std::filesystem::path("/opt/pelko/libPelkoMedia.so")};
    std::vector<Update> updates;
    int failures = 0;
};

TEST_F(SystemNowPlayingTest, StartsThePerlHostWithTheFiveLineLoaderAndTheLibrary) {
    client.start();
    client.start();  // one runs already
    ASSERT_EQ(fake.launches.size(), 1u);
    EXPECT_EQ(fake.last().executable, "/usr/bin/perl");
    // The loader is one argument after "-e", line feeds included, and the library path follows as
    // the script's $ARGV[0]. The comparison is exact, so a change to the script has to be made
    // here too.
    EXPECT_EQ(fake.last().arguments,
              (std::vector<std::string>{
                  "-e",
                  "use DynaLoader;\n"
                  "my $lib = DynaLoader::dl_load_file($ARGV[0], 0) or die DynaLoader::dl_error();\n"
                  "my $sym = DynaLoader::dl_find_symbol($lib, \"pelko_media_stream\") or die \"pelko_media_stream "
                  "missing\";\n"
                  "DynaLoader::dl_install_xsub(\"main::stream\", $sym);\n"
                  "main::stream();",
                  "/opt/pelko/libPelkoMedia.so"}));
}

TEST_F(SystemNowPlayingTest, CommandsAreWrittenAsLinesOnlyWhileAHelperRuns) {
    // Sent before any helper runs, so it is dropped, not queued: the text written later holds a
    // single "toggle".
    client.send("toggle");
    client.start();
    client.send("toggle");
    client.send(SystemNowPlaying::seekCommand(12.5));
    EXPECT_EQ(fake.last().written, "toggle\nseek 12.50\n");
    fake.exit();
    client.send("next");
    // last() still names the ended launch, so unchanged text shows that "next" was not written to
    // it.
    EXPECT_EQ(fake.last().written, "toggle\nseek 12.50\n");
}

TEST_F(SystemNowPlayingTest, SeekCommandHasTwoDecimals) {
    EXPECT_EQ(SystemNowPlaying::seekCommand(0), "seek 0.00");
    EXPECT_EQ(SystemNowPlaying::seekCommand(3.14159), "seek 3.14");
    // Rounding can carry into the whole seconds.
    EXPECT_EQ(SystemNowPlaying::seekCommand(59.999), "seek 60.00");
    EXPECT_EQ(SystemNowPlaying::seekCommand(1234.5), "seek 1234.50");
}

TEST_F(SystemNowPlayingTest, ReportsAreDecodedAtTheirLineFeed) {
    client.start();
    fake.say("{\"title\":\"A\",\"pl");
    EXPECT_TRUE(updates.empty());
    // This chunk completes A, then brings B, three lines that are no object (plain words, an
    // array, an empty line), C, and the start of one more. That makes three updates, and the bad
    // lines do not stop the ones after them.
    fake.say("aying\":true}\n{\"title\":\"B\"}\nnot json\n[1]\n\n{\"title\":\"C\"}\n{\"title\":");
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].title, "A");
    EXPECT_TRUE(updates[0].playing);
    EXPECT_EQ(updates[1].title, "B");
    EXPECT_EQ(updates[2].title, "C");

    fake.exit();  // the unfinished line goes with the helper
    loop.advance(2);
    // Had the tail survived the exit, this would complete {"title":"D"} and give a fourth update;
    // alone it is no object.
    fake.say("\"D\"}\n");
    EXPECT_EQ(updates.size(), 3u);
}

TEST_F(SystemNowPlayingTest, RestartsTwoSecondsAfterAnExit) {
    client.start();
    fake.exit();
    EXPECT_FALSE(client.isRunning());
    // The two steps bracket the delay: 1.99 s is still short of it, 2.01 s is past it.
    loop.advance(1.99);
    EXPECT_EQ(fake.launches.size(), 1u);
    loop.advance(0.02);
    EXPECT_EQ(fake.launches.size(), 2u);
    EXPECT_TRUE(client.isRunning());
    EXPECT_EQ(failures, 0);
}

TEST_F(SystemNowPlayingTest, FifthExitInARowReportsFailureOnceAndStopsRetrying) {
    client.start();
    for (int i = 0; i < 4; ++i) {
        fake.say("garbage\n");  // does not count as a report
        fake.exit();
        loop.advance(2);
    }
    // The first launch and four restarts; four ends are still below the limit.
    EXPECT_EQ(fake.launches.size(), 5u);
    EXPECT_EQ(failures, 0);
    fake.exit();
    EXPECT_EQ(failures, 1);
    // A minute of virtual time would run any restart still scheduled.
    loop.advance(60);
    EXPECT_EQ(fake.launches.size(), 5u);
    EXPECT_EQ(failures, 1);

    client.start();  // a later start launches again, with the count kept
    EXPECT_EQ(fake.launches.size(), 6u);
    fake.exit();
    // The count went from 5 to 6, so this one end is enough to fail again.
    EXPECT_EQ(failures, 2);
}

TEST_F(SystemNowPlayingTest, ADecodedReportStartsAFreshSeriesOfFive) {
    client.start();
    for (int i = 0; i < 4; ++i) {
        fake.exit();
        loop.advance(2);
    }
    // An empty object is still a report, even though every field keeps its default, so the count
    // returns to zero.
    fake.say("{}\n");
    EXPECT_EQ(client.failures(), 0);
    for (int i = 0; i < 4; ++i) {
        fake.exit();
        loop.advance(2);
    }
    EXPECT_EQ(failures, 0);
    // One launch by start() and four restarts in each of the two series: 1 + 4 + 4.
    EXPECT_EQ(fake.launches.size(), 9u);
    fake.exit();
    EXPECT_EQ(failures, 1);
}

TEST_F(SystemNowPlayingTest, MissingLibraryOrFailedLaunchFailsAtOnceWithoutRetry) {
    SystemNowPlaying noLibrary{loop, fake.launcher(), std::nullopt};
    int noLibraryFailures = 0;
    noLibrary.onFailure = [&] { ++noLibraryFailures; };
    noLibrary.start();
    EXPECT_EQ(noLibraryFailures, 1);
    EXPECT_TRUE(fake.launches.empty());

    fake.refuse = true;
    client.start();
    EXPECT_EQ(failures, 1);
    // failures() counts ends of a running helper; a launch that was refused is reported to the
    // owner but not counted.
    EXPECT_EQ(client.failures(), 0);
    loop.advance(10);
    EXPECT_EQ(failures, 1);
}

TEST(SystemNowPlayingUpdateTest, ReadsEachKeyOfItsKindOnly) {
    auto u = SystemNowPlaying::decode(
        R"({"pid":4242,"playing":true,"title":"T","artist":"A","album":"L","duration":200.5,"elapsed":3,)"
        R"("rate":1,"timestamp":1767225600.5,"artwork":"AAEC"})");
    ASSERT_TRUE(u);
    // "AAEC" stands for the bytes 0, 1 and 2, so the expected string needs an explicit length to
    // get past its leading NUL. The "rate" member is not read and changes nothing.
    EXPECT_EQ(*u, (Update{4242, true, "T", "A", "L", 200.5, 3, 1767225600.5, {Kind::newImage, std::string("\0\1\2", 3)}}));

    // Every member here has a type its field does not accept, and the result equals a default
    // Update: a bad member costs its own field, not the report.
    auto wrong = SystemNowPlaying::decode(
        R"({"pid":"1","playing":1,"title":5,"artist":null,"album":[],"duration":"2","elapsed":true,"timestamp":"x"})");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(*wrong, Update{});
    EXPECT_EQ(SystemNowPlaying::decode(R"({"pid":12.9})")->pid, 12);
}

// One report line with the artwork expected from it. The bytes are compared as a C string, so a
// case cannot expect a picture that contains a NUL.
struct ArtworkCase {
    const char* report;
    Kind kind;
    const char* bytes;
};
class ArtworkDecoding : public ::testing::TestWithParam<ArtworkCase> {};
TEST_P(ArtworkDecoding, TakesStrictBase64FirstThenTheUnchangedFlag) {
    auto u = SystemNowPlaying::decode(GetParam().report);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->artwork.kind, GetParam().kind) << GetParam().report;
    EXPECT_EQ(u->artwork.bytes, GetParam().bytes) << GetParam().report;
}
// In none of these lines does a comma stand before "artwork", so they all take decode()'s full
// parse, not its shortcut. "Y2 9ZXI=" and "Y2=9ZXI=" have eight characters and pass the length
// test, so it is the alphabet that refuses them; "Y292ZXI" fails by its length of seven.
INSTANTIATE_TEST_SUITE_P(
    Reports, ArtworkDecoding,
    ::testing::Values(ArtworkCase{R"({"artwork":"Y292ZXI=","artworkUnchanged":true})", Kind::newImage, "cover"},
                      ArtworkCase{R"({"artwork":"Y292ZXI","artworkUnchanged":true})", Kind::unchanged, ""},
                      ArtworkCase{R"({"artwork":"Y292\nZXI=","artworkUnchanged":true})", Kind::unchanged, ""},
                      ArtworkCase{R"({"artwork":"Y2 9ZXI=","artworkUnchanged":true})", Kind::unchanged, ""},
                      ArtworkCase{R"({"artwork":"Y2=9ZXI=","artworkUnchanged":true})", Kind::unchanged, ""},
                      ArtworkCase{R"({"artwork":"Y292ZXI="})", Kind::newImage, "cover"},
                      ArtworkCase{R"({"artwork":"QUFBQQ=="})", Kind::newImage, "AAAA"},
                      ArtworkCase{R"({"artwork":"QUFB"})", Kind::newImage, "AAA"},
                      ArtworkCase{R"({"artwork":"QUFB===="})", Kind::none, ""},
                      ArtworkCase{R"({"artwork":"Y29"})", Kind::none, ""},
                      ArtworkCase{R"({"artwork":7,"artworkUnchanged":true})", Kind::unchanged, ""},
                      ArtworkCase{R"({"artworkUnchanged":1})", Kind::none, ""},
                      ArtworkCase{R"({"artworkUnchanged":false})", Kind::none, ""},
                      ArtworkCase{R"({})", Kind::none, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Aims at the shortcut for artwork at the end of the line: whatever it accepts or passes on must
// read as a parse of the whole line would.
TEST(SystemNowPlayingUpdateTest, ArtworkAtTheEndReadsAsInTheWholeLine) {
    struct Case {
        std::string_view line;
        std::optional<std::string> title;  // none: the line is not a report
        Kind kind;
    };
    // An escaped marker inside a title has backslashes before its quotes and so does not match.
    // The lines with a nested object or an open array must not become valid through the brace that
    // decode() adds, and {, must not pass as an empty object. The two lines with a NUL carry their
    // length because a view made from the pointer alone would end at it.
    const Case cases[] = {
        {R"({"title":"a","artwork":"Y292ZXI="})", "a", Kind::newImage},
        {R"({"title":"a,\"artwork\":\"","artwork":"Y292ZXI="})", "a,\"artwork\":\"", Kind::newImage},
        {R"({"title":"a\\","artwork":"Y292ZXI="})", "a\\", Kind::newImage},
        {R"({"artwork":"QUFB","artwork":"Y292ZXI="})", "", Kind::newImage},
        {R"({"title":"a","artwork":"Y292ZXI=","artworkUnchanged":true})", "a", Kind::newImage},
        {R"({"title":"a","artwork":"Y29","artworkUnchanged":true})", "a", Kind::unchanged},
        {R"({"title":"a","artwork":"Y292ZXI=\n"})", "a", Kind::none},
        {R"({"t":{"x":1,"artwork":"Y292ZXI="}})", "", Kind::none},
        {R"({"t":{"x":1,"artwork":"Y292ZXI="})", std::nullopt, Kind::none},
        {R"([{"x":1,"artwork":"Y292ZXI="})", std::nullopt, Kind::none},
        {R"({"title":",\"artwork\":\"Y292ZXI=\"})", std::nullopt, Kind::none},
        {R"({"title":"a","artwork":"})", std::nullopt, Kind::none},
        {R"({,"artwork":"Y292ZXI="})", std::nullopt, Kind::none},
        {std::string_view("{\"pid\":1}\0{\"title\":\"b\",\"artwork\":\"Y292ZXI=\"}", 44), std::nullopt, Kind::none},
        {std::string_view("{\"pid\":1}\0", 10), std::nullopt, Kind::none},
        {R"({ ,"artwork":"Y292ZXI="})", std::nullopt, Kind::none},
    };
    for (auto& c : cases) {
        auto u = SystemNowPlaying::decode(c.line);
        // Stops the test when the two disagree, so the title is not read from an empty optional
        // below.
        ASSERT_EQ(u.has_value(), c.title.has_value()) << c.line;
        if (!u) continue;
        EXPECT_EQ(u->title, *c.title) << c.line;
        EXPECT_EQ(u->artwork.kind, c.kind) << c.line;
        if (c.kind == Kind::newImage) {
            EXPECT_EQ(u->artwork.bytes, "cover") << c.line;
        }
    }
}

// The real helper: the Perl host with the built library, playing a script.
TEST(SystemNowPlayingHelperTest, DecodesTheHelpersReportsAndSendsItCommands) {
    platform::SystemRunLoop loop;
    pelko::testing::TempDir dir;
    platform::writeFileAtomically(dir / "script.json", R"({"pid":77,"playing":false,"tracks":[
        {"title":"Song","duration":90,"artwork":{"bytes":"Y292ZXI="}}]})");
    // Set before start(), because the child takes its environment at launch.
    pelko::testing::ScopedEnv script("PELKO_MEDIA_SCRIPT", (dir / "script.json").c_str());
#ifdef PELKO_HELPER_PRELOAD
    pelko::testing::ScopedEnv preload("LD_PRELOAD", PELKO_HELPER_PRELOAD);
#endif
    // The library is named directly, so the test does not depend on setStartsHelper().
    SystemNowPlaying client{loop, SystemNowPlaying::processLauncher(loop), std::filesystem::path(PELKO_MEDIA_LIBRARY)};
    std::vector<Update> updates;
    client.onUpdate = [&](const Update& u) { updates.push_back(u); };
    // The count is the total since the start, not the number of new reports, so the calls below
    // ask for 1, 2 and 3.
    auto waitFor = [&](size_t count) {
        return loop.runWhileWaiting([&] { return updates.size() >= count; }, pelko::testing::liveLimit);
    };

    client.start();
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(updates[0], (Update{77, false, "Song", "", "", 90, 0, std::nullopt, {Kind::newImage, "cover"}}));
    client.send("toggle");
    ASSERT_TRUE(waitFor(2));
    EXPECT_TRUE(updates[1].playing);
    // The picture was in the first report, so the second just says that it still holds.
    EXPECT_EQ(updates[1].artwork.kind, Kind::unchanged);
    // Asks for a full report, which brings the picture again although it has not changed.
    client.send("refresh");
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(updates[2].artwork.kind, Kind::newImage);
    EXPECT_EQ(client.failures(), 0);
}

TEST(SystemNowPlayingHelperTest, AHelperThatEndsIsCountedAndRestartsLater) {
    platform::SystemRunLoop loop;
    pelko::testing::ScopedEnv script("PELKO_MEDIA_SCRIPT", "/nonexistent/script.json");
#ifdef PELKO_HELPER_PRELOAD
    pelko::testing::ScopedEnv preload("LD_PRELOAD", PELKO_HELPER_PRELOAD);
#endif
    SystemNowPlaying client{loop, SystemNowPlaying::processLauncher(loop), std::filesystem::path(PELKO_MEDIA_LIBRARY)};
    client.start();
    ASSERT_TRUE(loop.runWhileWaiting([&] { return client.failures() == 1; }, pelko::testing::liveLimit));
    // The restart lies 2 s ahead on this loop, so right after the first end no helper runs.
    EXPECT_FALSE(client.isRunning());
}

// Our children as the kernel lists them (a zombie stays listed until it is reaped).
std::vector<pid_t> children() {
    // The kernel keeps this list per thread, so it covers the children started by the calling
    // thread.
    std::ifstream list("/proc/self/task/" + std::to_string(::gettid()) + "/children");
    std::vector<pid_t> pids;
    for (pid_t pid; list >> pid;) pids.push_back(pid);
    return pids;
}

size_t openDescriptors() {
    // The iterator's own descriptor is in the count. It is there in both counts that the kill test
    // compares, so it cancels out.
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// The real helper killed with SIGKILL a hundred times at random moments, the client on virtual
// time: each end is counted, a report starts a fresh series, a new helper runs 2 s after an
// end and reports, five ends in a row give up until the owner starts it again, and no child
// or descriptor is left behind.
TEST(SystemNowPlayingHelperTest, SurvivesAHundredKillsAtRandomMoments) {
    ManualRunLoop loop;
    pelko::testing::TempDir dir;
    platform::writeFileAtomically(dir / "script.json", R"({"pid":77,"playing":false,"tracks":[{"title":"Song"}]})");
    pelko::testing::ScopedEnv script("PELKO_MEDIA_SCRIPT", (dir / "script.json").c_str());
#ifdef PELKO_HELPER_PRELOAD
    pelko::testing::ScopedEnv preload("LD_PRELOAD", PELKO_HELPER_PRELOAD);
#endif
    // Taken before the client exists and compared after the inner block has destroyed it, so a
    // descriptor left over from any of the launches would show.
    const size_t descriptors = openDescriptors();
    {
        SystemNowPlaying client{loop, SystemNowPlaying::processLauncher(loop),
                                std::filesystem::path(PELKO_MEDIA_LIBRARY)};
        size_t updates = 0;
        int gaveUp = 0;
        client.onUpdate = [&](const Update&) { ++updates; };
        client.onFailure = [&] { ++gaveUp; };
        // Real time for the helper's own work, bounded; virtual time stands still meanwhile.
        auto waitUntil = [&](const std::function<bool()>& done) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(pelko::testing::liveLimit);
            while (!done() && std::chrono::steady_clock::now() < deadline) loop.waitForFiles(0.5);
            return done();
        };

        // The seed is fixed, so the chosen moments repeat from run to run with the same standard
        // library; how far the helper has come at the kill still varies.
        std::mt19937 random(26);
        // The order matters: a drawn number from 0 to 3 is cast to this type.
        enum Moment { atLaunch, afterReport, afterCommand, commandInFlight };
        int series = 0, expectedGaveUp = 0;
        size_t before = updates;  // the reports before this helper's launch
        client.start();
        for (int round = 0; round < 100; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(client.isRunning());
            // Rounds 40 to 44 end before any report, so the client gives up once on the way.
            auto moment = round >= 40 && round < 45 ? atLaunch : Moment(std::uniform_int_distribution(0, 3)(random));
            if (moment != atLaunch) {
                ASSERT_TRUE(waitUntil([&] { return updates > before; }))
                    << "no report; the helper " << (client.isRunning() ? "runs" : "ended") << ", children " << children().size();
            }
            // With commandInFlight the test does not wait for the answer, so the kill may come
            // before, during or after the helper's work on the command.
            if (moment == afterCommand || moment == commandInFlight) client.send("toggle");
            if (moment == afterCommand) {
                size_t reported = updates;
                ASSERT_TRUE(waitUntil([&] { return updates > reported; }));
            }
            // Exactly one child means that the signal below hits the current helper and that the
            // earlier ones have been reaped.
            ASSERT_EQ(children().size(), 1u);
            ::kill(children()[0], SIGKILL);
            ASSERT_TRUE(waitUntil([&] { return !client.isRunning(); }));

            // Worked out after the end, not from the chosen moment, because a report may still
            // arrive while the test waits for the exit. If one came since the launch, failures_
            // was zeroed and this end counts as 1; otherwise the series goes on.
            series = updates > before ? 1 : series + 1;
            EXPECT_EQ(client.failures(), series);
            before = updates;
            if (series >= 5) {
                EXPECT_EQ(gaveUp, ++expectedGaveUp);
                loop.advance(60);
                EXPECT_FALSE(client.isRunning()) << "restarted after giving up";
                // The series is not reset here because the client keeps its count too: another end
                // without a report would give up again at 6.
                client.start();
            } else {
                loop.advance(1.99);
                EXPECT_FALSE(client.isRunning());
                loop.advance(0.01);
                EXPECT_TRUE(client.isRunning()) << "not restarted 2 s after its end";
            }
        }
        EXPECT_GE(expectedGaveUp, 1);
        // The last round ended with an exit, so failures() was at least 1; zero now proves that
        // the newest helper has reported.
        ASSERT_TRUE(waitUntil([&] { return updates > 0 && client.failures() == 0; }));
    }
    // The client was destroyed while its helper ran, so this also checks that the destructor
    // leaves no running or unreaped child.
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(openDescriptors(), descriptors);
}

}  // namespace

TEST(SystemNowPlayingOwnerTest, ResponsibleAppFirstThenOuterBundleThenItself) {
    using platform::RunningApp;
    platform::MemoryRunningApps apps;
    RunningApp outer{10, "com.example.Outer", "/Applications/Outer.app"};
    RunningApp helper{11, "com.example.Outer.Helper", "/Applications/Outer.app/Contents/Helpers/Helper.app"};
    RunningApp plain{12, "player", "/usr/bin/player"};
    apps.apps = {outer, helper, plain};
    // Gives the outer path an identifier, which owningApp() then looks for among the running
    // applications.
    apps.bundles = {{"/Applications/Outer.app", "com.example.Outer"}};

    // No usable responsibility answer: the outermost bundle's running application.
    EXPECT_EQ(SystemNowPlaying::owningApp(11, apps), outer);
    // A responsible application with an identifier wins.
    apps.responsible = {{11, 12}};
    // The helper's path still lies inside the outer bundle, so this shows that the responsible
    // application is asked first.
    EXPECT_EQ(SystemNowPlaying::owningApp(11, apps), plain);
    // A responsible pid that is no application falls through to the process itself.
    apps.responsible = {{12, 99}};
    // The path has no ".app/" in it, so the bundle step finds nothing either.
    EXPECT_EQ(SystemNowPlaying::owningApp(12, apps), plain);
    // Nothing is listed under 42, neither as responsible nor as an application.
    EXPECT_EQ(SystemNowPlaying::owningApp(42, apps), std::nullopt);
}
