#include "platform/linux/pulse_audio_capture.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <string>

#include "platform/linux/pulse_connection.h"

namespace pelko::platform {

namespace {

constexpr AudioCapture::Format recorded{48000, 2};
// About 21 ms a delivery: the visualiser's 1024-sample blocks come as they fill.
constexpr uint32_t fragmentBytes = 1024 * sizeof(float) * 2;

class PulseRecording final : public AudioCapture::Recording {
public:
    PulseRecording(PulseConnection& connection, AudioCapture::Samples samples)
        : connection_(connection), samples_(std::move(samples)) {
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
    // Asks which sink is the default, then records its monitor.
    void begin() {
        drop();
        operations_.add(pa_context_get_server_info(
            connection_.context(),
            [](pa_context*, const pa_server_info* info, void* self) {
                if (info && info->default_sink_name) static_cast<PulseRecording*>(self)->open(info->default_sink_name);
            },
            this));
    }

    void open(const std::string& sink) {
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(recorded.sampleRate), uint8_t(recorded.channels)};
        stream_ = pa_stream_new(connection_.context(), "Pelko visualiser", &format, nullptr);
        if (!stream_) return;
        pa_stream_set_read_callback(
            stream_, [](pa_stream* s, size_t, void* self) { static_cast<PulseRecording*>(self)->read(s); }, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = fragmentBytes;
        const std::string monitor = sink + ".monitor";
        if (pa_stream_connect_record(stream_, monitor.c_str(), &attributes,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0)
            drop();
    }

    void read(pa_stream* s) {
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            // No data with a size is a hole in the recording: nothing to hear there.
            if (data) samples_(static_cast<const float*>(data), bytes / (sizeof(float) * recorded.channels), recorded);
            pa_stream_drop(s);
        }
    }

    void drop() {
        operations_.cancelAll();
        if (!stream_) return;
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    PulseConnection& connection_;
    AudioCapture::Samples samples_;
    pa_stream* stream_ = nullptr;
    PulseOperations operations_;
    Subscription ready_;
};

}  // namespace

std::unique_ptr<AudioCapture::Recording> PulseAudioCapture::record(Samples samples) {
    if (!connection_.isReady()) return nullptr;
    return std::make_unique<PulseRecording>(connection_, std::move(samples));
}

}  // namespace pelko::platform
