#include "platform/linux/pulse_audio_capture.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/pulse_connection.h"

namespace pelko::platform {

namespace {

constexpr AudioCapture::Format recorded{48000, 2};
// About 21 ms a delivery: the visualiser's 1024-sample blocks come as they fill.
constexpr uint32_t fragmentBytes = 1024 * sizeof(float) * 2;

// Records the default sink's monitor, or the default source when `failed` is set (the
// microphone), which then hears of a missing or refused input.
class PulseRecording final : public AudioCapture::Recording {
public:
    PulseRecording(PulseConnection& connection, AudioCapture::Samples samples,
                   std::function<void(Microphone::Failure)> failed = {})
        : connection_(connection), samples_(std::move(samples)), failed_(std::move(failed)) {
        ready_ = connection_.onReadyChange([this](bool ready) {
            if (ready)
                begin();
            else
                drop();
        });
        if (connection_.isReady()) begin();
    }
    ~PulseRecording() override {
        ready_.cancel();
        drop();
    }

private:
    // Asks which sink or source is the default, then records it.
    void begin() {
        drop();
        operations_.add(pa_context_get_server_info(
            connection_.context(),
            [](pa_context*, const pa_server_info* info, void* p) {
                auto* self = static_cast<PulseRecording*>(p);
                if (self->failed_) {
                    if (info && info->default_source_name && *info->default_source_name)
                        self->open(info->default_source_name);
                    else
                        self->fail(Microphone::Failure::noInput);
                } else if (info && info->default_sink_name) {
                    self->open(std::string(info->default_sink_name) + ".monitor");
                }
            },
            this));
    }

    void open(const std::string& device) {
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(recorded.sampleRate), uint8_t(recorded.channels)};
        stream_ = pa_stream_new(connection_.context(), failed_ ? "Pelko microphone check" : "Pelko visualiser", &format,
                                nullptr);
        if (!stream_) return fail(Microphone::Failure::noInput);
        if (failed_)
            pa_stream_set_state_callback(
                stream_,
                [](pa_stream* s, void* p) {
                    if (pa_stream_get_state(s) != PA_STREAM_FAILED) return;
                    auto* self = static_cast<PulseRecording*>(p);
                    const int error = pa_context_errno(self->connection_.context());
                    self->fail(error == PA_ERR_ACCESS ? Microphone::Failure::denied : Microphone::Failure::noInput);
                },
                this);
        pa_stream_set_read_callback(
            stream_,
            [](pa_stream* s, size_t readable, void* self) { static_cast<PulseRecording*>(self)->read(s, readable); },
            this);
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = fragmentBytes;
        if (pa_stream_connect_record(stream_, device.c_str(), &attributes,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0)
            fail(Microphone::Failure::noInput);
    }

    // Told once, on a later turn of the loop: the owner may end this recording in the callback.
    // The stream is let go there too, never inside its own callback.
    void fail(Microphone::Failure failure) {
        if (!failed_) return drop();
        if (told_) return;
        told_ = true;
        connection_.loop().post([this, failure, alive = std::weak_ptr<int>(life_)] {
            if (alive.expired()) return;
            drop();
            auto failed = failed_;
            failed(failure);  // may end this recording
        });
    }

    // Everything readable, piece by piece. libpulse says how much that is: asking it again
    // after each piece would cost a call (and a system call of its own) for nothing.
    void read(pa_stream* s, size_t readable) {
        const std::weak_ptr<int> alive = life_;
        while (readable > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            // No data with a size is a hole in the recording: nothing to hear there.
            if (data) samples_(static_cast<const float*>(data), bytes / (sizeof(float) * recorded.channels), recorded);
            // The owner may have ended the recording in its callback: the stream is gone then.
            if (alive.expired() || stream_ != s) return;
            pa_stream_drop(s);
            readable -= std::min(readable, bytes);
        }
    }

    void drop() {
        operations_.cancelAll();
        if (!stream_) return;
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    PulseConnection& connection_;
    AudioCapture::Samples samples_;
    std::function<void(Microphone::Failure)> failed_;
    bool told_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    pa_stream* stream_ = nullptr;
    PulseOperations operations_;
    Subscription ready_;
};

}  // namespace

std::unique_ptr<AudioCapture::Recording> PulseAudioCapture::record(Samples samples) {
    if (!connection_.isReady()) return nullptr;
    return std::make_unique<PulseRecording>(connection_, std::move(samples));
}

std::unique_ptr<Microphone::Listening> PulseMicrophone::listen(Samples samples, std::function<void(Failure)> failed) {
    if (!connection_.isReady()) return nullptr;
    if (!failed) failed = [](Failure) {};
    return std::make_unique<PulseRecording>(connection_, std::move(samples), std::move(failed));
}

}  // namespace pelko::platform
