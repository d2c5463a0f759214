/*
 * Checks the memory panel's rules for focus, mouse delivery and repainting, with the concrete
 * panel taken from panels() where a test needs more than the base type makePanel() returns.
 */
#include "platform/panel_window.h"

#include <gtest/gtest.h>

namespace pelko::platform {
namespace {

TEST(MemoryPanelWindowTest, TakesTheFocusOnlyWhileItAcceptsTyping) {
    MemoryWindowSystem system;
    auto panel = system.makePanel(Rect(0, 0, 760, 340));
    panel->orderFront();
    // Visible but not yet accepting typing, so the request must change nothing.
    panel->makeKey();
    EXPECT_FALSE(panel->isKeyWindow());
    panel->setAcceptsTyping(true);
    panel->makeKey();
    EXPECT_TRUE(panel->isKeyWindow());
    panel->setAcceptsTyping(false);
    EXPECT_FALSE(panel->isKeyWindow());
    EXPECT_TRUE(panel->isVisible());
}

TEST(MemoryPanelWindowTest, MouseEventsPassThroughWhileIgnored) {
    MemoryWindowSystem system;
    auto made = system.makePanel(Rect(0, 0, 100, 50));
    auto* panel = system.panels().at(0);
    int heard = 0;
    panel->onMouseEvent = [&](const MouseEvent&) { ++heard; };
    panel->orderFront();
    EXPECT_TRUE(panel->ignoresMouseEvents());
    // Dropped, since a new panel ignores the mouse; only the second send reaches the handler,
    // hence the count of 1.
    panel->sendMouse({});
    panel->setIgnoresMouseEvents(false);
    panel->sendMouse({});
    EXPECT_EQ(heard, 1);
    made.reset();
    EXPECT_TRUE(system.panels().empty());
}

TEST(MemoryPanelWindowTest, ANewSizeAsksForAPaint) {
    MemoryWindowSystem system;
    auto panel = system.makePanel(Rect(0, 0, 100, 50));
    auto* memory = system.panels().at(0);
    std::vector<Size> painted;
    panel->setPainter([&](cairo_t*, Size size, double) { painted.push_back(size); });
    // Only the origin moves, and the size stays 100 by 50, so no paint is due.
    panel->setFrame(Rect(10, 10, 100, 50));
    EXPECT_FALSE(memory->needsDisplay());
    panel->setFrame(Rect(10, 10, 120, 60));
    ASSERT_TRUE(memory->needsDisplay());
    // A null context will do because this painter records the size and never draws.
    memory->paintInto(nullptr);
    EXPECT_EQ(painted, (std::vector<Size>{Size{120, 60}}));
}

}  // namespace
}  // namespace pelko::platform
