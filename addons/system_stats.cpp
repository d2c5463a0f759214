/*
 * Turns raw system counters into the readings a page shows. The Readings functions fetch the data,
 * using the two text parsers for /proc, and report failure as none or an empty map; the model goes
 * through those functions alone, so another source can take their place. Processor and network
 * figures are differences: appeared() stores a baseline and starts the timers, then sample()
 * compares with the previous reading, replaces it and publishes. Calls to appeared() and
 * disappeared() must pair up, as their count decides when sampling stops.
 */
#include "addons/system_stats.h"

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <netpacket/packet.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/files.h"

namespace pelko {

namespace {

// Takes one number off the front of rest, so repeated calls walk along a line. Text that isn't a
// digit, or a value past 64 bits, gives none.
std::optional<uint64_t> number(std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc() || end == rest.data()) return std::nullopt;
    rest.remove_prefix(size_t(end - rest.data()));
    return v;
}

}  // namespace

std::optional<SystemStats::Ticks> SystemStats::parseProcStat(std::string_view text) {
    // The first line adds up every processor: "cpu  user nice system idle iowait irq softirq steal …".
    if (text.substr(0, 4) != "cpu ") return std::nullopt;
    // The newline's position counts from the start of text, hence the 4 taken off: in "cpu 1 2\n"
    // it is 7, leaving the 3 characters "1 2".
    std::string_view rest = text.substr(4, text.find('\n') == std::string_view::npos ? text.npos : text.find('\n') - 4);
    uint64_t f[8] = {};
    int n = 0;
    for (; n < 8; ++n) {
        auto v = number(rest);
        if (!v) break;
        f[n] = *v;
    }
    // The fourth field is the idle time, without which no share can be worked out. Later fields
    // that are absent stay 0.
    if (n < 4) return std::nullopt;
    // Waiting for the disk is idle time; interrupts and time taken by the hypervisor are busy.
    // Guest time is already counted in user time.
    // Sums past 64 bits are no reading the kernel gives: none, rather than a busy share past all.
    uint64_t busy = 0;
    for (int i : {0, 1, 2, 5, 6, 7})
        if (__builtin_add_overflow(busy, f[i], &busy)) return std::nullopt;
    // Starting from busy keeps total at least as large as busy.
    uint64_t total = busy;
    for (int i : {3, 4})
        if (__builtin_add_overflow(total, f[i], &total)) return std::nullopt;
    return Ticks{busy, total};
}

std::optional<double> SystemStats::parseMemInfo(std::string_view text, std::string_view key) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == text.npos ? text.npos : end - at);
        // Moves on before the tests below, so that a skipped line can't be visited again.
        at = end == text.npos ? text.size() : end + 1;
        // The colon must follow the key directly, otherwise "Mem" would match "MemTotal:".
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
        std::string_view rest = line.substr(key.size() + 1);
        auto v = number(rest);
        if (!v) return std::nullopt;
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        // "MemTotal: 2048 kB" gives 2048 × 1024 = 2,097,152 bytes; a line without the suffix is
        // taken as it stands.
        double unit = rest.substr(0, 2) == "kB" ? 1024 : 1;
        return double(*v) * unit;
    }
    return std::nullopt;
}

bool SystemStats::countsInterface(std::string_view name) {
    return name.substr(0, 2) == "en" || name.substr(0, 3) == "eth" || name.substr(0, 2) == "wl";
}

SystemStats::Readings SystemStats::Readings::system() {
    Readings r;
    r.cpuTicks = [] {
        auto text = platform::readFile("/proc/stat");
        return text ? parseProcStat(*text) : std::nullopt;
    };
    r.memoryUsed = []() -> std::optional<double> {
        auto text = platform::readFile("/proc/meminfo");
        if (!text) return std::nullopt;
        auto total = parseMemInfo(*text, "MemTotal"), available = parseMemInfo(*text, "MemAvailable");
        if (!total || !available) return std::nullopt;
        return std::max(0.0, *total - *available);
    };
    r.memoryTotal = []() -> std::optional<double> {
        // sysconf reports failure as -1, which must not be multiplied into a size.
        long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || size <= 0) return std::nullopt;
        return double(pages) * double(size);
    };
    r.disk = []() -> std::optional<Disk> {
        struct statvfs s {};
        if (statvfs("/", &s) != 0) return std::nullopt;
        // What an ordinary user may still write, without the blocks kept for the system.
        return Disk{double(s.f_bavail) * double(s.f_frsize), double(s.f_blocks) * double(s.f_frsize)};
    };
    r.networkCounters = [] {
        Counters counters;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return counters;
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // getifaddrs lists an interface once per address; the AF_PACKET entry is the one whose
            // ifa_data holds link counters.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || !i->ifa_data || !i->ifa_name) continue;
            if (!countsInterface(i->ifa_name)) continue;
            auto* stats = static_cast<const rtnl_link_stats*>(i->ifa_data);
            counters[i->ifa_name] = {stats->rx_bytes, stats->tx_bytes};
        }
        freeifaddrs(list);
        return counters;
    };
    return r;
}

namespace {
// Returns a reference to the pointer so that setStandard() can write it and standard() can read
// it.
const SystemStats::Readings*& installedReadings() {
    static const SystemStats::Readings* p = nullptr;
    return p;
}
}  // namespace

const SystemStats::Readings& SystemStats::Readings::standard() {
    if (installedReadings()) return *installedReadings();
    static const Readings own = system();
    return own;
}

// Keeps the address alone, so the readings must live until replaced. Models already built hold
// their own copy and don't change.
void SystemStats::Readings::setStandard(const Readings* readings) {
    installedReadings() = readings;
}

SystemStats::SystemStats(platform::RunLoop& loop, Readings readings) : loop_(loop), readings_(std::move(readings)) {
    Sample start;
    // Physical memory is read once, here; each sample starts from the previous one and so carries
    // the total along.
    if (readings_.memoryTotal)
        if (auto total = readings_.memoryTotal()) start.memoryTotal = *total;
    now = start;
}

void SystemStats::appeared() {
    ++viewers_;
    // The viewer is counted even when nothing starts. isDemo is looked at here and not in
    // sample(), so set it before the first page appears.
    if (timer_.isActive() || isDemo) return;
    // These baselines let the first sample, 0.25 s later, already show a processor share and
    // network rates.
    lastTicks_ = readings_.cpuTicks ? readings_.cpuTicks() : std::nullopt;
    lastNetwork_ = {readings_.networkCounters ? readings_.networkCounters() : Counters{}, loop_.uptime()};
    // The callbacks test this weak pointer before touching the model, as one could run after it is
    // destroyed.
    std::weak_ptr<int> life = life_;
    timer_ = loop_.repeating(
        interval,
        [this, life] {
            if (!life.expired()) sample();
        },
        0.2);
    first_ = loop_.schedule(firstSampleDelay, [this, life] {
        if (!life.expired() && timer_.isActive()) sample();
    });
}

void SystemStats::disappeared() {
    // A surplus call would take the count below zero, so it is set back to 0 and the next
    // appeared() counts from there.
    if (--viewers_ > 0) return;
    viewers_ = 0;
    timer_.cancel();
    first_.cancel();
}

void SystemStats::sample() {
    // Starting from the last sample means a failed processor, memory or disk reading keeps its old
    // value.
    Sample s = now.get();
    if (auto ticks = readings_.cpuTicks ? readings_.cpuTicks() : std::nullopt) {
        // From 100 busy of 1000 to 400 of 2000 is 300 / 1000 = 0.3. An unchanged total would
        // divide by zero, so the old share stays.
        if (lastTicks_ && ticks->total > lastTicks_->total)
            s.cpu = double(ticks->busy - lastTicks_->busy) / double(ticks->total - lastTicks_->total);
        lastTicks_ = ticks;
    }
    if (auto used = readings_.memoryUsed ? readings_.memoryUsed() : std::nullopt) s.memoryUsed = *used;
    if (auto disk = readings_.disk ? readings_.disk() : std::nullopt) {
        s.diskFree = disk->free;
        s.diskTotal = disk->total;
    }
    Counters counters = readings_.networkCounters ? readings_.networkCounters() : Counters{};
    const double at = loop_.uptime();
    if (lastNetwork_) {
        double elapsed = at - lastNetwork_->second;
        // A floor on the time keeps two close readings from giving a huge or infinite rate.
        if (!(elapsed >= 0.1)) elapsed = 0.1;  // also when it is not a number
        uint64_t received = 0, sent = 0;
        for (const auto& [name, value] : counters) {
            auto before = lastNetwork_->first.find(name);
            // A new interface has no baseline; its whole count so far would look like a sudden
            // burst. It counts from the next sample on.
            if (before == lastNetwork_->first.end()) continue;
            // Unsigned 32-bit differences: a counter that wrapped still counts what passed.
            received += uint32_t(value.first - before->second.first);
            sent += uint32_t(value.second - before->second.second);
        }
        s.down = double(received) / elapsed;
        s.up = double(sent) / elapsed;
    }
    // An empty listing is stored too, so the rates are 0 now and again at the next sample, which
    // has nothing to compare with.
    lastNetwork_ = {std::move(counters), at};
    now = s;
    auto bounded = [](std::vector<double> history, double value) {
        history.push_back(value);
        if (history.size() > historyLength) history.erase(history.begin(), history.end() - long(historyLength));
        return history;
    };
    cpuHistory = bounded(cpuHistory.get(), s.cpu);
    // An unknown memory total is 0 and is recorded as a load of 0 instead of a division by zero.
    memoryHistory = bounded(memoryHistory.get(), s.memoryTotal > 0 ? s.memoryUsed / s.memoryTotal : 0);
}

}  // namespace pelko
