// The feed and the archive as outside input: what is refused, and that a refused or failed
// unpack leaves nothing behind.
#include "settings/update_archive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "platform/files.h"
#include "platform/testing/test_env.h"
#include "settings/update_feed.h"
#include "settings/update_test_support.h"

namespace pelko {
namespace {

using testing::ZipEntry;

struct FeedCase {
    const char* name;
    std::string text;
    const char* error;  // empty: accepted
};

class FeedTexts : public ::testing::TestWithParam<FeedCase> {};

// 64 bytes in base64 pass the feed's length check although no key made them: parseUpdateFeed only
// decodes the signature, and verifying it is left to verifyUpdateSignature.
const std::string goodSignature = platform::base64Encode(std::string(64, 's'));

TEST_P(FeedTexts, AreReadOrRefusedWithAReason) {
    auto result = parseUpdateFeed(GetParam().text);
    if (std::string(GetParam().error).empty()) {
        ASSERT_TRUE(result.item) << result.error;
        EXPECT_EQ(result.item->signature, std::string(64, 's'));
    } else {
        EXPECT_FALSE(result.item);
        EXPECT_EQ(result.error, GetParam().error);
    }
}

// parseUpdateFeed checks version, url, size and signature in that order and stops at the first
// fault. So each refused object here breaks one field and leaves the others good, which ties the
// reason to that field.
INSTANTIATE_TEST_SUITE_P(
    Feeds, FeedTexts,
    ::testing::Values(
        FeedCase{"good", R"({"version":"1.2","url":"https://h/a.zip","size":10,"signature":")" + goodSignature + "\"}",
                 ""},
        FeedCase{"notJson", "<rss><item/></rss>", "the feed is not a JSON object"},
        FeedCase{"array", "[1,2]", "the feed is not a JSON object"},
        FeedCase{"badVersion",
                 R"({"version":"1.x","url":"https://h/a.zip","size":10,"signature":")" + goodSignature + "\"}",
                 "the feed names no version"},
        FeedCase{"plainHttp",
                 R"({"version":"1.2","url":"http://h/a.zip","size":10,"signature":")" + goodSignature + "\"}",
                 "the archive's address is not https"},
        FeedCase{"noSize", R"({"version":"1.2","url":"https://h/a.zip","signature":")" + goodSignature + "\"}",
                 "the archive's size is missing or too large"},
        FeedCase{"negativeSize",
                 R"({"version":"1.2","url":"https://h/a.zip","size":-1,"signature":")" + goodSignature + "\"}",
                 "the archive's size is missing or too large"},
        FeedCase{"shortSignature",
                 R"({"version":"1.2","url":"https://h/a.zip","size":10,"signature":")" +
                     platform::base64Encode(std::string(63, 's')) + "\"}",
                 "the signature is not 64 bytes of base64"},
        FeedCase{"notBase64", R"({"version":"1.2","url":"https://h/a.zip","size":10,"signature":"!!!"})",
                 "the signature is not 64 bytes of base64"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateVersions, CompareByNumberedParts) {
    EXPECT_TRUE(isNewerVersion("1.10", "1.9"));
    EXPECT_TRUE(isNewerVersion("1.1", "1.0.9"));
    EXPECT_FALSE(isNewerVersion("1.1.0", "1.1"));
    EXPECT_FALSE(isNewerVersion("0.9", "1.0"));
    // The leading 2 would win, but "0-beta" is not all digits, so the text is no version and the
    // answer is false.
    EXPECT_FALSE(isNewerVersion("2.0-beta", "1.0"));
    EXPECT_FALSE(isNewerVersion("", "1.0"));
}

// Each refused line changes one thing from the passing one: the bytes, the signing key, the
// signature's length or the public key's length.
TEST(UpdateSignatures, OnlyTheKeysSignatureOfTheseBytesPasses) {
    testing::SigningKeys keys, other;
    std::string bytes = "archive bytes";
    EXPECT_TRUE(verifyUpdateSignature(bytes, keys.sign(bytes), keys.publicKey));
    EXPECT_FALSE(verifyUpdateSignature(bytes + "!", keys.sign(bytes), keys.publicKey));
    EXPECT_FALSE(verifyUpdateSignature(bytes, other.sign(bytes), keys.publicKey));
    EXPECT_FALSE(verifyUpdateSignature(bytes, keys.sign(bytes).substr(1), keys.publicKey));
    EXPECT_FALSE(verifyUpdateSignature(bytes, keys.sign(bytes), keys.publicKey.substr(1)));
}

struct ArchiveCase {
    const char* name;
    std::vector<ZipEntry> entries;
    bool accepted;
};

class ArchiveEntries : public ::testing::TestWithParam<ArchiveCase> {};

// Runs each archive through both readers, from memory and from disk, which must agree on it. The
// target folder lies inside a fresh temporary one, so "../escaped" would land at dir / "escaped",
// where the last check looks.
TEST_P(ArchiveEntries, ThatCouldLandOutsideAreRefused) {
    auto listing = listUpdateArchive(testing::makeZip(GetParam().entries));
    EXPECT_EQ(listing.error.empty(), GetParam().accepted) << listing.error;
    testing::TempDir dir;
    auto archive = dir / "a.zip";
    ASSERT_TRUE(platform::writeFileAtomically(archive, testing::makeZip(GetParam().entries)));
    auto result = unpackUpdateArchive(archive, dir / "into");
    EXPECT_EQ(result.ok, GetParam().accepted) << result.error;
    // The folder exists exactly when the archive was accepted. In the dotDot case a good entry
    // comes before the bad one, so the refusal must not leave that first file behind.
    EXPECT_EQ(std::filesystem::exists(dir / "into"), GetParam().accepted);
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped"));
}

// The third field is a Unix mode in octal: 0120777 is a symbolic link, whose content is its
// target, 020644 a character device and 010644 a named pipe. A target counts from the link's own
// folder, so "../lib/a" in bin/a reaches lib/a and stays inside. "resources/../../escaped" goes
// down one and up two, ending one above the new folder.
INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveEntries,
    ::testing::Values(ArchiveCase{"installFolder", testing::installFolderEntries("1.1"), true},
                      ArchiveCase{"linkInside", {{"lib/a.so.1", "x"}, {"lib/a.so", "a.so.1", 0120777}}, true},
                      ArchiveCase{"linkUpButInside", {{"lib/a", "x"}, {"bin/a", "../lib/a", 0120777}}, true},
                      ArchiveCase{"dotDot", {{"pelko", "x"}, {"../escaped", "x"}}, false},
                      ArchiveCase{"dotDotInside", {{"resources/../../escaped", "x"}}, false},
                      ArchiveCase{"absolute", {{"/tmp/escaped", "x"}}, false},
                      ArchiveCase{"linkOut", {{"escape", "../escaped", 0120777}}, false},
                      ArchiveCase{"linkAbsolute", {{"etc", "/etc", 0120777}}, false},
                      ArchiveCase{"device", {{"tty", "", 020644}}, false},
                      ArchiveCase{"pipe", {{"fifo", "", 010644}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateArchives, NotAZipIsRefused) {
    EXPECT_EQ(listUpdateArchive("PK\3\4 but not really").error, "the archive is not a zip file");
    EXPECT_FALSE(listUpdateArchive("").error.empty());
}

// A disk that fills up part way: the file-size limit makes writes fail as a full disk does.
TEST(UpdateArchives, AFullDiskLeavesNothingHalfUnpacked) {
    testing::TempDir dir;
    auto entries = testing::installFolderEntries("1.1");
    entries.push_back({"resources/big.bin", std::string(256 * 1024, 'b')});
    auto archive = dir / "a.zip";
    // Written before the limit is lowered, since the limit would hold for the archive file too.
    ASSERT_TRUE(platform::writeFileAtomically(archive, testing::makeZip(entries)));
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // By default SIGXFSZ ends the process; ignored, the write fails with EFBIG and the unpacker
    // sees an ordinary error.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit drops, as raising a hard limit again needs privileges. 64 KiB is a
    // quarter of big.bin, so that file cannot be written whole.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = unpackUpdateArchive(archive, dir / "into");
    // Limit and handler hold for the whole process, so both go back before the expectations report
    // anything and before other tests run.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("big.bin"), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(dir / "into"));
}

}  // namespace
}  // namespace pelko
