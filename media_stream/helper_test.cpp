// The real helper: the Perl host loading the built library, playing a script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "media_stream/scripted_source.h"
#include "media_stream/testing/helper_run.h"
#include "platform/files.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using pelko::testing::HelperRun;
using nlohmann::json;

namespace {

// Each test drives a helper process through its input and reads its reports. Members are destroyed
// in reverse order, so the helper goes before the folder that holds its script and before the loop
// it uses.
class HelperTest : public ::testing::Test {
protected:
    // Starts the helper on a script of tracks (each a JSON object, or null).
    HelperRun& start(json tracks, bool playing = false) {
        json script{{"pid", 4242}, {"playing", playing}, {"tracks", std::move(tracks)}};
        // Written before the launch, since the helper gets just the path through its environment.
        platform::writeFileAtomically(dir / "script.json", script.dump());
        helper = std::make_unique<HelperRun>(loop, std::map<std::string, std::string>{
                                                       {ScriptedSource::scriptVariable, (dir / "script.json").string()}});
        return *helper;
    }
    static json track(const std::string& title, const std::string& art = "") {
        json t{{"title", title}, {"artist", "Artist"}, {"duration", 180.5}, {"elapsed", 1}};
        // Without art the key is left out altogether, rather than sent empty.
        if (!art.empty()) t["artwork"] = {{"bytes", platform::base64Encode(art)}};
        return t;
    }

    platform::SystemRunLoop loop;
    pelko::testing::TempDir dir;
    std::unique_ptr<HelperRun> helper;
};

TEST_F(HelperTest, ReportsAtStartAndSendsTheSameArtworkOnce) {
    auto& h = start(json::array({track("A", "cover"), nullptr, track("A", "cover")}), true);
    // "Y292ZXI=" is "cover" in base64.
    auto first = h.nextReport();
    EXPECT_EQ(first, (json{{"pid", 4242}, {"playing", true}, {"title", "A"}, {"artist", "Artist"},
                           {"duration", 180.5}, {"elapsed", 1}, {"artwork", "Y292ZXI="}}));
    h.write("update\n");
    auto second = h.nextReport();
    EXPECT_EQ(second["artworkUnchanged"], true);
    EXPECT_FALSE(second.contains("artwork"));
    // Unlike update, refresh brings the artwork in full although it has not changed.
    h.write("refresh\n");
    EXPECT_EQ(h.nextReport()["artwork"], "Y292ZXI=");

    h.write("next\n");  // nothing playing: only the two keys that are always there
    EXPECT_EQ(h.nextReport(), (json{{"pid", 4242}, {"playing", true}}));
    h.write("next\n");  // and the same cover is sent in full again
    EXPECT_EQ(h.nextReport()["artwork"], "Y292ZXI=");
    EXPECT_EQ(h.standardError(), "");
}

TEST_F(HelperTest, CommandSplitAcrossReadsRunsOnceAtItsLineFeed) {
    auto& h = start(json::array({track("A")}));
    ASSERT_EQ(h.nextReport()["playing"], false);
    // One write comes in one read, so the report proves that "tog" is waiting in the buffer.
    h.write("update\ntog");
    ASSERT_EQ(h.nextReport()["playing"], false);
    h.write("gle\n");
    EXPECT_EQ(h.nextReport()["playing"], true);
    // A second toggle would have turned playing back to false, so this further report shows that
    // the command ran once.
    h.write("update\n");
    EXPECT_EQ(h.nextReport()["playing"], true);

    // A line longer than one 512-byte read.
    h.write("seek " + std::string(600, ' ') + "30\n");
    // The line is 5 + 600 + 2 characters and a line feed, 608 bytes, so it must be joined from at
    // least two reads; the spaces before the number are skipped.
    EXPECT_EQ(h.nextReport()["elapsed"], 30);
}

TEST_F(HelperTest, WordsAreTrimmedOfSpacesAndTabsOnly) {
    auto& h = start(json::array({track("1"), track("2"), track("3"), track("4")}));
    ASSERT_EQ(h.nextReport()["title"], "1");
    // "Next" has the wrong case and "next\r" keeps its carriage return, so neither is a command.
    // The third word is trimmed to "next" and moves from track 1 to 2.
    h.write("Next\nnext\r\n \t next\t \nupdate\n");
    h.write("update\n");
    // One report for the accepted next and one for each update. Had another word counted, a title
    // would be "3" or "4", which is why the script has four tracks.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.nextReport()["title"], "2") << i;
}

TEST_F(HelperTest, SeekTakesTheNumberAfterItsPrefix) {
    auto& h = start(json::array({track("A")}));
    // Takes the report sent at start, so that the next one read answers the seek.
    h.nextReport();
    h.write("seek 12.5\n");
    EXPECT_EQ(h.nextReport()["elapsed"], 12.5);
    h.write("seek\nupdate\n");  // the bare word does nothing
    EXPECT_EQ(h.nextReport()["elapsed"], 12.5);
    // Text that is no number counts as 0 instead of being ignored: elapsed goes from 12.5 to 0.
    h.write("seek abc\n");
    EXPECT_EQ(h.nextReport()["elapsed"], 0);
}

TEST_F(HelperTest, EndsWithStatusZeroWhenTheInputCloses) {
    // 100,000 bytes become 133,336 base64 characters, so the 50 refreshes below ask for over 6 MB
    // of reports. The input may thus close with output still pending, and the exit must be an
    // orderly one even then.
    auto& h = start(json::array({track("A", std::string(100'000, 'x'))}));
    ASSERT_TRUE(h.nextReport().is_object());
    std::string many;
    for (int i = 0; i < 50; ++i) many += "refresh\n";
    h.write(many);
    h.closeInput();
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_EQ(h.standardError(), "");
}

TEST_F(HelperTest, MissingSourceEndsWithStatusTwoAndOneMessage) {
    // Built without start(), which would have written a script; the path names a file that does
    // not exist.
    helper = std::make_unique<HelperRun>(
        loop, std::map<std::string, std::string>{{ScriptedSource::scriptVariable, (dir / "absent.json").string()}});
    EXPECT_EQ(helper->waitForExit(), 2);
    EXPECT_EQ(helper->standardError(), "PelkoMedia: MediaRemote functions missing\n");
    EXPECT_EQ(helper->output(), "");
    EXPECT_EQ(helper->reportsTaken(), 0u);
}

}  // namespace
