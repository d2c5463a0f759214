// The camera mirror on real decoded frames: FFmpeg's test source goes through the very input
// path a camera takes (open, decode, convert, mirror, hand to the loop), so the start, the
// watchdog and its one retry, failures, interruptions and the 5 s stop are those of a camera.
#include "monitors/camera_mirror.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/linux/ffmpeg_camera.h"
#include "platform/linux/loaded_capture_sessions.h"

namespace pelko {
namespace {

using Status = CameraMirror::Status;
using platform::CameraSource;

CameraSource testSource(const std::string& graph = "testsrc2=size=160x120:rate=30,realtime") {
    return {"lavfi", graph, {}};
}

struct CameraMirrorTest : ::testing::Test {
    platform::ManualRunLoop loop;
    // The program's own capture, loaded from its library as the running program loads it.
    std::unique_ptr<platform::LoadedCaptureSessions> sessions;
    std::unique_ptr<CameraMirror> mirror;

    void use(CameraSource source) {
        mirror.reset();
        sessions = std::make_unique<platform::LoadedCaptureSessions>(source);
        platform::CaptureSessions::setShared(sessions.get());
        mirror = std::make_unique<CameraMirror>(loop);
    }
    void TearDown() override {
        mirror.reset();
        platform::CaptureSessions::setShared(nullptr);
    }
    // The frames come from the reader's thread: wait for them in real time, bounded.
    bool until(const std::function<bool()>& done, double seconds = 5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            loop.runUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        loop.runUntilIdle();
        return done();
    }
};

TEST_F(CameraMirrorTest, OffUntilAskedForThenRunningOnMirroredFrames) {
    use(testSource());
    EXPECT_EQ(mirror->status.get(), Status::off);
    mirror->setRunning(true);
    EXPECT_EQ(mirror->status.get(), Status::starting);
    ASSERT_TRUE(until([&] { return mirror->status.get() == Status::running && mirror->frame.get(); }));
    EXPECT_EQ(mirror->frame.get()->width, 160);
    EXPECT_EQ(mirror->frame.get()->height, 120);
    EXPECT_TRUE(mirror->session.get()->isRunning());
}

TEST_F(CameraMirrorTest, KeptForFiveSecondsAfterItIsNoLongerWanted) {
    use(testSource());
    mirror->setRunning(true);
    ASSERT_TRUE(until([&] { return mirror->status.get() == Status::running; }));
    auto session = mirror->session.get();
    mirror->setRunning(false);
    loop.advance(4.9);
    mirror->setRunning(true);  // back within 5 s: the same session goes on
    loop.advance(10);
    EXPECT_EQ(mirror->status.get(), Status::running);
    EXPECT_EQ(mirror->session.get(), session);
    EXPECT_TRUE(session->isRunning());

    mirror->setRunning(false);
    loop.advance(4.9);
    EXPECT_EQ(mirror->status.get(), Status::running);
    loop.advance(0.2);
    EXPECT_EQ(mirror->status.get(), Status::off);
    EXPECT_TRUE(until([&] { return !session->isRunning(); }));
    EXPECT_EQ(mirror->session.get(), session);  // kept, with its input, for the next start
}

TEST_F(CameraMirrorTest, AStartThatNeverRunsIsRetriedOnceThenGivenUp) {
    // A camera that opens and never gives a frame. Not the test source with every frame dropped:
    // a read that finds nothing never leaves FFmpeg, and the reader could then never be stopped.
    platform::SilentCaptureSessions silent;
    mirror.reset();
    platform::CaptureSessions::setShared(&silent);
    mirror = std::make_unique<CameraMirror>(loop);
    mirror->setRunning(true);
    auto first = mirror->session.get();
    loop.advance(CameraMirror::startTimeout - 0.1);
    EXPECT_EQ(mirror->status.get(), Status::starting);
    loop.advance(0.2);
    EXPECT_EQ(mirror->status.get(), Status::starting);  // rebuilt, and trying again
    EXPECT_NE(mirror->session.get(), first);
    loop.advance(CameraMirror::startTimeout);
    EXPECT_EQ(mirror->status.get(), Status::unavailable);

    mirror->tryAgain();  // a fresh session, and one automatic retry again
    EXPECT_EQ(mirror->status.get(), Status::starting);
    loop.advance(CameraMirror::startTimeout + 0.1);
    EXPECT_EQ(mirror->status.get(), Status::starting);
    loop.advance(CameraMirror::startTimeout);
    EXPECT_EQ(mirror->status.get(), Status::unavailable);
}

TEST_F(CameraMirrorTest, ACameraThatCannotBeOpenedFailsAfterOneRetry) {
    use(testSource("nosuchsource"));
    mirror->setRunning(true);
    ASSERT_TRUE(until([&] { return mirror->status.get() == Status::unavailable; }));
}

TEST_F(CameraMirrorTest, AnInterruptionShowsUnavailableAndItsEndStartsAFreshSession) {
    use(testSource());
    mirror->setRunning(true);
    ASSERT_TRUE(until([&] { return mirror->status.get() == Status::running; }));
    auto session = mirror->session.get();
    session->wasInterrupted.send();
    EXPECT_EQ(mirror->status.get(), Status::unavailable);
    session->interruptionEnded.send();
    EXPECT_NE(mirror->session.get(), session);
    ASSERT_TRUE(until([&] { return mirror->status.get() == Status::running; }));
}

TEST_F(CameraMirrorTest, WithoutACameraItIsUnavailableAtOnce) {
    // The devices are found without loading FFmpeg, and they are the ones it finds.
    EXPECT_EQ(platform::LoadedCaptureSessions::devices(), platform::FFmpegCaptureSessions::devices());
    if (!platform::FFmpegCaptureSessions::devices().empty()) GTEST_SKIP() << "this machine has a camera";
    mirror.reset();
    sessions = std::make_unique<platform::LoadedCaptureSessions>();
    platform::CaptureSessions::setShared(sessions.get());
    mirror = std::make_unique<CameraMirror>(loop);
    mirror->setRunning(true);
    EXPECT_EQ(mirror->status.get(), Status::unavailable);
    MacCamera::setAvailableForTesting(std::nullopt);
    EXPECT_FALSE(MacCamera::isAvailable());
}

TEST(MacCameraTest, AsksTheSystemAtMostOnceInFiveSeconds) {
    struct Counting final : platform::CaptureSessions {
        int asked = 0;
        std::shared_ptr<platform::CaptureSession> make(platform::RunLoop&) override { return nullptr; }
        bool hasDevice() override { return ++asked > 0; }
    } counting;
    platform::ManualRunLoop loop;
    platform::RunLoop::setMain(&loop);
    platform::CaptureSessions::setShared(&counting);
    MacCamera::setAvailableForTesting(std::nullopt);
    EXPECT_TRUE(MacCamera::isAvailable());
    loop.advance(4.9);
    EXPECT_TRUE(MacCamera::isAvailable());
    EXPECT_EQ(counting.asked, 1);
    loop.advance(0.2);
    EXPECT_TRUE(MacCamera::isAvailable());
    EXPECT_EQ(counting.asked, 2);
    platform::CaptureSessions::setShared(nullptr);
    platform::RunLoop::setMain(nullptr);
}

// The left half red and the right half blue, as a camera sends it: blue comes out on the left.
TEST(FrameConverterTest, ConvertsAnyFormatAndMirrors) {
    AVFrame* f = av_frame_alloc();
    f->width = 8;
    f->height = 2;
    f->format = AV_PIX_FMT_RGB24;
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = f->data[0] + y * f->linesize[0] + x * 3;
            p[0] = x < 4 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 4 ? 0 : 255;
        }
    platform::FrameConverter converter;
    platform::Picture out;
    ASSERT_TRUE(converter.convert(f, out));
    EXPECT_EQ(out.width, 8);
    EXPECT_EQ(out.pixels[0], 0xff0000ffu);  // opaque blue
    EXPECT_EQ(out.pixels[7], 0xffff0000u);  // opaque red
    f->width = 0;
    EXPECT_FALSE(converter.convert(f, out));
    av_frame_free(&f);
}

}  // namespace
}  // namespace pelko
