// The system-stats add-on's model: processor load, memory in use, disk space and network
// throughput. It measures only while a page shows it: each page calls appeared() as it comes
// into view and disappeared() as it goes; in between it samples every 1.5 s (the first 0.25 s
// after the first page came), keeps the latest sample and the last 40 values of the processor
// and memory load.
//
// On Linux: /proc/stat (busy and idle ticks of all processors), /proc/meminfo (total less
// available), statvfs("/") and the link counters of the real network interfaces (en*, eth*,
// wl*), whose 32-bit counters may wrap between two samples.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class SystemStats final : public ObservableObject {
public:
    struct Sample {
        double cpu = 0;          // share of processor time busy between the two latest readings, 0…1
        double memoryUsed = 0;   // bytes
        double memoryTotal = 0;  // bytes of physical memory
        double diskFree = 0;     // bytes the user may still write on the start-up volume
        double diskTotal = 0;
        double down = 0;  // bytes a second received on the counted interfaces
        double up = 0;    // and sent
        bool operator==(const Sample&) const = default;
    };
    struct Ticks {
        uint64_t busy = 0, total = 0;
        bool operator==(const Ticks&) const = default;
    };
    struct Disk {
        double free = 0, total = 0;
    };
    // Interface name → (bytes received, bytes sent).
    using Counters = std::map<std::string, std::pair<uint32_t, uint32_t>>;

    // Where the numbers come from: the system's, or a test's.
    struct Readings {
        std::function<std::optional<Ticks>()> cpuTicks;
        std::function<std::optional<double>()> memoryUsed;
        std::function<std::optional<double>()> memoryTotal;
        std::function<std::optional<Disk>()> disk;
        std::function<Counters()> networkCounters;
        static Readings system();
        // What a model reads unless it is given other readings: the system's, or ones a test
        // installs (nullptr restores the system's).
        static const Readings& standard();
        static void setStandard(const Readings* readings);
    };

    explicit SystemStats(platform::RunLoop& loop, Readings readings = Readings::standard());

    Published<Sample> now{this};
    Published<std::vector<double>> cpuHistory{this};
    Published<std::vector<double>> memoryHistory{this};
    // Demonstration values (the picture modes) stay as written: nothing is sampled.
    bool isDemo = false;

    void appeared();
    void disappeared();
    bool isSampling() const { return timer_.isActive(); }

    static constexpr double interval = 1.5;
    static constexpr double firstSampleDelay = 0.25;
    static constexpr size_t historyLength = 40;

    // The readers of the system's files, apart for their tests (and the fuzzer).
    static std::optional<Ticks> parseProcStat(std::string_view text);
    static std::optional<double> parseMemInfo(std::string_view text, std::string_view key);  // bytes
    // Whether an interface is a real network link (wired or wireless), not a loopback or a bridge.
    static bool countsInterface(std::string_view name);

private:
    void sample();

    platform::RunLoop& loop_;
    Readings readings_;
    platform::Cancellable timer_, first_;
    int viewers_ = 0;
    std::optional<Ticks> lastTicks_;
    std::optional<std::pair<Counters, double>> lastNetwork_;  // the counters and the uptime they were read at
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
