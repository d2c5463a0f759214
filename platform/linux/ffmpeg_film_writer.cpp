#include "platform/linux/ffmpeg_film_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

std::string avError(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_WARNING); });
}

// libx264's threads, fixed rather than one and a half a core: each holds frames of its own (a
// film then takes hundreds of megabytes on a large machine), and the same count gives the
// same file everywhere. Four keep well ahead of the drawing.
constexpr int kEncoderThreads = 4;

// Pictures waiting for the encoder, at most: the drawing goes on while the encoder works, and
// memory stays a few pictures whatever the length of the film.
constexpr size_t kQueued = 3;

class FFmpegFilmWriter final : public FilmWriter {
public:
    FFmpegFilmWriter(fs::path file, const FilmFormat& format) : file_(std::move(file)), format_(format) {}

    ~FFmpegFilmWriter() override {
        stopEncoding(true);
        if (status_ == Status::writing) fail("not finished");
        release();
    }

    // Opens the encoder first and the file last, so a writer that cannot start touches nothing.
    bool open(std::string& error) {
        quietLibraries();
        partial_ = FFmpegFilmWriters::partialPath(file_);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) return error = "no H.264 encoder (libx264)", false;
        encoder_ = avcodec_alloc_context3(codec);
        if (!encoder_) return error = "no memory for the encoder", false;
        encoder_->width = format_.width;
        encoder_->height = format_.height;
        encoder_->time_base = AVRational{1, format_.timeScale};
        encoder_->framerate = AVRational{format_.frameRate, 1};
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder_->bit_rate = format_.bitRate;
        encoder_->profile = FF_PROFILE_H264_HIGH;
        encoder_->thread_count = kEncoderThreads;
        encoder_->color_primaries = AVCOL_PRI_BT709;
        encoder_->color_trc = AVCOL_TRC_BT709;
        encoder_->colorspace = AVCOL_SPC_BT709;
        encoder_->color_range = AVCOL_RANGE_MPEG;
        av_opt_set(encoder_->priv_data, "profile", "high", 0);
        // At 16 Mbit/s the faster search loses nothing visible on drawn pictures, and it
        // encodes a full-size frame in a third of the time.
        av_opt_set(encoder_->priv_data, "preset", "veryfast", 0);

        int rc = avformat_alloc_output_context2(&output_, nullptr, "mp4", partial_.c_str());
        if (rc < 0 || !output_) return error = "no MPEG-4 muxer (" + avError(rc) + ")", false;
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(encoder_, codec, nullptr)) < 0)
            return error = "the H.264 encoder did not open (" + avError(rc) + ")", false;
        stream_ = avformat_new_stream(output_, nullptr);
        if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0)
            return error = "no video track", false;
        stream_->time_base = encoder_->time_base;

        if ((rc = avio_open(&output_->pb, partial_.c_str(), AVIO_FLAG_WRITE)) < 0)
            return error = "cannot write " + partial_.string() + " (" + avError(rc) + ")", false;
        opened_ = true;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        rc = avformat_write_header(output_, &options);
        av_dict_free(&options);
        if (rc < 0) return error = "the file's header was not written (" + avError(rc) + ")", false;

        frame_ = av_frame_alloc();
        if (!frame_) return error = "no memory for frames", false;
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = format_.width;
        frame_->height = format_.height;
        frame_->color_primaries = AVCOL_PRI_BT709;
        frame_->color_trc = AVCOL_TRC_BT709;
        frame_->colorspace = AVCOL_SPC_BT709;
        frame_->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(frame_, 0) < 0) return error = "no memory for frames", false;
        status_ = Status::writing;
        encoding_ = std::thread([this] { encodeQueued(); });
        return true;
    }

    // A writer that did not start removes what it began.
    void abandon() {
        release();
        if (opened_) {
            std::error_code ignored;
            fs::remove(partial_, ignored);
        }
        status_ = Status::failed;
    }

    // Copies the picture for the encoder's thread, waiting while the queue is full.
    bool append(const uint8_t* bgra, int width, int height, int stride, int64_t time) override {
        if (status_ != Status::writing || !bgra || width <= 0 || height <= 0 || time <= last_) return false;
        const size_t row = size_t(width) * 4;
        if (stride < 0 || size_t(stride) < row) return false;
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [&] { return queue_.size() < kQueued || broken_; });
        if (broken_) {
            lock.unlock();
            stopEncoding();
            return fail(trouble_);
        }
        Queued picture;
        if (!spare_.empty()) {
            picture.pixels = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        picture.pixels.resize(row * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.pixels.data() + row * size_t(y), bgra + size_t(stride) * size_t(y), row);
        picture.width = width, picture.height = height, picture.time = time;
        last_ = time;
        lock.lock();
        queue_.push_back(std::move(picture));
        moved_.notify_all();
        return true;
    }

    void finish(int64_t end) override {
        if (status_ != Status::writing) return;
        stopEncoding();
        if (!trouble_.empty()) return (void)fail(trouble_);
        if (int rc = avcodec_send_frame(encoder_, nullptr); rc < 0)
            return (void)fail("encoding failed (" + avError(rc) + ")");
        if (std::string why = drain(); !why.empty()) return (void)fail(why);
        // The film ends at `end`: the last frame shown, and the last one decoded, last until then
        // (the index takes its length from the one, the track from the other).
        if (!held_.empty()) {
            const int64_t frameTicks = format_.timeScale / format_.frameRate;
            AVPacket* shownLast = held_.front();
            for (AVPacket* p : held_)
                if (p->pts > shownLast->pts) shownLast = p;
            const int64_t delta = end - (shownLast->pts + frameTicks);
            if (shownLast->duration + delta > 0) shownLast->duration += delta;
            if (held_.back() != shownLast && held_.back()->duration + delta > 0) held_.back()->duration += delta;
        }
        while (!held_.empty())
            if (std::string why = writeOldest(); !why.empty()) return (void)fail(why);
        if (int rc = av_write_trailer(output_); rc < 0)
            return (void)fail("the file's index was not written (" + avError(rc) + ")");
        if (int rc = avio_closep(&output_->pb); rc < 0)
            return (void)fail("the file did not close (" + avError(rc) + ")");
        std::error_code ec;
        fs::rename(partial_, file_, ec);
        if (ec) return (void)fail("cannot put the film in place (" + ec.message() + ")");
        status_ = Status::completed;
        release();
    }

    Status status() const override { return status_; }
    std::string error() const override { return error_; }

private:
    struct Queued {
        std::vector<uint8_t> pixels;  // rows of width × 4 bytes
        int width = 0, height = 0;
        int64_t time = 0;
    };

    // The encoder's thread: each queued picture converted, encoded and its packets written,
    // until the queue is closed and empty or encoding fails.
    void encodeQueued() {
        std::unique_lock lock(mutex_);
        for (;;) {
            moved_.wait(lock, [&] { return !queue_.empty() || closed_; });
            if (queue_.empty()) return;
            Queued picture = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            std::string why = encode(picture);
            lock.lock();
            spare_.push_back(std::move(picture.pixels));
            if (!why.empty()) {
                trouble_ = std::move(why);
                broken_ = true;
                queue_.clear();
                moved_.notify_all();
                return;
            }
            moved_.notify_all();
        }
    }

    // What went wrong, or nothing.
    std::string encode(const Queued& picture) {
        if (av_frame_make_writable(frame_) < 0) return "no memory for frames";
        if (!convert(picture.pixels.data(), picture.width, picture.height, picture.width * 4))
            return "a picture could not be converted";
        frame_->pts = picture.time;
        if (int rc = avcodec_send_frame(encoder_, frame_); rc < 0) return "encoding failed (" + avError(rc) + ")";
        return drain();
    }

    // Closes the queue and waits until the encoder's thread has taken everything in it (or
    // only what it has begun, when the rest is to be dropped).
    void stopEncoding(bool drop = false) {
        if (!encoding_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            if (drop) queue_.clear();
        }
        moved_.notify_all();
        encoding_.join();
    }

    bool convert(const uint8_t* bgra, int width, int height, int stride) {
        const bool sameSize = width == format_.width && height == format_.height;
        sws_ = sws_getCachedContext(sws_, width, height, AV_PIX_FMT_BGRA, format_.width, format_.height,
                                    AV_PIX_FMT_YUV420P, sameSize ? SWS_POINT : SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws_) return false;
        if (sws_ != tuned_) {
            // Full-range RGB in, BT.709 video range out.
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(sws_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
            tuned_ = sws_;
        }
        const uint8_t* planes[1] = {bgra};
        const int strides[1] = {stride};
        return sws_scale(sws_, planes, strides, 0, height, frame_->data, frame_->linesize) == format_.height;
    }

    // Writes the packets the encoder has ready, keeping the newest few back for finish(): the
    // frame shown last is among them. What went wrong, or nothing.
    std::string drain() {
        for (;;) {
            AVPacket* packet = av_packet_alloc();
            if (!packet) return "no memory for packets";
            int rc = avcodec_receive_packet(encoder_, packet);
            if (rc < 0) {
                av_packet_free(&packet);
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
                return "encoding failed (" + avError(rc) + ")";
            }
            // libx264 leaves durations at 0, and the file would then claim one frame too little.
            if (packet->duration == 0) packet->duration = format_.timeScale / format_.frameRate;
            held_.push_back(packet);
            if (held_.size() > kHeld)
                if (std::string why = writeOldest(); !why.empty()) return why;
        }
    }

    std::string writeOldest() {
        AVPacket* packet = held_.front();
        held_.pop_front();
        av_packet_rescale_ts(packet, encoder_->time_base, stream_->time_base);
        packet->stream_index = stream_->index;
        int rc = av_interleaved_write_frame(output_, packet);
        av_packet_free(&packet);
        if (rc < 0) return "writing failed (" + avError(rc) + ")";
        return {};
    }

    bool fail(std::string why) {
        if (status_ == Status::writing) {
            status_ = Status::failed;
            error_ = std::move(why);
            release();
            std::error_code ignored;
            fs::remove(partial_, ignored);
        }
        return false;
    }

    void release() {
        if (output_) {
            if (output_->pb) avio_closep(&output_->pb);
            avformat_free_context(output_);
            output_ = nullptr;
        }
        avcodec_free_context(&encoder_);
        av_frame_free(&frame_);
        for (AVPacket* p : held_) av_packet_free(&p);
        held_.clear();
        sws_freeContext(sws_);
        sws_ = nullptr;
        tuned_ = nullptr;
    }

    fs::path file_, partial_;
    FilmFormat format_;
    Status status_ = Status::failed;
    std::string error_;
    bool opened_ = false;
    int64_t last_ = std::numeric_limits<int64_t>::min();
    AVCodecContext* encoder_ = nullptr;
    AVFormatContext* output_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    static constexpr size_t kHeld = 16;  // more than the encoder's reordering depth
    std::deque<AVPacket*> held_;
    SwsContext* sws_ = nullptr;
    SwsContext* tuned_ = nullptr;

    // Shared with the encoder's thread, under the mutex. The encoder, the file and the frame
    // above are the thread's alone while it runs.
    std::mutex mutex_;
    std::condition_variable moved_;  // a picture queued or taken, the queue closed, or trouble
    std::deque<Queued> queue_;
    std::vector<std::vector<uint8_t>> spare_;  // pixels of encoded pictures, for reuse
    bool closed_ = false, broken_ = false;
    std::string trouble_;
    std::thread encoding_;
};

}  // namespace

fs::path FFmpegFilmWriters::partialPath(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".part");
}

std::unique_ptr<FilmWriter> FFmpegFilmWriters::start(const fs::path& file, const FilmFormat& format,
                                                     std::string& error) {
    auto writer = std::make_unique<FFmpegFilmWriter>(file, format);
    if (writer->open(error)) return writer;
    writer->abandon();
    return nullptr;
}

}  // namespace pelko::platform
