// The battery's files to its detail, and the stored history: whatever a battery's sysfs files
// hold, the registry dictionary turns into a detail whose every field keeps its range; whatever
// bytes sit under "batteryHistory", reading them never fails and noting a day keeps the list
// within its cap, and a first note is read back as written.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_input.h"
#include "monitors/battery_detail.h"
#include "monitors/battery_history.h"
#include "platform/linux/sysfs_power_supplies.h"
#include "platform/run_loop.h"

using namespace pelko;
using namespace pelko::platform;
using pelko::fuzz::scratchFolder;
using pelko::fuzz::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr const char* files[] = {
    "present",
    "status",
    "capacity",
    "energy_now",
    "energy_full",
    "energy_full_design",
    "charge_now",
    "charge_full",
    "charge_full_design",
    "voltage_now",
    "voltage_min_design",
    "current_now",
    "power_now",
    "cycle_count",
    "temp",
    "time_to_empty_now",
    "time_to_full_now",
    "manufacture_year",
    "manufacture_month",
    "manufacture_day",
    "manufacturer",
    "model_name",
    "serial_number",
};

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelko::fuzz::FuzzInput in(data, size);
    std::error_code ec;
    const auto& scratch = scratchFolder("battery");
    fs::remove_all(scratch, ec);
    auto root = scratch / "power";
    writeFile(root / "BAT0" / "type", "Battery");
    for (const char* file : files)
        if (in.flag()) writeFile(root / "BAT0" / file, in.text(24));
    if (in.flag()) {
        writeFile(root / "AC" / "type", "Mains");
        writeFile(root / "AC" / "online", in.flag() ? "1" : "0");
    }

    ManualRunLoop loop;
    SysfsPowerSupplies supplies(loop, root, nullptr);
    auto properties = supplies.copyBatteryProperties();
    check(properties.has_value());
    BatteryDetail d(*properties, 1'797'336'000);
    for (auto& capacity : {d.now, d.full, d.design}) check(!capacity || *capacity > 200);
    if (auto h = d.health()) check(*h > 0 && *h <= 1);
    if (d.celsius) check(*d.celsius != 0 && *d.celsius >= -20 && *d.celsius <= 90);
    if (d.minutesLeft) check(*d.minutesLeft >= 1 && *d.minutesLeft <= 5999);
    if (d.flow) check(std::isfinite(*d.flow) && d.volts && *d.volts > 0);
    if (d.volts) check(std::isfinite(*d.volts) && *d.volts > 0);
    if (d.chargerWatts) check(*d.chargerWatts > 0);
    if (d.made) check(*d.made < 1'797'336'000);

    auto defaults = Defaults::inMemory("fuzz");
    auto stored = in.rest();
    defaults->set(BatteryHistory::key, Bytes(stored.begin(), stored.end()));
    auto before = BatteryHistory::load(*defaults);
    BatteryHistory::note(d, 1'797'336'000, *defaults, TimeZone::utc());
    auto after = BatteryHistory::load(*defaults);
    check(after.size() <= BatteryHistory::limit);
    if (before.empty() && d.full && d.cycles)
        check(after.size() == 1 && after[0].full == *d.full && after[0].cycles == *d.cycles &&
              std::fabs(after[0].date - 1'797'336'000) < 1e-3);
    return 0;
}
