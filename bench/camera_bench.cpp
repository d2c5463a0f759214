// One camera frame of 1280 × 720 from decode to the mirrored bitmap (goal: under 4 ms): a raw
// YUYV 4:2:2 packet, as Video4Linux cameras send it, decoded, converted and mirrored; and the
// glide step of the warm screen over two 1024-entry ramps (goal: under 0.3 ms).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include "monitors/screen_tables.h"
#include "monitors/warm_screen.h"
#include "platform/linux/ffmpeg_camera.h"
#include "platform/linux/xrandr_gamma.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_connection.h"

namespace pelko {
namespace {

void BM_CameraFrame1280x720(benchmark::State& state) {
    const int w = 1280, h = 720;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    decoder->width = w;
    decoder->height = h;
    decoder->pix_fmt = AV_PIX_FMT_YUYV422;
    avcodec_open2(decoder, codec, nullptr);
    std::vector<uint8_t> bytes(size_t(w) * h * 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    platform::FrameConverter converter;
    platform::Picture out;
    for (auto _ : state) {
        av_new_packet(packet, int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        avcodec_send_packet(decoder, packet);
        avcodec_receive_frame(decoder, frame);
        converter.convert(frame, out);
        benchmark::DoNotOptimize(out.pixels.data());
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
}
BENCHMARK(BM_CameraFrame1280x720)->Unit(benchmark::kMillisecond);

// Each step reads both ramps back, scales the first-read ones and writes both.
void BM_WarmGlideStepTwoRamps(benchmark::State& state) {
    platform::MemoryGammaRamps ramps;
    ramps.tables = {{63, platform::identityTable(1024)}, {64, platform::identityTable(1024)}};
    platform::GammaRamps::setShared(&ramps);
    ScreenTables tables;
    double w = 0.1;
    for (auto _ : state) {
        tables.scale(WarmScreen::scale(w));
        w = w > 0.9 ? 0.1 : w + 0.01;
    }
    tables.restore();
    platform::GammaRamps::setShared(nullptr);
}
BENCHMARK(BM_WarmGlideStepTwoRamps)->Unit(benchmark::kMicrosecond);

// The same step on a private Xvfb's controller through XRandR: read, scale, write and wait for
// the server's answer.
void BM_WarmGlideStepXRandR(benchmark::State& state) {
    auto display = platform::VirtualDisplay::start({1512, 982, false});
    if (!display) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    platform::ManualRunLoop loop;
    auto connection = platform::X11Connection::open(loop, display->name().c_str());
    platform::XRandrGamma gamma(*connection);
    auto crtcs = gamma.active();
    if (crtcs.empty()) {
        state.SkipWithError("no controller");
        return;
    }
    gamma.write(crtcs[0], platform::identityTable(gamma.read(crtcs[0])->size()));
    platform::GammaRamps::setShared(&gamma);
    ScreenTables tables;
    double w = 0.1;
    for (auto _ : state) {
        tables.scale(WarmScreen::scale(w));
        w = w > 0.9 ? 0.1 : w + 0.01;
    }
    state.counters["entries"] = double(gamma.read(crtcs[0])->size());
    tables.restore();
    platform::GammaRamps::setShared(nullptr);
}
BENCHMARK(BM_WarmGlideStepXRandR)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelko
