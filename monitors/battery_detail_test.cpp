#include "monitors/battery_detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "monitors/battery_history.h"
#include "monitors/battery_samples.h"
#include "monitors/smc.h"
#include "platform/audio_objects.h"
#include "platform/battery_registry.h"
#include "platform/linux/sysfs_power_supplies.h"
#include "platform/run_loop.h"
#include "platform/system_management_controller.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;
namespace fs = std::filesystem;

namespace {

fs::path fixture(const std::string& name) {
    const char* dir = std::getenv("PELKO_SOURCE_DIR");
    return fs::path(dir ? dir : ".") / "monitors/testdata/power_supply" / name;
}

// The registry as the program has it: the power supplies' reading of a sysfs tree.
std::optional<PropertyDictionary> registryOf(const fs::path& root) {
    ManualRunLoop loop;
    SysfsPowerSupplies supplies(loop, root, nullptr);
    return supplies.copyBatteryProperties();
}

// Installs a registry and a controller for one test.
struct Installed {
    MemoryBatteryRegistry registry;
    MemorySystemManagementController smc;
    Installed() {
        BatteryRegistry::setShared(&registry);
        SystemManagementController::setShared(&smc);
    }
    ~Installed() {
        BatteryRegistry::setShared(nullptr);
        SystemManagementController::setShared(nullptr);
    }
};

constexpr uint32_t key(const char (&c)[5]) {
    return fourCharCode(c);
}

std::vector<uint8_t> floatBytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

}  // namespace

TEST(BatteryDetailTest, ANewMachinesDictionary) {
    PropertyDictionary d = battery_samples::newMachine();
    BatteryDetail b(d);
    EXPECT_EQ(b.full, 4499);
    EXPECT_EQ(b.now, 4000);
    EXPECT_EQ(b.design, 4629);
    ASSERT_TRUE(b.health());
    EXPECT_NEAR(*b.health(), 0.9719, 1e-4);
    EXPECT_EQ(b.cycles, 35);
    EXPECT_EQ(b.ratedCycles, 1000);
    ASSERT_TRUE(b.flow);
    EXPECT_NEAR(*b.flow, -19.9455, 1e-4);
    EXPECT_NEAR(*b.load, 16.825, 1e-9);
    EXPECT_FALSE(b.minutesLeft);
    EXPECT_FALSE(b.celsius);
    EXPECT_FALSE(b.charger);
    EXPECT_FALSE(b.chargerWatts);
}

TEST(BatteryDetailTest, AnOlderMachinesDictionary) {
    PropertyDictionary d = battery_samples::olderMachine();
    d["AdapterDetails"] = PropertyDictionary{{"Watts", 61}, {"Name", " \t61W USB-C\t "}};  // trimmed when read
    BatteryDetail b(d, TimeZone::current().date(2026, 1, 1, 0, 0));
    EXPECT_EQ(b.full, 5100);
    EXPECT_EQ(b.now, 2550);
    EXPECT_NEAR(*b.celsius, 30.45, 1e-9);
    EXPECT_NEAR(*b.flow, 24.0, 1e-9);
    EXPECT_EQ(b.chargerWatts, 61);
    EXPECT_EQ(b.charger, "61W USB-C");
    EXPECT_EQ(b.minutesLeft, 95);
    EXPECT_EQ(b.made, TimeZone::current().date(2020, 5, 14, 0, 0));
    // A date not yet come is no date.
    EXPECT_FALSE(BatteryDetail(d, TimeZone::current().date(2020, 5, 13, 0, 0)).made);
}

TEST(BatteryDetailTest, EachFieldIsJudgedAlone) {
    EXPECT_EQ(BatteryDetail(PropertyDictionary{}), BatteryDetail());
    // Capacities of 200 or less pass over their key; values of the wrong kind are no values.
    PropertyDictionary d{{"AppleRawMaxCapacity", 100},
                         {"FullChargeCapacity", "4000"},
                         {"MaxCapacity", 3900},
                         {"DesignCapacity", 200},
                         {"Voltage", 0},
                         {"Amperage", -1000},
                         {"Temperature", 0},
                         {"TimeRemaining", 0},
                         {"DesignCycleCount9C", 0},
                         {"ManufactureDate", 70000},
                         {"AdapterDetails", PropertyDictionary{{"Watts", 60}}}};
    BatteryDetail b(d);
    EXPECT_EQ(b.full, 3900);
    EXPECT_FALSE(b.design);
    EXPECT_FALSE(b.health());
    EXPECT_FALSE(b.volts);
    EXPECT_FALSE(b.flow);
    EXPECT_FALSE(b.celsius);
    EXPECT_FALSE(b.minutesLeft);
    EXPECT_FALSE(b.ratedCycles);
    EXPECT_FALSE(b.made);
    EXPECT_FALSE(b.chargerWatts);  // no charger connected
    // A current beyond 29999 mA is no reading; health never passes 1.
    BatteryDetail c(
        PropertyDictionary{{"Voltage", 12000}, {"Amperage", 30000}, {"MaxCapacity", 6000}, {"DesignCapacity", 5000}});
    EXPECT_NEAR(*c.volts, 12.0, 1e-9);
    EXPECT_FALSE(c.flow);
    EXPECT_EQ(c.health(), 1.0);
}

// The two dictionaries above, as Linux gives them: sysfs trees.
TEST(BatteryDetailTest, SysfsTreesGiveTheSameFacts) {
    auto newer = registryOf(fixture("new_mac"));
    ASSERT_TRUE(newer);
    BatteryDetail n(*newer);
    EXPECT_EQ(n.full, 4499);
    EXPECT_EQ(n.now, 4000);
    EXPECT_EQ(n.design, 4629);
    EXPECT_EQ(n.cycles, 35);
    EXPECT_NEAR(*n.volts, 13.297, 1e-9);
    EXPECT_NEAR(*n.flow, -19.9455, 1e-4);  // discharging: the current's sign follows the status
    EXPECT_FALSE(n.minutesLeft);
    EXPECT_FALSE(n.celsius);
    EXPECT_FALSE(n.charger);
    EXPECT_EQ((*newer)["ExternalConnected"], PropertyValue(false));
    EXPECT_EQ((*newer)["DeviceName"], PropertyValue("bq40z651"));
    EXPECT_EQ((*newer)["Serial"], PropertyValue("F8Y2123"));

    auto older = registryOf(fixture("older_mac"));
    ASSERT_TRUE(older);
    BatteryDetail o(*older);
    EXPECT_EQ(o.full, 5100);
    EXPECT_EQ(o.now, 2550);
    EXPECT_EQ(o.design, 6669);
    EXPECT_EQ(o.cycles, 412);
    EXPECT_NEAR(*o.celsius, 30.5, 1e-9);  // the kernel gives tenths
    EXPECT_NEAR(*o.flow, 24.0, 1e-9);
    EXPECT_EQ(o.minutesLeft, 95);  // charging: the time to full
    EXPECT_EQ(o.made, TimeZone::current().date(2020, 5, 14, 0, 0));
    EXPECT_NEAR(*o.health(), 0.7647, 1e-4);

    // A laptop that counts energy: µWh become mAh at the design voltage; the power over the
    // present voltage is the current. A mouse's battery is not the machine's.
    auto energy = registryOf(fixture("energy_laptop"));
    ASSERT_TRUE(energy);
    BatteryDetail e(*energy);
    EXPECT_EQ(e.full, 4400);
    EXPECT_EQ(e.now, 3080);
    EXPECT_EQ(e.design, 5000);
    EXPECT_EQ(e.cycles, 178);
    EXPECT_NEAR(*e.flow, -8.82, 1e-9);
    EXPECT_NEAR(*e.health(), 0.88, 1e-9);
    EXPECT_EQ((*energy)["Serial"], PropertyValue("1234"));
}

TEST(BatteryDetailTest, GarbageInTheFilesLeavesThoseFactsOut) {
    auto garbage = registryOf(fixture("garbage"));
    ASSERT_TRUE(garbage);
    BatteryDetail g(*garbage);
    EXPECT_FALSE(g.full);    // "abc"
    EXPECT_FALSE(g.design);  // beyond any integer
    EXPECT_FALSE(g.now);     // negative
    EXPECT_FALSE(g.cycles);  // negative
    EXPECT_FALSE(g.volts);   // "12e6" is not a whole number
    EXPECT_FALSE(g.flow);
    EXPECT_FALSE(g.minutesLeft);
    EXPECT_FALSE(g.made);  // 1975-13-40
    EXPECT_FALSE(g.health());
    EXPECT_FALSE(g.celsius);  // −40 °C is below what a battery reports

    // An empty bay is no battery; a folder that is not there is none either.
    Installed installed;
    installed.registry.properties = registryOf(fixture("empty_bay"));
    ASSERT_TRUE(installed.registry.properties);
    EXPECT_FALSE(BatteryDetail::read());
    EXPECT_FALSE(registryOf(fixture("no_such_tree")));
}

TEST(BatteryDetailTest, ReadAsksTheControllerOnlyWithoutATemperature) {
    Installed installed;
    EXPECT_FALSE(BatteryDetail::read());  // no battery

    installed.registry.properties = PropertyDictionary{{"Temperature", 0}, {"MaxCapacity", 5000}};
    installed.smc.keys[key("TB0T")] = {fourCharCode("sp78"), {0x18, 0x80}};
    auto d = BatteryDetail::read();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->celsius, 24.5);
    EXPECT_EQ(d->full, 5000);

    installed.registry.properties = PropertyDictionary{{"Temperature", 3045}};
    int calls = installed.smc.calls;
    EXPECT_NEAR(*BatteryDetail::read()->celsius, 30.45, 1e-9);
    EXPECT_EQ(installed.smc.calls, calls);
}

TEST(SMCTest, DecodesTwoAndFourByteTemperatures) {
    EXPECT_EQ(SMC::celsius({0x18, 0x80}), 24.5);
    EXPECT_EQ(SMC::celsius(floatBytes(24.5f)), 24.5);
    EXPECT_EQ(SMC::celsius({0xff, 0x80}), -0.5);
    EXPECT_FALSE(SMC::celsius({0x18}));
    EXPECT_FALSE(SMC::celsius({}));
}

TEST(SMCTest, TriesTheKeysInTurnAndTakesThePlausibleOne) {
    Installed installed;
    // TB0T is missing, TB1T answers an implausible 95 degrees, TB2T a float of 31.
    installed.smc.keys[key("TB1T")] = {fourCharCode("sp78"), {0x5f, 0x00}};
    installed.smc.keys[key("TB2T")] = {fourCharCode("flt "), floatBytes(31.0f)};
    EXPECT_EQ(SMC::batteryTemperature(), 31.0);
    EXPECT_EQ(installed.smc.opened, 1);
    EXPECT_EQ(installed.smc.closed, 1);
    EXPECT_EQ(installed.smc.calls, 1 + 2 + 2);

    installed.smc.keys.erase(key("TB2T"));
    EXPECT_FALSE(SMC::batteryTemperature());
    installed.smc.reachable = false;
    EXPECT_FALSE(SMC::batteryTemperature());
    // Linux has none.
    SystemManagementController::setShared(nullptr);
    EXPECT_FALSE(SMC::batteryTemperature());
}

TEST(SMCTest, TheMessageKeepsTheDriversLayout) {
    SMCMessage m;
    m.key = key("TB0T");
    m.dataSize = 2;
    m.command = SMCMessage::readBytes;
    m.bytes[0] = 0x18;
    auto raw = m.encode();
    EXPECT_EQ(raw[0], 'T');  // little-endian: the last character first
    EXPECT_EQ(raw[3], 'T');
    EXPECT_EQ(raw[1], '0');
    EXPECT_EQ(raw[28], 2);
    EXPECT_EQ(raw[42], 5);
    EXPECT_EQ(raw[48], 0x18);
    EXPECT_EQ(SMCMessage::decode(raw), m);
}

TEST(BatteryHistoryTest, OneEntryADayKeptInTheDefaults) {
    auto defaults = Defaults::inMemory();
    auto utc = TimeZone::utc();
    BatteryDetail d;
    d.full = 4800;
    d.cycles = 100;
    const Date base = utc.date(2025, 3, 10, 9, 0);
    BatteryHistory::note(d, base, *defaults, utc);
    BatteryHistory::note(d, base + 3600, *defaults, utc);
    BatteryHistory::note(d, base + 30 * 3600, *defaults, utc);
    auto days = BatteryHistory::load(*defaults);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0], (BatteryHistory::Day{base, 4800, 100}));

    // The stored form: data holding a JSON list, dates counted from 2001.
    auto stored = defaults->object(BatteryHistory::key);
    ASSERT_TRUE(stored);
    auto* bytes = stored->get<Bytes>();
    ASSERT_TRUE(bytes);
    std::string text(bytes->begin(), bytes->end());
    EXPECT_EQ(text.substr(0, 40), "[{\"cycles\":100,\"date\":763290000.0,\"full\"");

    // Earlier than the last entry, or a detail without full or cycles: nothing.
    BatteryHistory::note(d, base - 86400 * 3, *defaults, utc);
    BatteryHistory::note(BatteryDetail(), base + 80 * 3600, *defaults, utc);
    BatteryHistory::note(std::nullopt, base + 80 * 3600, *defaults, utc);
    EXPECT_EQ(BatteryHistory::load(*defaults).size(), 2u);
}

TEST(BatteryHistoryTest, KeepsTheNewest1500AndReadsGarbageAsEmpty) {
    auto defaults = Defaults::inMemory();
    auto utc = TimeZone::utc();
    BatteryDetail d;
    d.cycles = 1;
    const Date base = utc.date(2020, 1, 1, 12, 0);
    for (int i = 0; i < 1501; ++i) {
        d.full = 5000 + i;
        BatteryHistory::note(d, base + i * 86400.0, *defaults, utc);
    }
    auto days = BatteryHistory::load(*defaults);
    ASSERT_EQ(days.size(), 1500u);
    EXPECT_EQ(days.front().full, 5001);
    EXPECT_EQ(days.back().full, 6500);

    for (std::string bad :
         {"", "{}", "[1]", "[{\"date\":1,\"full\":\"x\",\"cycles\":1}]", "[{\"full\":1,\"cycles\":1}]"}) {
        defaults->set(BatteryHistory::key, Bytes(bad.begin(), bad.end()));
        EXPECT_TRUE(BatteryHistory::load(*defaults).empty()) << bad;
    }
    defaults->set(BatteryHistory::key, std::string("not data"));
    EXPECT_TRUE(BatteryHistory::load(*defaults).empty());
    // The next note starts a new list in its place.
    BatteryHistory::note(d, base, *defaults, utc);
    EXPECT_EQ(BatteryHistory::load(*defaults).size(), 1u);
}
