// System stats with readings a test gives: sampling only while a page shows them, the first
// sample and the histories, counters that wrap or come and go, failed readings; and the
// readers of /proc on this machine's own files.
#include "addons/system_stats.h"

#include <gtest/gtest.h>

#include "platform/files.h"

namespace pelko {
namespace {

struct FakeSystem {
    SystemStats::Ticks ticks{100, 1000};
    std::optional<double> used = 4e9;
    SystemStats::Counters counters{{"eth0", {1000, 500}}};
    bool cpuFails = false;
    SystemStats::Readings readings() {
        SystemStats::Readings r;
        r.cpuTicks = [this]() -> std::optional<SystemStats::Ticks> {
            if (cpuFails) return std::nullopt;
            return ticks;
        };
        r.memoryUsed = [this] { return used; };
        r.memoryTotal = [] { return std::optional<double>(16e9); };
        r.disk = [] { return std::optional<SystemStats::Disk>({{2e11, 5e11}}); };
        r.networkCounters = [this] { return counters; };
        return r;
    }
};

struct SystemStatsTest : ::testing::Test {
    platform::ManualRunLoop loop;
    FakeSystem sys;
    SystemStats stats{loop, sys.readings()};
};

TEST_F(SystemStatsTest, SamplesOnlyWhileAPageShowsThem) {
    EXPECT_EQ(stats.now->memoryTotal, 16e9);
    loop.advance(10);
    EXPECT_TRUE(stats.cpuHistory->empty());
    stats.appeared();
    sys.ticks = {400, 2000};
    sys.counters["eth0"] = {1000 + 25'000, 500 + 1'000};
    loop.advance(0.25);  // the first sample
    ASSERT_EQ(stats.cpuHistory->size(), 1u);
    EXPECT_DOUBLE_EQ(stats.now->cpu, 0.3);
    EXPECT_DOUBLE_EQ(stats.now->down, 100'000);
    EXPECT_DOUBLE_EQ(stats.now->up, 4'000);
    EXPECT_DOUBLE_EQ(stats.memoryHistory->back(), 0.25);
    EXPECT_EQ(stats.now->diskFree, 2e11);
    loop.advance(1.5);
    EXPECT_EQ(stats.cpuHistory->size(), 2u);

    // A second page keeps it going until both have gone; an extra goodbye changes nothing.
    stats.appeared();
    stats.disappeared();
    loop.advance(1.5);
    EXPECT_EQ(stats.cpuHistory->size(), 3u);
    stats.disappeared();
    stats.disappeared();
    loop.advance(3);
    EXPECT_EQ(stats.cpuHistory->size(), 3u);
    EXPECT_FALSE(stats.isSampling());

    // Gone within the first quarter second: no sample at all.
    stats.appeared();
    loop.advance(0.1);
    stats.disappeared();
    loop.advance(2);
    EXPECT_EQ(stats.cpuHistory->size(), 3u);
    stats.appeared();  // and the viewer count started again from none
    EXPECT_TRUE(stats.isSampling());
}

TEST_F(SystemStatsTest, HistoriesKeepTheNewestFortyAndFailedReadingsKeepTheirValues) {
    stats.appeared();
    for (int i = 0; i < 41; ++i) {
        sys.ticks = {sys.ticks.busy + uint64_t(i), sys.ticks.total + 100};
        loop.advance(i == 0 ? 0.25 : 1.5);
    }
    EXPECT_EQ(stats.cpuHistory->size(), 40u);
    EXPECT_EQ(stats.memoryHistory->size(), 40u);
    EXPECT_DOUBLE_EQ(stats.cpuHistory->front(), 0.01);  // the first (0) was dropped
    double cpu = stats.now->cpu;
    sys.cpuFails = true;
    sys.used.reset();
    loop.advance(1.5);
    EXPECT_EQ(stats.now->cpu, cpu);
    EXPECT_EQ(stats.now->memoryUsed, 4e9);
    sys.cpuFails = false;
    sys.ticks.busy += 50;  // against the last good reading
    sys.ticks.total += 100;
    loop.advance(1.5);
    EXPECT_DOUBLE_EQ(stats.now->cpu, 0.5);
}

TEST_F(SystemStatsTest, NetworkRatesCountWrappedCountersAndSkipNewInterfaces) {
    sys.counters = {{"eth0", {4'294'967'000u, 10}}};
    stats.appeared();
    sys.counters = {{"eth0", {704u, 10}}, {"wlan0", {9'000'000, 9'000'000}}};  // wrapped by 1000; one new
    loop.advance(0.25);
    EXPECT_DOUBLE_EQ(stats.now->down, 1000 / 0.25);
    EXPECT_DOUBLE_EQ(stats.now->up, 0);
    sys.counters = {};  // the listing failed: nothing counts
    loop.advance(1.5);
    EXPECT_EQ(stats.now->down, 0);
}

TEST_F(SystemStatsTest, ADemonstrationStaysAsWritten) {
    stats.isDemo = true;
    SystemStats::Sample demo{0.34, 1.14e10, 17179869184.0, 2.12e11, 4.94e11, 2.4e6, 180'000};
    stats.now = demo;
    stats.appeared();
    loop.advance(5);
    EXPECT_EQ(stats.now.get(), demo);
    EXPECT_FALSE(stats.isSampling());
}

TEST(SystemStatsReadersTest, ProcFilesAndInterfaceNames) {
    auto ticks = SystemStats::parseProcStat("cpu  10 2 3 100 7 1 1 1 0 0\ncpu0 5 1 1 50 3 0 0 0 0 0\n");
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->busy, 18u);    // user, nice, system, irq, softirq, steal
    EXPECT_EQ(ticks->total, 125u);  // and idle, iowait
    EXPECT_FALSE(SystemStats::parseProcStat("intr 1 2 3\n"));
    EXPECT_FALSE(SystemStats::parseProcStat("cpu  1 2\n"));
    EXPECT_FALSE(SystemStats::parseProcStat("cpu  7440737950596612 2 2 18446744073709551615\n"));  // past 64 bits
    const char* meminfo = "MemTotal:       16384 kB\nMemFree:     100 kB\nMemAvailable:    4096 kB\n";
    EXPECT_EQ(SystemStats::parseMemInfo(meminfo, "MemTotal"), 16384.0 * 1024);
    EXPECT_EQ(SystemStats::parseMemInfo(meminfo, "MemAvailable"), 4096.0 * 1024);
    EXPECT_EQ(SystemStats::parseMemInfo(meminfo, "Mem"), std::nullopt);
    for (const char* yes : {"eth0", "enp3s0", "wlan0", "wlp2s0"}) EXPECT_TRUE(SystemStats::countsInterface(yes)) << yes;
    for (const char* no : {"lo", "docker0", "virbr0", "tun0", "veth1"})
        EXPECT_FALSE(SystemStats::countsInterface(no)) << no;

    // This machine's own files read as sensible numbers.
    auto own = SystemStats::Readings::system();
    auto t = own.cpuTicks();
    ASSERT_TRUE(t);
    EXPECT_GT(t->total, t->busy);
    auto used = own.memoryUsed(), total = own.memoryTotal();
    ASSERT_TRUE(used && total);
    EXPECT_GT(*total, *used);
    auto disk = own.disk();
    ASSERT_TRUE(disk);
    EXPECT_GT(disk->total, disk->free);
}

}  // namespace
}  // namespace pelko
