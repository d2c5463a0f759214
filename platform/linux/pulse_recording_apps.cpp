#include "platform/linux/pulse_recording_apps.h"

#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <set>
#include <string>

namespace pelko::platform {

struct PulseRecordingApps::Connection {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    ~Connection() {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_mainloop_free(loop);
    }

    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Turns the loop until the operation ends (or the server goes away).
    bool wait(pa_operation* op) {
        if (!op) return false;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0 || !ready()) break;
        }
        bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return done;
    }
};

std::unique_ptr<PulseRecordingApps> PulseRecordingApps::connect() {
    auto c = std::make_unique<Connection>();
    c->loop = pa_mainloop_new();
    if (!c->loop) return nullptr;
    c->context = pa_context_new(pa_mainloop_get_api(c->loop), "Pelko");
    if (!c->context || pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
    for (;;) {
        auto state = pa_context_get_state(c->context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(c->loop, 1, nullptr) < 0) return nullptr;
    }
    return std::unique_ptr<PulseRecordingApps>(new PulseRecordingApps(std::move(c)));
}

PulseRecordingApps::PulseRecordingApps(std::unique_ptr<Connection> c) : connection_(std::move(c)) {}
PulseRecordingApps::~PulseRecordingApps() = default;

std::vector<RecordingProcess> PulseRecordingApps::list() {
    if (!connection_ || !connection_->ready()) {
        // The server went away: try once to come back; an unreadable list is empty.
        auto again = connect();
        if (!again) return {};
        connection_ = std::move(again->connection_);
    }
    std::set<uint32_t> monitors;
    auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        if (eol || !info) return;
        if (info->monitor_of_sink != PA_INVALID_INDEX) static_cast<std::set<uint32_t>*>(data)->insert(info->index);
    };
    if (!connection_->wait(pa_context_get_source_info_list(connection_->context, onSource, &monitors))) return {};

    struct Gather {
        const std::set<uint32_t>* monitors;
        std::vector<RecordingProcess> out;
    } gather{&monitors, {}};
    auto onOutput = [](pa_context*, const pa_source_output_info* info, int eol, void* data) {
        if (eol || !info) return;
        auto& g = *static_cast<Gather*>(data);
        if (info->corked || g.monitors->contains(info->source)) return;
        auto prop = [&](const char* key) -> std::string {
            const char* v = pa_proplist_gets(info->proplist, key);
            return v ? v : "";
        };
        auto pidText = prop(PA_PROP_APPLICATION_PROCESS_ID);
        RecordingProcess p;
        p.pid = pidText.empty() ? 0 : std::atoi(pidText.c_str());
        // The program's identifier: its desktop id where it gives one, else its binary's name.
        p.bundleID = prop(PA_PROP_APPLICATION_ID);
        if (p.bundleID.empty()) p.bundleID = prop(PA_PROP_APPLICATION_PROCESS_BINARY);
        g.out.push_back(std::move(p));
    };
    if (!connection_->wait(pa_context_get_source_output_info_list(connection_->context, onOutput, &gather))) return {};
    return gather.out;
}

}  // namespace pelko::platform
