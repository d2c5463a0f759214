/*
 * Captures camera video through FFmpeg and delivers it as mirrored BGRA pictures. After configure
 * has chosen a source, startRunning opens it on the calling thread and starts one reader thread,
 * which decodes packets, converts frames and passes them to offer. Signals and frames reach
 * listeners through posts to the run loop that hold weak references, so a queued post does nothing
 * once the session is gone. Each start has its own Reading, through which stopRunning asks that
 * reader to end and learns that it has.
 */
#include "platform/linux/ffmpeg_camera.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {

void registerDevices() {
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        av_log_set_level(AV_LOG_ERROR);
    });
}

// Has to be owned by a shared_ptr, as make arranges, because startRunning calls shared_from_this.
class FFmpegSession final : public CaptureSession, public std::enable_shared_from_this<FFmpegSession> {
    // One reader's stop and end, shared with it.
    struct Reading {
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };

public:
    FFmpegSession(RunLoop& loop, std::optional<CameraSource> source) : loop_(loop), fixed_(std::move(source)) {}
    ~FFmpegSession() override { stopRunning(); }

    bool configure() override {
        if (fixed_) {
            source_ = *fixed_;
            return true;
        }
        auto found = FFmpegCaptureSessions::devices();
        if (found.empty()) return false;
        // devices() returns a sorted list, so the choice stays the same while the set of cameras
        // does.
        source_ = {"video4linux2", found.front(), {}};
        return true;
    }

    void startRunning() override {
        // A reader left behind by this call keeps its old Reading with stop set, so the new start
        // cannot revive it.
        stopRunning();
        auto reading = std::make_shared<Reading>();
        reading_ = reading;
        if (source_.format.empty()) return post(&CaptureSession::runtimeError);
        registerDevices();
        const AVInputFormat* format = av_find_input_format(source_.format.c_str());
        AVFormatContext* input = avformat_alloc_context();
        // The callback holds a raw pointer; the reader thread's copy of the shared_ptr keeps it
        // valid until read has closed the input.
        input->interrupt_callback = {[](void* r) { return int(static_cast<Reading*>(r)->stop.load()); }, reading.get()};
        // A camera that sends nothing answers "again" rather than holding the reader.
        input->flags |= AVFMT_FLAG_NONBLOCK;
        AVDictionary* options = nullptr;
        for (auto& [k, v] : source_.options) av_dict_set(&options, k.c_str(), v.c_str(), 0);
        int rc = avformat_open_input(&input, source_.url.c_str(), format, &options);
        av_dict_free(&options);
        // avformat_open_input frees the context itself when it fails, so there is nothing to close
        // here.
        if (rc < 0) {
            platformNotice("camera: " + source_.url + " did not open (" + error(rc) + ")");
            return post(&CaptureSession::runtimeError);
        }
        int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(input->streams[stream]->codecpar->codec_id) : nullptr;
        AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        // Without a video stream the index is negative and codec and decoder stay null, so the
        // first test keeps streams[stream] from being reached.
        if (!decoder || avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar) < 0 ||
            avcodec_open2(decoder, codec, nullptr) < 0) {
            avcodec_free_context(&decoder);
            avformat_close_input(&input);
            return post(&CaptureSession::runtimeError);
        }
        // Set before the thread starts: a reader that fails at once sets it to false, and a later
        // store here would undo that.
        running_ = true;
        // The reader keeps the session and its own state alive, so it may be left behind.
        reader_ = std::thread([self = shared_from_this(), reading, input, decoder, stream] {
            self->read(*reading, input, decoder, stream);
            std::lock_guard guard(reading->lock);
            reading->done = true;
            reading->ended.notify_all();
        });
    }

    // A device or a filter graph that never answers keeps its reader inside FFmpeg: after a
    // moment it is left to end by itself, so that stopping (and quitting) never hangs on it.
    void stopRunning() override {
        if (auto reading = reading_) {
            reading->stop = true;
            if (reader_.joinable()) {
                std::unique_lock guard(reading->lock);
                // The reader's own thread can get here, when it drops the last reference to the
                // session and the destructor runs. It cannot wait for or join itself, so it is
                // detached.
                bool ended = reader_.get_id() != std::this_thread::get_id() &&
                             reading->ended.wait_for(guard, std::chrono::seconds(1), [&] { return reading->done; });
                guard.unlock();
                if (ended) {
                    reader_.join();
                } else {
                    if (reader_.get_id() != std::this_thread::get_id())
                        platformNotice("camera: " + source_.url + " did not stop reading; it is left to end by itself");
                    reader_.detach();
                }
            }
        }
        running_ = false;
    }

    bool isRunning() const override { return running_; }

private:
    static std::string error(int rc) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        return text;
    }

    // Runs a signal on the main loop while this session lives.
    void post(Signal<> CaptureSession::*signal) {
        std::weak_ptr<FFmpegSession> weak = weak_from_this();
        loop_.post([weak, signal] {
            if (auto self = weak.lock()) (self.get()->*signal).send();
        });
    }

    // Hands the newest frame to the main loop: one post at a time, later frames replace it.
    void offer(std::shared_ptr<const Picture> picture) {
        {
            std::lock_guard guard(lock_);
            newest_ = std::move(picture);
            // If A, B and C arrive before the loop runs, A posts, B and C only replace newest_,
            // and the loop sends C.
            if (posted_) return;
            posted_ = true;
        }
        std::weak_ptr<FFmpegSession> weak = weak_from_this();
        loop_.post([weak] {
            auto self = weak.lock();
            if (!self) return;
            std::shared_ptr<const Picture> p;
            {
                std::lock_guard guard(self->lock_);
                p = std::move(self->newest_);
                // Cleared under the lock that takes the picture, so the next frame posts again.
                // Sending waits until the lock is released, so listeners do not hold up the
                // reader.
                self->posted_ = false;
            }
            if (p) self->frame.send(p);
        });
    }

    // Owns input and decoder from here on and frees both on the way out, after a stop request as
    // after an error.
    void read(Reading& reading, AVFormatContext* input, AVCodecContext* decoder, int stream) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* decoded = av_frame_alloc();
        FrameConverter converter;
        bool started = false;
        while (!reading.stop) {
            int rc = av_read_frame(input, packet);
            if (rc == AVERROR(EAGAIN)) {
                // The pause keeps the loop from spinning, and each pass looks at stop again.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (rc < 0) {
                // A stop request can abort the read through the interrupt callback, which also
                // gives a negative code. Only an end nobody asked for, end of file included, is
                // reported.
                if (!reading.stop) {
                    platformNotice("camera: reading stopped (" + error(rc) + ")");
                    running_ = false;
                    post(&CaptureSession::runtimeError);
                }
                break;
            }
            // A packet the decoder refuses is skipped. An accepted one may give no frame or
            // several, so frames are drawn until receiving fails.
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                while (!reading.stop && avcodec_receive_frame(decoder, decoded) >= 0) {
                    auto picture = std::make_shared<Picture>();
                    if (!converter.convert(decoded, *picture)) continue;
                    if (!started) {
                        started = true;
                        post(&CaptureSession::didStartRunning);
                    }
                    offer(std::move(picture));
                }
            }
            av_packet_unref(packet);
        }
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }

    // Held by reference, so the loop must outlive the session, which a reader left behind can keep
    // alive.
    RunLoop& loop_;
    std::optional<CameraSource> fixed_;
    CameraSource source_;
    std::shared_ptr<Reading> reading_;
    std::atomic<bool> running_{false};
    std::thread reader_;
    std::mutex lock_;
    std::shared_ptr<const Picture> newest_;
    bool posted_ = false;
};

}  // namespace

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() {
    sws_freeContext(static_cast<SwsContext*>(sws_));
}

// f must point to an AVFrame. On false, out may already be resized or partly written, so the
// caller has to drop it, as read does.
bool FrameConverter::convert(const void* f, Picture& out) {
    auto* frame = static_cast<const AVFrame*>(f);
    if (frame->width <= 0 || frame->height <= 0 || frame->width > 8192 || frame->height > 8192) return false;
    auto* sws =
        sws_getCachedContext(static_cast<SwsContext*>(sws_), frame->width, frame->height, AVPixelFormat(frame->format),
                             frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    // Stored before the null check: sws_getCachedContext frees the old context when size or format
    // changes, so after a failure the old pointer must not be kept for the destructor.
    sws_ = sws;
    if (!sws) return false;
    out.width = frame->width;
    out.height = frame->height;
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
    int strides[4] = {out.width * 4, 0, 0, 0};
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height) return false;
    // Mirrored, as a look in a mirror expects.
    for (int y = 0; y < out.height; ++y) {
        auto* row = out.pixels.data() + size_t(y) * size_t(out.width);
        // Swaps whole pixels, not bytes: 1 2 3 becomes 3 2 1 with the channel order inside each
        // pixel intact.
        std::reverse(row, row + out.width);
    }
    return true;
}

std::shared_ptr<CaptureSession> FFmpegCaptureSessions::make(RunLoop& loop) {
    return std::make_shared<FFmpegSession>(loop, source_);
}

bool FFmpegCaptureSessions::hasDevice() {
    // A source that was set counts as a device without being looked up or opened.
    return source_ || !devices().empty();
}

std::vector<std::string> FFmpegCaptureSessions::devices() {
    registerDevices();
    std::vector<std::string> out;
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    AVDeviceInfoList* list = nullptr;
    if (!v4l2 || avdevice_list_input_sources(v4l2, nullptr, nullptr, &list) < 0 || !list) return out;
    for (int i = 0; i < list->nb_devices; ++i)
        if (list->devices[i] && list->devices[i]->device_name) out.emplace_back(list->devices[i]->device_name);
    avdevice_free_list_devices(&list);
    // The order is that of text, so "/dev/video10" comes before "/dev/video2".
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pelko::platform
