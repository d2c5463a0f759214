// The gallery: 25 tiles in gallery order, five to a row; a click switches an add-on with its
// badge and the count; the button opens the add-ons section of the settings.
#include "addons/gallery_page.h"

#include <gtest/gtest.h>

#include "addons/add_on_grid.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/settings_window.h"

namespace pelko {
namespace {

using namespace ui;

// A page drawn in an offscreen host on virtual time. The settings are made in the constructor's
// body, after the main loop is set; as a plain member they would be built before it.
struct GalleryTest : ::testing::Test {
    platform::ManualRunLoop loop{1'797'336'000};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    std::unique_ptr<Settings> settings;
    OffscreenHost host{1, {}, &loop};
    static constexpr Size size{460, 220};

    GalleryTest() {
        platform::RunLoop::setMain(&loop);
        settings = std::make_unique<Settings>(*defaults);
        Settings::setShared(settings.get());
        // Starts from an empty set, so the counts below do not depend on which add-ons are on by
        // default.
        settings->addOns = std::set<AddOn>{};
    }
    ~GalleryTest() override {
        // The destructor's body runs before the members go, so neither shared pointer is left
        // pointing at a destroyed object.
        Settings::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    View page() const {
        return GalleryPage{*settings}
            .body()
            .foregroundStyle(ui::Color::white)
            .colorScheme(ColorScheme::dark)
            .background(View(ui::Color::black));
    }
    // Builds the page anew on each call, so labels, frames and the selected trait are those of the
    // present settings.
    std::vector<AccessibilityElement> elements() {
        host.update(page(), size);
        return host.accessibilityElements();
    }
    void click(const std::string& label) {
        for (auto& e : elements())
            if (e.label == label) {
                // The middle of the element's frame, pressed and released at the same point to
                // make one click.
                Point at{e.frame.midX(), e.frame.midY()};
                host.pointerDown(at);
                host.pointerUp(at);
                // Lets a second of virtual time pass so that what the click set going can run
                // before the test looks.
                loop.advance(1);
                return;
            }
        // Fails the test but does not leave it: the caller goes on to its own checks.
        ADD_FAILURE() << "no " << label;
    }
};

TEST_F(GalleryTest, TilesFollowTheGalleryOrderFiveToARow) {
    std::vector<AccessibilityElement> tiles;
    // The grid alone, in a height of 600 instead of the page's 220, to give all five rows room.
    host.update(ScrollView(Axis::vertical, AddOnGrid{*settings, 5, AddOn::gallery(), ui::Color::white}.body()),
                {460, 600});
    for (auto& e : host.accessibilityElements()) tiles.push_back(e);
    // Asserted, not expected, because the lines below index up to tile 24.
    ASSERT_EQ(tiles.size(), 25u);
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(tiles[i].label, AddOn::gallery()[i].title()) << i;
    // Rows of five: the first row shares a top, the sixth tile starts the second row.
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(tiles[i].frame.minY(), tiles[0].frame.minY());
    EXPECT_GT(tiles[5].frame.minY(), tiles[0].frame.minY());
    // With five to a row, tile 20 (4 * 5) opens the fifth row and tile 24 closes it, so the two
    // share a top.
    EXPECT_EQ(tiles[20].label, "Breathe");
    EXPECT_EQ(tiles[24].label, "Screenshots");
    EXPECT_EQ(tiles[24].frame.minY(), tiles[20].frame.minY());
}

TEST_F(GalleryTest, AClickSwitchesTheAddOnAndTheCount) {
    EXPECT_EQ(GalleryPage::countText(0), "Tap to add");
    EXPECT_EQ(GalleryPage::countText(1), "1 on");
    click("Where was I?");
    EXPECT_EQ(settings->addOns.get(), std::set<AddOn>{AddOn::whereWasI});
    // The change also reaches the stored defaults, as the add-on's raw name and not its title.
    EXPECT_EQ(defaults->stringArrayForKey("addOns"), std::vector<std::string>{"whereWasI"});
    bool selected = false;
    for (auto& e : elements())
        if (e.label == "Where was I?") selected = e.traits.isSelected;
    EXPECT_TRUE(selected);
    click("Moments");
    EXPECT_EQ(settings->addOns->size(), 2u);
    click("Where was I?");
    // The second click on the same tile takes only that add-on out; the other stays.
    EXPECT_EQ(settings->addOns.get(), std::set<AddOn>{AddOn::moments});
}

TEST_F(GalleryTest, SeeThemAllOpensTheAddOnsSection) {
    // The settings window is shared by the whole process and other tests may have shown it, so the
    // count is compared with its value before the click.
    const int before = SettingsWindow::shared().showCount();
    click("See Them All");
    EXPECT_EQ(SettingsWindow::shared().showCount(), before + 1);
    EXPECT_EQ(SettingsWindow::shared().place.get(), SettingsWindow::Place::of(SettingsWindow::Place::Kind::addOns));
}

TEST_F(GalleryTest, Picture) {
    settings->addOns = std::set<AddOn>{AddOn::whereWasI, AddOn::weather, AddOn::notes};
    EXPECT_TRUE(ui::testing::matchesReference(renderView(page(), size), "addons/testdata/gallery.png"));
}

}  // namespace
}  // namespace pelko
