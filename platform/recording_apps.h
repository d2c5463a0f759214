// The processes that are recording from a microphone right now, in the sound server's order.
// Linux: PulseAudio source outputs (PipeWire's Pulse server too); tests use the memory form.
#pragma once

#include <string>
#include <vector>

namespace pelko::platform {

struct RecordingProcess {
    int pid = 0;
    std::string bundleID;  // the program's identifier: its desktop id or binary name
    bool operator==(const RecordingProcess&) const = default;
};

class RecordingApps {
public:
    virtual ~RecordingApps() = default;
    // Processes whose input runs; an unreadable list is empty.
    virtual std::vector<RecordingProcess> list() = 0;

    static RecordingApps& shared();
    static void setShared(RecordingApps* service);
};

class MemoryRecordingApps final : public RecordingApps {
public:
    std::vector<RecordingProcess> list() override { return processes; }
    std::vector<RecordingProcess> processes;
};

}  // namespace pelko::platform
