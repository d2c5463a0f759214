// The desktop portal's Screenshot and PickColor against a stand-in portal on a private session
// bus. The stand-in sends its Response before it answers the call (a portal may), so it is heard
// only when the program listened on the Request's path first. Only a
// file:// address of a regular file is read; a cancel, a colour out of range, another sender's
// Response and a bus without a portal give nothing.
#include "platform/linux/portal_screenshot.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/stat.h>

#include <cmath>

#include "platform/files.h"
#include "platform/testing/fake_portal.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"
#include "platform/url_text.h"

namespace pelko::platform {
namespace {

using Results = pelko::testing::FakePortal::Results;
using pelko::testing::FakePortal;
using Colour3 = sdbus::Struct<double, double, double>;

// Each test gets its own bus and loop, and the helpers turn the portal's later callbacks into
// plain return values. The bus is built on the loop, so the loop is declared before it and
// outlives it.
class PortalScreenshotTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a bus.
    void SetUp() override { ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start"; }
    std::unique_ptr<PortalScreenshot> portal() {
        return PortalScreenshot::make(loop, sdbus::createSessionBusConnectionWithAddress(bus.address()));
    }
    // The outer optional says whether the callback ran, the inner one what it gave. A timeout is
    // recorded as a failure before none is returned, so a test that expects none cannot pass
    // merely because no answer came.
    template <typename T>
    std::optional<T> wait(const std::optional<std::optional<T>>& got) {
        loop.runWhileWaiting([&] { return got.has_value(); }, pelko::testing::liveLimit);
        EXPECT_TRUE(got.has_value()) << "no answer";
        return got ? *got : std::nullopt;
    }
    std::optional<std::string> picture(PortalScreenshot& p) {
        std::optional<std::optional<std::string>> got;
        p.takePicture([&](std::optional<std::string> bytes) { got = std::move(bytes); });
        return wait(got);
    }
    std::optional<uint32_t> version(PortalScreenshot& p) {
        std::optional<std::optional<uint32_t>> got;
        p.whenKnown([&](std::optional<uint32_t> v) { got = v; });
        return wait(got);
    }
    std::optional<Color> colour(PortalScreenshot& p) {
        std::optional<std::optional<Color>> got;
        p.pickColour([&](std::optional<Color> c) { got = c; });
        return wait(got);
    }

    SystemRunLoop loop;
    testing::PrivateBus bus{loop, false};
    testing::TempDir dir;
};

TEST_F(PortalScreenshotTest, APictureIsReadOnlyFromARegularLocalFile) {
    // The fake must be on the bus before portal() runs, because make gives null when it finds no
    // portal. Its second argument is the version it reports.
    FakePortal fake(bus.address(), 2);
    auto p = portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(version(*p), std::optional<uint32_t>(2));
    // The spaces check that a path survives being written as an address and read back.
    const auto shot = dir / "Screenshot from today.png";
    ASSERT_TRUE(writeFileAtomically(shot, "\x89PNG picture"));
    const auto link = dir / "link.png";
    std::filesystem::create_symlink(shot, link);
    const auto fifo = dir / "pipe.png";
    // A plain blocking open of a pipe with no writer would hang, so this case also shows that the
    // reader does not wait on one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    fake.respond(0, {{"uri", sdbus::Variant(fileURL(shot.string()))}});
    EXPECT_EQ(picture(*p), std::optional<std::string>("\x89PNG picture"));
    EXPECT_EQ(fake.lastFlags(), (std::map<std::string, bool>{{"interactive", true}, {"modal", true}}));
    struct Case {
        const char* what;
        uint32_t code;
        Results results;
    };
    // Several cases differ from the good answer in one respect only: the cancelled one carries the
    // real picture's address, the other host has the real path, and the link leads to the real
    // picture. Each must be refused for that one reason.
    const Case refused[] = {
        {"cancelled", 1, {{"uri", sdbus::Variant(fileURL(shot.string()))}}},
        {"failed", 2, {}},
        {"no address", 0, {}},
        {"not a string", 0, {{"uri", sdbus::Variant(uint32_t(7))}}},
        {"another scheme", 0, {{"uri", sdbus::Variant("http://example.com/shot.png")}}},
        {"another host", 0, {{"uri", sdbus::Variant("file://elsewhere.example.com" + shot.string())}}},
        {"a relative path", 0, {{"uri", sdbus::Variant(std::string("file:shot.png"))}}},
        {"a link", 0, {{"uri", sdbus::Variant(fileURL(link.string()))}}},
        {"a pipe", 0, {{"uri", sdbus::Variant(fileURL(fifo.string()))}}},
        {"a folder", 0, {{"uri", sdbus::Variant(fileURL(dir.path().string()))}}},
        {"missing", 0, {{"uri", sdbus::Variant(fileURL((dir / "gone.png").string()))}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        fake.respond(c.code, c.results);
        EXPECT_EQ(picture(*p), std::nullopt);
    }
    // One accepted picture and eleven refused ones make twelve calls, so each refusal followed a
    // real question to the portal.
    EXPECT_EQ(fake.calls().size(), 1 + std::size(refused));
}

TEST_F(PortalScreenshotTest, AColourIsPickedWithinRangeAndNotAskedOfAnOldPortal) {
    {
        // The block ends this fake and its client before a version 1 portal takes the same place
        // on the bus.
        FakePortal fake(bus.address(), 2);
        auto p = portal();
        ASSERT_TRUE(p);
        fake.respond(0, {{"color", sdbus::Variant(Colour3(0.2, 0.4, 0.6))}});
        EXPECT_EQ(colour(*p), Color::sRGB(0.2, 0.4, 0.6));
        // One channel is wrong in each: above 1, below 0, and not a number. NaN is false in both
        // range comparisons, so a test for "below 0 or above 1" alone would let it through.
        for (const Colour3& wrong : {Colour3(1.5, 0, 0), Colour3(0, -0.1, 0), Colour3(0, 0, std::nan(""))}) {
            fake.respond(0, {{"color", sdbus::Variant(wrong)}});
            EXPECT_EQ(colour(*p), std::nullopt);
        }
        fake.respond(1, {{"color", sdbus::Variant(Colour3(0.2, 0.4, 0.6))}});
        EXPECT_EQ(colour(*p), std::nullopt) << "cancelled";
        // One good colour, three out of range and one cancel make five calls.
        EXPECT_EQ(fake.calls().size(), 5u);
    }
    FakePortal old(bus.address(), 1);
    auto p = portal();
    ASSERT_TRUE(p);
    // Version 1 is below the 2 that PickColor needs, so none comes back and the fake sees no call.
    EXPECT_EQ(colour(*p), std::nullopt);
    EXPECT_TRUE(old.calls().empty());
}

// Another client sends a Response on the program's request path just before the portal does:
// it is not heard, and the portal's own answer is.
TEST_F(PortalScreenshotTest, AResponseFromAnotherSenderIsNotHeard) {
    FakePortal fake(bus.address(), 2);
    auto p = portal();
    ASSERT_TRUE(p);
    // The forged colour is red and the portal's is green, so the result shows which Response was
    // heard.
    fake.forgeFirst(bus.address(), {{"color", sdbus::Variant(Colour3(1, 0, 0))}});
    fake.respond(0, {{"color", sdbus::Variant(Colour3(0, 1, 0))}});
    EXPECT_EQ(colour(*p), Color::sRGB(0, 1, 0));
}

TEST_F(PortalScreenshotTest, NoPortalOnTheBusGivesNoneAndOneWithoutScreenshotSaysSoLater) {
    EXPECT_FALSE(portal());
    // Version 0 makes a fake that is on the bus but offers no Screenshot.
    FakePortal bare(bus.address(), 0);
    auto p = portal();
    ASSERT_TRUE(p) << "the portal is there; what it offers is asked later";
    std::optional<std::optional<Color>> picked;
    // This pick has to wait for the version. Once the version turns out to be none, the pick must
    // still be answered, not left waiting.
    p->pickColour([&](std::optional<Color> c) { picked = c; });  // asked before the answer
    EXPECT_EQ(version(*p), std::nullopt);
    EXPECT_EQ(wait(picked), std::nullopt);
    EXPECT_EQ(picture(*p), std::nullopt);
}

}  // namespace
}  // namespace pelko::platform
