/*
 * Opens a film with FFmpeg, copies what the container and video stream declare, then decodes the
 * whole video track to count frames, count picture changes and grab the asked frames as RGB. The
 * packet loop and the final drain both pass frames to one local function, which holds the running
 * state. Box order is read from the file's bytes separately.
 */
#include "platform/testing/film_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <fstream>
#include <functional>

namespace pelko::testing {

uint32_t FilmFrame::pixel(int x, int y) const {
    // Three bytes per pixel without row padding: in a picture 4 wide, pixel (1, 2) starts at byte
    // (2 × 4 + 1) × 3 = 27. The coordinates must lie inside the picture, as they are not checked.
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

namespace {

// Whether the first top-level box of the two is the index.
bool indexComesFirst(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    for (;;) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
        // A box starts with its big-endian size, header included, and a four-letter type. A size
        // of 24 therefore leaves 16 bytes to skip. Sizes below 8 have special meanings in the
        // format and end the search with false, as does the end of the file.
        const uint64_t size = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
        const std::string type(reinterpret_cast<char*>(head + 4), 4);
        if (type == "moov") return true;
        if (type == "mdat" || size < 8) return false;
        in.seekg(std::streamoff(size - 8), std::ios::cur);
    }
}

}  // namespace

std::optional<FilmInfo> readFilm(const std::filesystem::path& file, const std::vector<double>& grab) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    // Made only after a successful open, since a failed one frees the context itself. From here
    // every return closes the input.
    std::unique_ptr<AVFormatContext, std::function<void(AVFormatContext*)>> inputGuard(
        input, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(input, nullptr) < 0) return std::nullopt;
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return std::nullopt;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, std::function<void(AVCodecContext*)>> decoderGuard(
        decoder, [](AVCodecContext* c) { avcodec_free_context(&c); });
    // Must precede avcodec_open2: it hands over the codec's setup data, which MP4 keeps in the
    // container and not in the packets.
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0) return std::nullopt;

    FilmInfo info;
    info.codec = avcodec_get_name(stream->codecpar->codec_id);
    if (const char* p = avcodec_profile_name(stream->codecpar->codec_id, stream->codecpar->profile)) info.profile = p;
    info.format = input->iformat->name;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    // Counted in microseconds, so 2500000 gives 2.5. An unknown duration is a negative marker and
    // becomes 0.
    info.duration = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    info.indexFirst = indexComesFirst(file);
    if (const char* f = av_get_pix_fmt_name(AVPixelFormat(stream->codecpar->format))) info.pixelFormat = f;
    if (const char* s = av_color_space_name(stream->codecpar->color_space)) info.colorSpace = s;

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    size_t nextGrab = 0;
    uint64_t lastSum = 0;
    auto take = [&](AVFrame* f) {
        // Timestamps count in the stream's time base: 45000 at 1/90000 is 0.5 seconds.
        const double t = double(f->best_effort_timestamp) * av_q2d(stream->time_base);
        uint64_t sum = 1469598103934665603ull;
        // Samples every fifth pixel of every seventh row in the first plane, which is brightness
        // in planar YUV. A change in colour alone, or between the samples, is not counted.
        for (int y = 0; y < f->height; y += 7)
            for (int x = 0; x < f->width; x += 5)
                sum = (sum ^ f->data[0][size_t(y) * size_t(f->linesize[0]) + size_t(x)]) * 1099511628211ull;
        // The first frame has nothing to differ from: pictures A, A, B, A give two changes.
        if (info.frames > 0 && sum != lastSum) ++info.changes;
        lastSum = sum;
        ++info.frames;
        info.lastTime = t;
        // The asked times must ascend, because nextGrab only moves forward. The small tolerance
        // absorbs rounding in t. Times past the last frame add nothing, so fewer frames than asked
        // can come back.
        if (nextGrab < grab.size() && t + 1e-6 >= grab[nextGrab]) {
            FilmFrame out;
            out.time = t;
            out.width = f->width;
            out.height = f->height;
            out.rgb.resize(size_t(f->width) * size_t(f->height) * 3);
            // Source and target sizes match, so only the pixel format is converted. The context is
            // reused while size and format stay the same.
            sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                       AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // Converts with BT.709 from limited range (0) to full range (1), whatever the film
            // declares, so luma 16 becomes black and 235 white. The last three values are neutral
            // brightness, contrast and saturation; 1 << 16 is 1.0 in fixed point.
            sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
            uint8_t* planes[1] = {out.rgb.data()};
            int strides[1] = {f->width * 3};
            sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
            // Every asked time this frame is the first one at or after.
            while (nextGrab < grab.size() && grab[nextGrab] <= t + 1e-6) {
                info.grabbed.push_back(out);
                ++nextGrab;
            }
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        // A packet can yield no frame or several, so the decoder is emptied after each one.
        // Packets of other streams are skipped but still released below.
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
            while (avcodec_receive_frame(decoder, frame) >= 0) take(frame);
        av_packet_unref(packet);
    }
    // A null packet makes the decoder give up the frames it held back for reordering; without it
    // the last ones would be missing from the count.
    avcodec_send_packet(decoder, nullptr);
    while (avcodec_receive_frame(decoder, frame) >= 0) take(frame);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return info;
}

}  // namespace pelko::testing
