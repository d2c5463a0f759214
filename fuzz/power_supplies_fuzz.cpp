// The power-supply and backlight readers: whatever the supply and backlight files hold, the
// descriptions read back and the battery monitor's percentage stays within 0 to 100, and the
// backlight's level within 0 to 1 or a failed read.
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_input.h"
#include "monitors/battery_monitor.h"
#include "platform/linux/sysfs_backlight.h"
#include "platform/linux/sysfs_power_supplies.h"

using namespace pelko;
using namespace pelko::platform;
using pelko::fuzz::scratchFolder;
using pelko::fuzz::writeFile;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelko::fuzz::FuzzInput in(data, size);
    std::error_code ec;
    const auto& scratch = scratchFolder("power");
    // The folder is reused between inputs; files left from the last one would make a result depend
    // on more than the current bytes.
    fs::remove_all(scratch, ec);
    auto supplies = scratch / "power", backlight = scratch / "backlight";
    // Created even when the count is 0, so the reader also meets an existing folder without
    // supplies.
    fs::create_directories(supplies);
    int count = int(in.number(0, 4));
    for (int i = 0; i < count; ++i) {
        auto dir = supplies / ("S" + std::to_string(i));
        // Each file is written only if its flag says so, so supplies with missing files are
        // covered as well as ones with odd contents.
        for (const char* file : {"type", "scope", "capacity", "status", "online", "energy_now", "energy_full"})
            if (in.flag()) writeFile(dir / file, in.text(24));
    }
    writeFile(backlight / "panel" / "type", in.text(12));
    writeFile(backlight / "panel" / "max_brightness", in.text(24));
    writeFile(backlight / "panel" / "brightness", in.text(24));

    ManualRunLoop loop;
    SysfsPowerSupplies power(loop, supplies, nullptr);
    auto info = power.copyInfo();
    MemoryPowerSources sources;
    // Filled before the monitor is built, since nothing afterwards tells it to read again.
    sources.sources = info;
    BatteryMonitor battery(sources);
    if (battery.percent.get() < 0 || battery.percent.get() > 100) std::abort();

    SysfsBacklight panel(loop, backlight, nullptr);
    // Starts out of range, so a read that reports success without setting the level fails the
    // check. The negated comparison also catches NaN, which level < 0 || level > 1 would miss.
    float level = -1;
    if (panel.get(SysfsBacklight::panel, level) == 0 && !(level >= 0 && level <= 1)) std::abort();
    return 0;
}
