/*
 * Keeps two tables in step with the PulseAudio server, one of sources and one of source outputs,
 * and joins them on demand. A ready change throws both away and asks for full lists; after that
 * each subscription event patches a single entry by its index. Queries are asynchronous: their
 * replies come to static callbacks, which get the object back through `data`, and ops_ holds the
 * operations so that a reload can cancel them.
 */
#include "platform/linux/pulse_recording_apps.h"

#include <cstdlib>

namespace pelko::platform {

namespace {
std::string property(const pa_proplist* props, const char* key) {
    const char* v = pa_proplist_gets(props, key);
    return v ? v : "";
}
}  // namespace

// The handlers are in place before the first reload(), so a connection that becomes ready later
// fills the tables then. If there is no context yet, this first reload() just leaves them empty.
PulseRecordingApps::PulseRecordingApps(PulseConnection& connection) : connection_(connection) {
    ready_ = connection.onReadyChange([this](bool) { reload(); });
    events_ = connection.onEvent(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT,
                                 [this](unsigned type, uint32_t index) { heard(type, index); });
    reload();
}

PulseRecordingApps::~PulseRecordingApps() = default;

std::vector<RecordingProcess> PulseRecordingApps::list() {
    std::vector<RecordingProcess> out;
    for (auto& [index, o] : outputs_) {
        auto source = sources_.find(o.source);
        // A source that is not in the table counts as a microphone, so an output is not held back
        // while its source's reply is on its way.
        bool monitor = source != sources_.end() && source->second;
        if (!o.corked && !monitor) out.push_back(o.process);
    }
    return out;
}

void PulseRecordingApps::gotSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    // libpulse ends a list with one more call, in which eol is set and info is null; a failed
    // query also arrives with eol set, and leaves the table as it was.
    if (eol || !info) return;
    static_cast<PulseRecordingApps*>(data)->sources_[info->index] = info->monitor_of_sink != PA_INVALID_INDEX;
}

void PulseRecordingApps::gotOutput(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    if (eol || !info) return;
    Output o;
    o.source = info->source;
    o.corked = info->corked;
    auto pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    // A missing or non-numeric process id gives pid 0.
    o.process.pid = pid.empty() ? 0 : std::atoi(pid.c_str());
    // The program's identifier: its desktop id where it gives one, else its binary's name.
    o.process.bundleID = property(info->proplist, PA_PROP_APPLICATION_ID);
    if (o.process.bundleID.empty()) o.process.bundleID = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    static_cast<PulseRecordingApps*>(data)->outputs_[info->index] = std::move(o);
}

void PulseRecordingApps::reload() {
    // Cancel before clearing: a late reply to an older query would otherwise put stale entries
    // into the fresh tables.
    ops_.cancelAll();
    sources_.clear();
    outputs_.clear();
    auto* c = connection_.context();
    if (!c) return;
    ops_.add(pa_context_get_source_info_list(c, &gotSource, this));
    ops_.add(pa_context_get_source_output_info_list(c, &gotOutput, this));
}

void PulseRecordingApps::heard(unsigned type, uint32_t index) {
    auto* c = connection_.context();
    if (!c) return;
    // The event's kind and its facility share one integer under separate masks. New and changed
    // entries take the same path, since a reply overwrites the entry at its index.
    bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            if (removed)
                sources_.erase(index);
            else
                ops_.add(pa_context_get_source_info_by_index(c, index, &gotSource, this));
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
            if (removed)
                outputs_.erase(index);
            else
                ops_.add(pa_context_get_source_output_info(c, index, &gotOutput, this));
            break;
        default:
            break;
    }
}

}  // namespace pelko::platform
