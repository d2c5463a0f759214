/*
 * Reads a folder of power supplies and gives two views of it: a list of power sources and the
 * properties of the first battery. Both start from a fresh readSupplies and judge external power
 * over the whole list, so all supplies are read before a battery is described. Change notices
 * carry no values: a UPower signal or a timer tick ends in changed_, and whoever subscribed reads
 * again. Whether proxies_ is empty decides between the two, so it must be settled in the
 * constructor, before notifyChanges looks at it.
 */
#include "platform/linux/sysfs_power_supplies.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* upower = "org.freedesktop.UPower";

// The first line without its surrounding white space; empty when the file cannot be read.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && space(line.back())) line.pop_back();
    size_t lead = 0;
    while (lead < line.size() && space(line[lead])) ++lead;
    return line.substr(lead);
}

// A whole number and nothing else.
std::optional<int64_t> number(const fs::path& file) {
    auto text = firstLine(file);
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (first != last && *first == '+') ++first;
    int64_t v = 0;
    auto [end, error] = std::from_chars(first, last, v);
    // The whole text must be used up: "12 mV" stops short of the end and gives none, as does a
    // number too large for 64 bits.
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return v;
}

// A quantity that cannot be negative.
std::optional<int64_t> amount(const fs::path& file) {
    // Zero passes; callers that divide by such a value check for it themselves.
    auto v = number(file);
    if (v && *v < 0) return std::nullopt;
    return v;
}

std::optional<int64_t> rounded(double v) {
    // llround is only defined for results that fit its type, so NaN, infinities and sizes near the
    // 64-bit limit of about 9.22e18 give none.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return std::nullopt;
    return int64_t(std::llround(v));
}

SysfsSupply readSupply(const fs::path& dir) {
    SysfsSupply s;
    s.name = dir.filename().string();
    s.type = firstLine(dir / "type");
    s.scope = firstLine(dir / "scope");
    s.status = firstLine(dir / "status");
    s.online = number(dir / "online");
    // The test needs type and scope, so those are read first. Chargers and the batteries of other
    // devices leave here with the remaining values unset; online is read before this because
    // onExternalPower needs it from chargers.
    if (!s.isSystemBattery()) return s;
    s.present = number(dir / "present");
    s.capacity = number(dir / "capacity");
    s.energyNow = amount(dir / "energy_now");
    s.energyFull = amount(dir / "energy_full");
    s.energyFullDesign = amount(dir / "energy_full_design");
    s.chargeNow = amount(dir / "charge_now");
    s.chargeFull = amount(dir / "charge_full");
    s.chargeFullDesign = amount(dir / "charge_full_design");
    s.voltageNow = amount(dir / "voltage_now");
    s.voltageMinDesign = amount(dir / "voltage_min_design");
    // Read with number, not amount, because a negative current, power or temperature is a real
    // reading.
    s.currentNow = number(dir / "current_now");
    s.powerNow = number(dir / "power_now");
    s.cycleCount = amount(dir / "cycle_count");
    s.temp = number(dir / "temp");
    s.timeToEmpty = amount(dir / "time_to_empty_now");
    s.timeToFull = amount(dir / "time_to_full_now");
    s.manufactureYear = amount(dir / "manufacture_year");
    s.manufactureMonth = amount(dir / "manufacture_month");
    s.manufactureDay = amount(dir / "manufacture_day");
    s.manufacturer = firstLine(dir / "manufacturer");
    s.modelName = firstLine(dir / "model_name");
    s.serialNumber = firstLine(dir / "serial_number");
    return s;
}

// Whether the machine runs on a charger: a mains or USB supply online, or, with none to ask,
// a battery that is not discharging.
bool onExternalPower(const std::vector<SysfsSupply>& supplies, const SysfsSupply& battery) {
    // Two flags keep "no charger listed" apart from "charger listed but offline". A full battery
    // beside a mains supply with online 0 is on battery power; the same battery with no such
    // supply counts as externally powered. A charger whose online cannot be read counts as
    // offline.
    bool known = false, online = false;
    for (auto& s : supplies) {
        if (!s.isExternalPower()) continue;
        known = true;
        online = online || s.online.value_or(0) == 1;
    }
    return known ? online : battery.status != "Discharging";
}

}  // namespace

std::optional<std::vector<SysfsSupply>> SysfsPowerSupplies::readSupplies(const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    // A folder that cannot be opened gives none, while an empty one gives an empty list; callers
    // pass that difference on.
    if (ec) return std::nullopt;
    std::vector<fs::path> dirs;
    for (auto& entry : it) dirs.push_back(entry.path());
    // A folder is listed in no fixed order. Sorting keeps BAT0 ahead of BAT1 on each reading, so
    // copyBatteryProperties does not switch between batteries.
    std::sort(dirs.begin(), dirs.end());
    std::vector<SysfsSupply> out;
    for (auto& d : dirs) out.push_back(readSupply(d));
    return out;
}

// A key is set only when its source value exists, so a missing key means unknown rather than zero;
// ExternalConnected is the exception and is set for each battery.
PropertyDictionary SysfsPowerSupplies::batteryProperties(const SysfsSupply& b, bool externalPower) {
    PropertyDictionary d;
    if (b.present) d["BatteryInstalled"] = *b.present != 0;
    // Energies become charges at the battery's own voltage.
    const auto volts = b.voltageMinDesign.value_or(0) > 0 ? b.voltageMinDesign : b.voltageNow;
    auto milliampHours = [&](const std::optional<int64_t>& charge,
                             const std::optional<int64_t>& energy) -> std::optional<int64_t> {
        // A charge the kernel gives wins over one worked out from energy, as it needs no voltage.
        if (charge) return *charge / 1000;
        // 40000000 µWh at 11400000 µV is about 3.5088 Ah, times 1000 and rounded: 3509 mAh.
        if (energy && volts.value_or(0) > 0) return rounded(double(*energy) / double(*volts) * 1000);
        return std::nullopt;
    };
    auto put = [&d](const char* key, const std::optional<int64_t>& v) {
        if (v) d[key] = *v;
    };
    put("FullChargeCapacity", milliampHours(b.chargeFull, b.energyFull));
    put("RemainingCapacity", milliampHours(b.chargeNow, b.energyNow));
    put("DesignCapacity", milliampHours(b.chargeFullDesign, b.energyFullDesign));
    put("CycleCount", b.cycleCount);
    if (b.voltageNow) d["Voltage"] = *b.voltageNow / 1000;

    // Kept as a double until the sign is settled, so rounding happens once. From power, 15000000
    // µW over 12000000 µV gives 1250 mA.
    std::optional<double> milliamps;
    if (b.currentNow)
        milliamps = double(*b.currentNow) / 1000;
    else if (b.powerNow && b.voltageNow.value_or(0) > 0)
        milliamps = double(*b.powerNow) / double(*b.voltageNow) * 1000;
    if (milliamps) {
        // Drivers differ in the sign they give; the status says which way it flows.
        if (b.status == "Discharging") milliamps = -std::fabs(*milliamps);
        // With a status that is neither of the two, such as "Full", the driver's own sign stands.
        if (b.status == "Charging") milliamps = std::fabs(*milliamps);
        put("Amperage", rounded(*milliamps));
    }
    // The bounds drop absurd readings and keep the product far from overflow; 298 becomes 2980.
    if (b.temp && *b.temp > -1'000'000 && *b.temp < 1'000'000) d["Temperature"] = *b.temp * 10;

    // The two times are read from separate files, and the status picks the one that applies; in
    // other states neither does.
    std::optional<int64_t> seconds = b.status == "Discharging" ? b.timeToEmpty
                                     : b.status == "Charging"  ? b.timeToFull
                                                               : std::nullopt;
    if (seconds) put("TimeRemaining", rounded(double(*seconds) / 60));

    // The limits keep each part inside its own bits, 7 for the year, 4 for the month and 5 for the
    // day, so that none spills into its neighbour. 15 March 2021 gives 41 × 512 + 3 × 32 + 15 =
    // 21103.
    if (b.manufactureYear && b.manufactureMonth && b.manufactureDay && *b.manufactureYear >= 1980 &&
        *b.manufactureYear < 1980 + 128 && *b.manufactureMonth < 16 && *b.manufactureDay < 32)
        d["ManufactureDate"] = (*b.manufactureYear - 1980) << 9 | *b.manufactureMonth << 5 | *b.manufactureDay;
    d["ExternalConnected"] = externalPower;
    if (!b.manufacturer.empty()) d["Manufacturer"] = b.manufacturer;
    if (!b.modelName.empty()) d["DeviceName"] = b.modelName;
    if (!b.serialNumber.empty()) d["Serial"] = b.serialNumber;
    return d;
}

SysfsPowerSupplies::SysfsPowerSupplies(RunLoop& loop, fs::path root, std::unique_ptr<sdbus::IConnection> system)
    : loop_(loop), root_(std::move(root)) {
    if (system) {
        try {
            bus_ = std::make_unique<LoopBus>(loop, std::move(system));
            auto daemon = sdbus::createProxy(bus_->connection(), upower, "/org/freedesktop/UPower");
            // This throws when nothing answers, and the catch below then leaves proxies_ empty,
            // which is what hearsUPower reports.
            daemon->getProperty("DaemonVersion").onInterface(upower);  // does UPower answer?
            // The daemon's OnBattery and the combined battery's state and charge.
            proxies_.push_back(std::move(daemon));
            proxies_.push_back(
                sdbus::createProxy(bus_->connection(), upower, "/org/freedesktop/UPower/devices/DisplayDevice"));
            for (auto& p : proxies_) {
                p->registerSignalHandler("org.freedesktop.DBus.Properties", "PropertiesChanged",
                                         [this](sdbus::Signal& s) {
                                             if (bus_->isFrom(upower, s)) heard();
                                         });
                p->finishRegistration();
            }
            bus_->scheduleProcess();
        } catch (const sdbus::Error& e) {
            // The failure may come after some proxies were added, so they are all dropped: a
            // half-made set would count as hearing UPower and keep notifyChanges from polling.
            proxies_.clear();
            platformNotice("power: UPower does not answer (" + e.getMessage() + "): the power supplies are polled");
        }
    }
}

SysfsPowerSupplies::~SysfsPowerSupplies() {
    // The proxies go first so that no further signal reaches heard. A turn that heard has already
    // posted may still run after this object is gone; with alive_ released, its weak pointer no
    // longer locks and it returns before touching a member.
    proxies_.clear();
    alive_.reset();
}

std::optional<std::vector<PowerSourceDescription>> SysfsPowerSupplies::copyInfo() {
    auto supplies = readSupplies(root_);
    if (!supplies) return std::nullopt;
    std::vector<PowerSourceDescription> out;
    for (auto& s : *supplies) {
        if (!s.isSystemBattery()) continue;
        PowerSourceDescription d;
        d.type = internalBattery;
        // Current and maximum are taken from the same source, so their ratio holds whatever the
        // unit. A battery with only half of a pair moves on to the next source, and one with none
        // keeps the description's defaults.
        if (s.capacity) {
            d.currentCapacity = s.capacity;
            d.maxCapacity = 100;
        } else if (s.energyNow && s.energyFull) {
            d.currentCapacity = s.energyNow;
            d.maxCapacity = s.energyFull;
        } else if (s.chargeNow && s.chargeFull) {
            d.currentCapacity = s.chargeNow;
            d.maxCapacity = s.chargeFull;
        }
        d.isCharging = s.status == "Charging";
        d.powerSourceState = onExternalPower(*supplies, s) ? acPower : batteryPower;
        out.push_back(std::move(d));
    }
    return out;
}

std::optional<PropertyDictionary> SysfsPowerSupplies::copyBatteryProperties() {
    auto supplies = readSupplies(root_);
    if (!supplies) return std::nullopt;
    // The first system battery in name order stands for the machine; with none there is no
    // dictionary at all.
    for (auto& s : *supplies)
        if (s.isSystemBattery()) return batteryProperties(s, onExternalPower(*supplies, s));
    return std::nullopt;
}

Subscription SysfsPowerSupplies::notifyChanges(std::function<void()> callback) {
    // Without UPower, a machine with a battery reads its supplies now and then; one without has nothing to follow.
    auto info = copyInfo();
    // One timer serves all subscribers, hence the isActive check. The battery is looked for at
    // each subscription, so a call that finds none starts no timer but a later one still can.
    if (!hearsUPower() && !poll_.isActive() && info && !info->empty())
        poll_ = loop_.repeating(
            pollInterval, [this] { changed_.send(); }, 0.5);
    return changed_.subscribe([callback = std::move(callback)] { callback(); });
}

void SysfsPowerSupplies::heard() {
    // Several properties change at once: one reading for them all, on the next turn.
    if (posted_) return;
    // Cleared before changed_ is sent, so a signal that arrives during the callbacks posts a new
    // turn instead of being lost.
    posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive] {
        if (!alive.lock()) return;
        posted_ = false;
        changed_.send();
    });
}

}  // namespace pelko::platform
