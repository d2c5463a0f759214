/*
 * Checks the free functions against literal values, and MediaStream by running it over a
 * ScriptedSource and reading the lines it writes. Harness joins the two: the source's
 * notifications call emit, so a command that changes the scripted state shows up as a new line.
 * The tests feed text to ingest or call emit directly, then look at the number of lines, the last
 * report or the artwork hash.
 */
#include "media_stream/media_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "media_stream/scripted_source.h"

using namespace pelko;
using platform::Bytes;
using platform::DateValue;
using Info = NowPlayingSource::Info;

namespace {

uint64_t hashOf(std::string_view text) { return fnv1a64(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

TEST(MediaStreamTest, HashIsSixtyFourBitFnv1a) {
    // Empty input skips the loop, so the starting value comes back unchanged.
    EXPECT_EQ(hashOf(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(hashOf("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(hashOf("foobar"), 0x85944171f73967e8ULL);
}

struct SeekCase {
    const char* argument;
    double seconds;
};
class SeekNumber : public testing::TestWithParam<SeekCase> {};
TEST_P(SeekNumber, ReadsTheLongestLeadingDecimalNumber) {
    EXPECT_DOUBLE_EQ(seekSeconds(GetParam().argument), GetParam().seconds) << GetParam().argument;
}
// The tab case gives 0 because only spaces are skipped, and "0x10" gives 0 because reading stops
// at the x. Cases are named by index, as test names cannot hold characters such as the point or
// the minus sign.
INSTANTIATE_TEST_SUITE_P(Arguments, SeekNumber,
                         testing::Values(SeekCase{"12.5", 12.5}, SeekCase{"   7", 7}, SeekCase{"abc", 0},
                                         SeekCase{"", 0}, SeekCase{"-3", -3}, SeekCase{"+2.5e1", 25},
                                         SeekCase{"1e", 1}, SeekCase{"2E-1x", 0.2}, SeekCase{".5", 0.5},
                                         SeekCase{"5.", 5}, SeekCase{"12.5xyz", 12.5}, SeekCase{"\t5", 0},
                                         SeekCase{"1,5", 1}, SeekCase{"-", 0}, SeekCase{"inf", 0},
                                         SeekCase{"nan", 0}, SeekCase{"0x10", 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MediaStreamTest, SeekNumberTooLargeForADoubleIsInfinite) {
    // Both numbers are out of range for from_chars; the "e-" in the second is what turns the
    // result into 0 instead of infinity.
    EXPECT_EQ(seekSeconds("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(seekSeconds("1e-999"), 0);
}

TEST(MediaStreamTest, TrimsOnlySpacesAndTabs) {
    EXPECT_EQ(trimSpacesAndTabs(" \tnext\t "), "next");
    // The carriage return stays, so a line ending in CR LF is not recognised as a command.
    EXPECT_EQ(trimSpacesAndTabs("next\r"), "next\r");
    EXPECT_EQ(trimSpacesAndTabs("   "), "");
}

TEST(MediaStreamTest, Utf8Validation) {
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("caf\xc3\xa9 \xf0\x9f\x8e\xb5"));
    EXPECT_FALSE(isValidUtf8("caf\xc3"));            // cut in the middle of a character
    EXPECT_FALSE(isValidUtf8("\xa9"));                // a lone continuation byte
    EXPECT_FALSE(isValidUtf8("\xc0\xaf"));            // overlong
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));        // a surrogate
    EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));    // past U+10FFFF
}

// A stream over an in-memory script, its lines collected.
struct Harness {
    // Both lambdas hold this, so a Harness must stay where it was built. The writer uses lines and
    // failWrites, which are constructed after stream; that works because nothing is written until
    // the constructor is done.
    explicit Harness(ScriptedSource::Script script) : source(std::move(script)), stream(source, [this](std::string_view line) {
        if (failWrites) return false;
        lines.emplace_back(line);
        return true;
    }) {
        source.registerForNotifications([this] { stream.emit(); });
    }
    // Needs at least one line, as back() on an empty vector is undefined. The line feed at the end
    // is whitespace to the parser.
    nlohmann::json last() const { return nlohmann::json::parse(lines.back()); }

    // Declared before stream, which keeps a reference to it and so has to be destroyed first.
    ScriptedSource source;
    MediaStream stream;
    std::vector<std::string> lines;
    bool failWrites = false;
};

Info track(std::string title, std::string art = "") {
    Info info{{info_key::title, title}};
    // Without art the key is left out altogether, which is a different case from the empty Bytes
    // tested below.
    if (!art.empty()) info[info_key::artworkData] = Bytes(art.begin(), art.end());
    return info;
}

TEST(MediaStreamTest, ReportIsCompactAndCarriesOnlyValuesOfTheirKind) {
    Info info{
        {info_key::title, "Song"},
        {info_key::artist, int64_t{7}},                              // not a string
        {info_key::album, "Album"},
        {info_key::duration, int64_t{200}},
        {info_key::elapsed, std::numeric_limits<double>::quiet_NaN()},  // no JSON form
        {info_key::rate, std::numeric_limits<double>::infinity()},
        {info_key::timestamp, DateValue{1'767'225'600.25}},
        {info_key::artworkData, Bytes{}},                            // empty artwork
    };
    Harness h({.pid = 42, .playing = true, .tracks = {info}});
    h.stream.emit();
    ASSERT_EQ(h.lines.size(), 1u);
    // The whole line can be compared because nlohmann::json keeps object keys sorted, whatever
    // order write sets them in.
    EXPECT_EQ(h.lines[0],
              "{\"album\":\"Album\",\"duration\":200,\"pid\":42,\"playing\":true,\"timestamp\":1767225600.25,"
              "\"title\":\"Song\"}\n");

    Harness wrongKinds({.tracks = {Info{{info_key::title, true}, {info_key::duration, "long"},
                                        {info_key::timestamp, 5.0}, {info_key::artworkData, "AAEC"}}}});
    wrongKinds.stream.emit();
    EXPECT_EQ(wrongKinds.lines[0], "{\"pid\":0,\"playing\":false}\n");
}

TEST(MediaStreamTest, ArtworkIsSentOnceUntilItChangesOrGoes) {
    Harness h({.tracks = {track("A", "cover"), track("B"), track("A", "cover"), track("C", "other")}});
    auto artworkOf = [&] {
        auto r = h.last();
        // Gives the Base64 text when the artwork is in the report, "=" when it is announced as
        // unchanged and "-" when neither key is there.
        return r.contains("artwork") ? r["artwork"].get<std::string>() : r.value("artworkUnchanged", false) ? "=" : "-";
    };
    h.stream.emit();
    EXPECT_EQ(artworkOf(), "Y292ZXI=");
    EXPECT_EQ(h.stream.lastArtworkHash(), hashOf("cover"));
    h.stream.ingest("update\n");
    EXPECT_EQ(artworkOf(), "=");
    h.stream.ingest("refresh\n");
    EXPECT_EQ(artworkOf(), "Y292ZXI=");
    h.stream.ingest("next\n");  // no artwork: forgotten
    EXPECT_EQ(artworkOf(), "-");
    EXPECT_EQ(h.stream.lastArtworkHash(), 0u);
    // The cover is the one sent for the first track, yet it goes out in full because the track
    // between them had none and reset the hash.
    h.stream.ingest("next\n");
    EXPECT_EQ(artworkOf(), "Y292ZXI=");
    h.stream.ingest("next\n");
    EXPECT_EQ(artworkOf(), "b3RoZXI=");
}

TEST(MediaStreamTest, ArtworkHashIsKeptOnlyOnceTheReportWentOut) {
    Harness h({.tracks = {track("A", "cover")}});
    h.failWrites = true;
    h.stream.emit();
    EXPECT_EQ(h.stream.lastArtworkHash(), 0u);
    h.failWrites = false;
    h.stream.emit();
    // The failed write did not store the hash, so the same cover is sent again and not called
    // unchanged.
    EXPECT_TRUE(h.last().contains("artwork"));

    // A report that cannot be encoded writes nothing and keeps nothing.
    Harness bad({.tracks = {track("bad \xff title", "cover"), track("good", "cover")}});
    bad.stream.emit();
    EXPECT_TRUE(bad.lines.empty());
    EXPECT_EQ(bad.stream.lastArtworkHash(), 0u);
    // Both tracks have the same cover. Had the report that could not be encoded left its hash
    // behind, this one would say artworkUnchanged.
    bad.stream.ingest("next\n");
    ASSERT_EQ(bad.lines.size(), 1u);
    EXPECT_TRUE(bad.last().contains("artwork"));
}

TEST(MediaStreamTest, InputIsTakenLineByLine) {
    Harness h({.tracks = {track("1"), track("2"), track("3"), track("4")}});
    h.stream.ingest("nex");
    EXPECT_TRUE(h.lines.empty());
    h.stream.ingest("\xc3");  // not UTF-8: dropped whole, the buffered text stays
    // Completes the buffered "nex" and adds a second command, so two reports go out and the script
    // stands at its third track.
    h.stream.ingest("t\nnext\n");
    ASSERT_EQ(h.lines.size(), 2u);
    EXPECT_EQ(h.last()["title"], "3");
    // None of these is a command: the match is on the whole line and case counts, and a carriage
    // return is not trimmed.
    h.stream.ingest("Next\nnext\r\n\n \t \nbogus\nupdate now\n");
    EXPECT_EQ(h.lines.size(), 2u);
    h.stream.ingest(" \tprevious \t\n");
    EXPECT_EQ(h.last()["title"], "2");
}

TEST(MediaStreamTest, SeekPassesTheNumberAfterThePrefix) {
    Harness h({.tracks = {track("A")}});
    h.stream.ingest("seek 12.5\n");
    EXPECT_EQ(h.last()["elapsed"], 12.5);
    // The count stays at 1, the report that followed the first seek.
    h.stream.ingest("seek\n");  // trimmed to the bare word: no match
    EXPECT_EQ(h.lines.size(), 1u);
    // The prefix matches here, so text that is no number still seeks, to 0.
    h.stream.ingest("seek  abc\n");
    EXPECT_EQ(h.last()["elapsed"], 0);
    h.stream.ingest("seek 1e999\n");  // passed on; the report leaves the infinity out
    EXPECT_FALSE(h.last().contains("elapsed"));
}

}  // namespace
