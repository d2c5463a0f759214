#include "media_stream/artwork_loader.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/test_env.h"

using namespace pelko;

namespace {

std::string text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ArtworkLoaderTest, LocalFileAddresses) {
    EXPECT_EQ(ArtworkLoader::localPath("file:///tmp/a%20b.png"), std::filesystem::path("/tmp/a b.png"));
    EXPECT_EQ(ArtworkLoader::localPath("file://localhost/tmp/c.jpg"), std::filesystem::path("/tmp/c.jpg"));
    EXPECT_EQ(ArtworkLoader::localPath("file:///tmp/c.jpg?x=1"), std::filesystem::path("/tmp/c.jpg"));
    for (auto address : {"file://otherhost/tmp/c.jpg", "file:///tmp/%zz", "file:///tmp/%00x", "/tmp/c.jpg",
                         "https://example.org/c.jpg"}) {
        EXPECT_EQ(ArtworkLoader::localPath(address), std::nullopt) << address;
    }
}

TEST(ArtworkLoaderTest, ReadsLocalFilesUpToTheCapAndRefusesOtherSchemes) {
    pelko::testing::TempDir dir;
    platform::writeFileAtomically(dir / "small.png", "12345");
    platform::writeFileAtomically(dir / "large.png", std::string(11, 'x'));
    ArtworkLoader loader(10);
    EXPECT_EQ(text(loader.load("file://" + (dir / "small.png").string())), "12345");
    EXPECT_EQ(text(loader.load("file://" + (dir / "large.png").string())), "");
    EXPECT_EQ(text(loader.load("file://" + (dir / "missing.png").string())), "");
    EXPECT_EQ(text(loader.load("file://" + dir.path().string())), "");  // a folder
    for (auto address : {"http://127.0.0.1:9/c.png", "ftp://127.0.0.1/c.png", "data:image/png;base64,AAAA", "c.png"}) {
        EXPECT_EQ(text(loader.load(address)), "") << address;
    }
}

TEST(ArtworkLoaderTest, ReadsALocalFileAfreshEachTime) {
    pelko::testing::TempDir dir;
    auto address = "file://" + (dir / "art.png").string();
    ArtworkLoader loader;
    EXPECT_EQ(text(loader.load(address)), "");  // not written yet
    platform::writeFileAtomically(dir / "art.png", "first");
    EXPECT_EQ(text(loader.load(address)), "first");
    platform::writeFileAtomically(dir / "art.png", "second");
    EXPECT_EQ(text(loader.load(address)), "second");
}

}  // namespace
