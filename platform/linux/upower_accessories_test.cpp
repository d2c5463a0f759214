/*
 * Checks the accessory readings against a fake UPower on a private bus, then the two ways of
 * having none: a bus without the service and no connection at all. The private bus is reached
 * through a session bus connection to its address, which works because the class takes whatever
 * connection it is given.
 */
#include "platform/linux/upower_accessories.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/run_loop.h"
#include "platform/testing/fake_upower.h"
#include "platform/testing/private_bus.h"

using namespace pelko;
using namespace pelko::platform;
using Kind = AccessoryBattery::Kind;

TEST(UPowerAccessoriesTest, ReadsKeyboardsMiceAndTouchpadsAndLeavesTheRestOut) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    // Types 2 and 17 must be left out. The touchpad's empty model must come back as no product.
    pelko::testing::FakeUPower upower(bus.address(), {{"battery_BAT0", 2, "Laptop", 80},
                                                      {"mouse_0", 5, "MX Anywhere", 15},
                                                      {"keyboard_1", 6, "K380", 64.6},
                                                      {"touchpad_2", 14, "", 30},
                                                      {"headset_3", 17, "Buds", 40}});
    UPowerAccessories accessories(sdbus::createSessionBusConnectionWithAddress(bus.address()));
    EXPECT_EQ(accessories.accessories(), (std::vector<AccessoryBattery>{{Kind::mouse, "MX Anywhere", 15},
                                                                        {Kind::keyboard, "K380", 64.6},
                                                                        {Kind::touchpad, std::nullopt, 30}}));
    // The same object has to report 9 after 15, which shows that each call asks again.
    upower.setPercentage("mouse_0", 9);
    EXPECT_EQ(accessories.accessories().at(0).percentage, 9);
}

TEST(UPowerAccessoriesTest, WithoutUPowerThereAreNone) {
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    UPowerAccessories accessories(sdbus::createSessionBusConnectionWithAddress(bus.address()));
    EXPECT_TRUE(accessories.accessories().empty());
    // A null connection returns before any bus call is made.
    EXPECT_TRUE(UPowerAccessories(nullptr).accessories().empty());
}
