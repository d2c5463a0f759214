/*
 * Checks the loader with real temporary files and with downloads faked by lambdas, so no network
 * is needed. The run loop is a manual one: a test moves its clock with advance() to reach the
 * retry limit, and takes download results by waiting for posts. The fake downloads run off the
 * test's thread, hence the atomic counters and the mutex.
 */
#include "media_stream/artwork_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/files.h"
#include "platform/testing/test_env.h"

using namespace pelko;

namespace {

std::string text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ArtworkLoaderTest, LocalFileAddresses) {
    EXPECT_EQ(ArtworkLoader::localPath("file:///tmp/a%20b.png"), std::filesystem::path("/tmp/a b.png"));
    EXPECT_EQ(ArtworkLoader::localPath("file://localhost/tmp/c.jpg"), std::filesystem::path("/tmp/c.jpg"));
    EXPECT_EQ(ArtworkLoader::localPath("file:///tmp/c.jpg?x=1"), std::filesystem::path("/tmp/c.jpg"));
    // Refused in turn for a foreign host, an escape that is not hex, an encoded NUL, a missing
    // scheme and a scheme that is not file.
    for (auto address : {"file://otherhost/tmp/c.jpg", "file:///tmp/%zz", "file:///tmp/%00x", "/tmp/c.jpg",
                         "https://example.org/c.jpg"}) {
        EXPECT_EQ(ArtworkLoader::localPath(address), std::nullopt) << address;
    }
}

TEST(ArtworkLoaderTest, ReadsLocalFilesUpToTheCapAndRefusesOtherSchemes) {
    pelko::testing::TempDir dir;
    platform::writeFileAtomically(dir / "small.png", "12345");
    // 11 bytes, one more than the cap of 10 given below.
    platform::writeFileAtomically(dir / "large.png", std::string(11, 'x'));
    platform::ManualRunLoop loop;
    ArtworkLoader loader(loop, 10);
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
    platform::ManualRunLoop loop;
    ArtworkLoader loader(loop);
    EXPECT_EQ(text(loader.load(address)), "");  // not written yet
    platform::writeFileAtomically(dir / "art.png", "first");
    EXPECT_EQ(text(loader.load(address)), "first");
    platform::writeFileAtomically(dir / "art.png", "second");
    EXPECT_EQ(text(loader.load(address)), "second");
}

TEST(ArtworkLoaderTest, AFailedDownloadIsTriedAgainOnALaterRequestAtMostOnceASecond) {
    platform::ManualRunLoop loop;
    std::atomic<int> calls = 0;
    // The first call gives no bytes, which the loader takes as a failure; later calls succeed.
    ArtworkLoader loader(loop, 100, [&](const std::string&, size_t) {
        return ++calls == 1 ? platform::Bytes{} : platform::Bytes{'c', 'o', 'v', 'e', 'r'};
    });
    int loaded = 0;
    loader.onLoaded = [&] { ++loaded; };
    const std::string address = "https://covers.example/a.jpg";
    // isDownloading() turns false when finished() has run on the loop, so waiting for it also
    // delivers the result.
    auto settled = [&] { return loop.waitForPosts([&] { return !loader.isDownloading(); }, 20); };

    EXPECT_EQ(text(loader.load(address)), "");
    ASSERT_TRUE(settled());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text(loader.load(address)), "");  // failed just now: not tried again yet
    loop.advance(0.9);
    EXPECT_EQ(text(loader.load(address)), "");
    EXPECT_FALSE(loader.isDownloading());
    // 0.9 + 0.2 = 1.1 s since the failure, past the retryAfter of 1 s; at 0.9 s the request was
    // still held back.
    loop.advance(0.2);
    EXPECT_EQ(text(loader.load(address)), "");  // a second on: the request starts a new download
    EXPECT_TRUE(loader.isDownloading());
    ASSERT_TRUE(settled());
    // The failed download did not run onLoaded; the successful one did.
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(text(loader.load(address)), "cover");
    loop.advance(60);
    EXPECT_EQ(text(loader.load(address)), "cover");  // kept while the address stays
    EXPECT_EQ(calls, 2);
}

TEST(ArtworkLoaderTest, ADownloadHoldsNoRequestAndOneForAnAddressNoLongerAskedForIsDropped) {
    platform::ManualRunLoop loop;
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    std::atomic<int> started = 0;
    // Blocks until the test sets release, which keeps a's download under way while b is asked for.
    // The locals it captures are declared before the loader, so they outlive any download that the
    // loader's destructor waits for.
    ArtworkLoader loader(loop, 100, [&](const std::string& address, size_t) {
        ++started;
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return release; });
        // The last five characters, "a.jpg" or "b.jpg", show which address the bytes came from.
        return platform::Bytes(address.end() - 5, address.end());
    });
    std::vector<std::string> loaded;
    // Asks again from inside the callback: the address is still b and its state is already loaded,
    // so this returns the bytes and starts nothing.
    loader.onLoaded = [&] { loaded.push_back(text(loader.load("https://covers.example/b.jpg"))); };

    // The first download hangs; the asking thread goes on all the same.
    EXPECT_EQ(text(loader.load("https://covers.example/a.jpg")), "");
    // Finds the state at downloading and starts no second download of a.
    EXPECT_EQ(text(loader.load("https://covers.example/a.jpg")), "");
    EXPECT_EQ(text(loader.load("https://covers.example/b.jpg")), "");
    EXPECT_TRUE(loader.isDownloading());
    {
        // Setting the flag under the mutex keeps the waiting download from missing the wake-up
        // between its check and its sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    wake.notify_all();
    // a's late result leaves the state at downloading, so the wait ends with b's.
    ASSERT_TRUE(loop.waitForPosts([&] { return !loader.isDownloading(); }, 20));
    EXPECT_EQ(started, 2);  // a once and b once
    EXPECT_EQ(loaded, std::vector<std::string>{"b.jpg"});
}

}  // namespace
