// The sound devices: how long a volume change takes from the layer's listener to the volume
// monitor's changeCount (in memory, and on a private PulseAudio server from another client's
// change), and one step of the monitor round the server (the write, then a reply behind it);
// and a block of the visualiser's recording from the server.
#include <benchmark/benchmark.h>
#include <pulse/introspect.h>

#include <cstdlib>
#include <filesystem>

#include "monitors/volume_monitor.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_audio_objects.h"
#include "platform/linux/pulse_connection.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/process.h"

using namespace pelko;
using namespace pelko::platform;

namespace {

void MemoryListenerToChangeCount(benchmark::State& state) {
    ManualRunLoop loop;
    MemoryAudioObjects audio(loop);
    AudioObjectTable::Device d;
    d.output = true;
    d.volume = 0.5f;
    d.muted = false;
    auto id = audio.add(d);
    audio.setDefaultOutput(id);
    VolumeMonitor m(audio, loop);
    loop.advance(3);
    float v = 0.5f;
    for (auto _ : state) {
        v = v == 0.5f ? 0.25f : 0.5f;
        audio.change(id, [v](auto& dev) { dev.volume = v; });
        loop.runUntilIdle();
    }
    state.counters["counted"] = double(m.changeCount.get()) / double(state.iterations());
}
BENCHMARK(MemoryListenerToChangeCount);

// A private server with one sink, for the benchmark's life; `tone` plays a sine into it.
struct PrivateServer {
    explicit PrivateServer(RunLoop& loop, bool tone = false) {
        char folder[] = "/tmp/pelko-sound-bench-XXXXXX";
        if (!mkdtemp(folder)) return;
        dir = folder;
        Process::Options o;
        o.pipeInput = o.pipeOutput = false;
        o.pipeError = true;
        o.extraEnvironment = {{"XDG_RUNTIME_DIR", dir}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/none"}};
        std::vector<std::string> args{"--daemonize=no",
                                      "-n",
                                      "--exit-idle-time=-1",
                                      "--disable-shm",
                                      "--load=module-native-protocol-unix socket=" + dir + "/native",
                                      "--load=module-null-sink sink_name=speakers"};
        if (tone) args.push_back("--load=module-sine sink=speakers frequency=440");
        daemon = Process::start(loop, "/usr/bin/pulseaudio", args, o);
        loop.runWhileWaiting([&] { return daemon && std::filesystem::exists(dir + "/native"); }, 10);
        address = "unix:" + dir + "/native";
    }
    ~PrivateServer() {
        daemon.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, address;
    std::unique_ptr<Process> daemon;
};

// Turns the loop in short slices until the condition holds (the tests' wait turns 10 ms ones).
void turnUntil(RunLoop& loop, const std::function<bool()>& done) {
    Date deadline = loop.now() + 5;
    while (!done() && loop.now() < deadline) loop.runUntil(loop.now() + 0.00005);
}

struct Server {
    SystemRunLoop loop;
    PrivateServer server{loop};
    PulseConnection ours{loop, server.address}, theirs{loop, server.address};
    PulseAudioObjects audio{ours}, other{theirs};
    std::unique_ptr<VolumeMonitor> monitor;
    AudioObjectID there = 0;

    bool ready() {
        if (!server.daemon) return false;
        monitor = std::make_unique<VolumeMonitor>(audio, loop);
        loop.runWhileWaiting(
            [&] {
                return monitor->device != 0 &&
                       other.getUInt32(audioSystemObject, audio::address(audio::defaultOutput)).value_or(0);
            },
            10);
        there = *other.getUInt32(audioSystemObject, audio::address(audio::defaultOutput));
        loop.runUntil(loop.now() + VolumeMonitor::quietAfterSwitch + 0.1);
        return monitor->device != 0;
    }
};

void PulseListenerToChangeCount(benchmark::State& state) {
    Server s;
    if (!s.ready()) return state.SkipWithError("no PulseAudio server");
    float v = 0.5f;
    for (auto _ : state) {
        int before = s.monitor->changeCount.get();
        v = v == 0.5f ? 0.25f : 0.5f;
        s.other.set(s.there, VolumeMonitor::volumeAddress, v);  // another program moves the volume
        turnUntil(s.loop, [&] { return s.monitor->changeCount.get() > before; });
    }
}
BENCHMARK(PulseListenerToChangeCount)->Unit(benchmark::kMicrosecond);

void PulseStepRoundTrip(benchmark::State& state) {
    Server s;
    if (!s.ready()) return state.SkipWithError("no PulseAudio server");
    int i = 0;
    for (auto _ : state) {
        s.monitor->step(++i % 2 ? 1 / 16.f : -1 / 16.f);
        // A reply behind the write: the server has taken the step by then.
        bool answered = false;
        auto* op = pa_context_get_server_info(
            s.ours.context(), [](pa_context*, const pa_server_info*, void* done) { *static_cast<bool*>(done) = true; },
            &answered);
        turnUntil(s.loop, [&] { return answered; });
        pa_operation_unref(op);
    }
}
BENCHMARK(PulseStepRoundTrip)->Unit(benchmark::kMicrosecond);

// The visualiser's recording, one block of 1024 frames at a time: the sink's monitor recorded as
// the program records it, every block over the socket in a few pieces. Its CPU time is what a
// block's wake-up costs the program before any analysis or drawing; the loop's looks at its
// files and the file callbacks a block are counted beside it.
void PulseRecordingBlock(benchmark::State& state) {
    SystemRunLoop loop;
    PrivateServer server(loop, true);
    if (!server.daemon) return state.SkipWithError("no PulseAudio server");
    PulseConnection connection(loop, server.address);
    loop.runWhileWaiting([&] { return connection.isReady(); }, 10);
    PulseAudioCapture capture(connection);
    size_t frames = 0, blocks = 0;
    auto recording = capture.record([&](const float*, size_t n, const AudioCapture::Format&) {
        frames += n;
        if (frames < 1024) return;
        blocks += frames / 1024;
        frames %= 1024;
        loop.quit();  // the sleep until the next block is the loop's own
    });
    if (!recording) return state.SkipWithError("nothing to record");
    const Date deadline = loop.now() + 5;
    while (blocks < 3 && loop.now() < deadline) loop.runUntil(deadline);
    if (blocks < 3) return state.SkipWithError("no blocks came");
    const auto before = loop.counters();
    for (auto _ : state) {
        const size_t next = blocks + 1;
        const Date until = loop.now() + 2;
        while (blocks < next && loop.now() < until) loop.runUntil(until);
    }
    const auto after = loop.counters();
    const double n = double(state.iterations());
    state.counters["waits"] = double(after.waits - before.waits) / n;
    state.counters["file wakes"] = double(after.fileWakes - before.fileWakes) / n;
}
BENCHMARK(PulseRecordingBlock)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
