// Application icons from a fixture icon theme (an index, PNGs and SVGs, an inherited theme
// and loose pixmaps) and fixture desktop entries, as a desktop has them: the right file at
// each size, and the entries a package can get wrong answered with no icon.
#include "platform/ui/desktop_app_icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/testing/test_env.h"
#include "platform/ui/loaded_svg_renderer.h"

namespace pelko::ui {
namespace {

namespace fs = std::filesystem;

fs::path testdata() {
    const char* dir = std::getenv("PELKO_SOURCE_DIR");
    return fs::path(dir ? dir : ".") / "platform/ui/testdata";
}
fs::path themes() {
    return testdata() / "themes";
}
fs::path loose() {
    return testdata() / "pixmaps";
}

class DesktopAppIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto app = [&](const std::string& id, const std::string& icon) {
            std::ofstream(dir / (id + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << id << "\n"
                << (icon.empty() ? "" : "Icon=" + icon + "\n");
        };
        app("org.example.Player", "org.example.Player");
        app("org.example.Absolute", (themes() / "Fixture/scalable/apps/org.example.Player.svg").string());
        app("org.example.NoIcon", "");
        app("org.example.Gone", "/nowhere/icon.png");
        app("org.example.Relative", "../Fixture/16x16/apps/org.example.Player");
        app("org.example.Broken", "org.example.Broken");
        app("org.example.Inherited", "org.example.Inherited");
        app("org.example.Loose", "org.example.Loose");
    }

    testing::TempDir dir;
    platform::DesktopEntries entries{{dir.path()}};
    platform::IconTheme theme{"Fixture", {themes()}, {loose()}};
    DesktopAppIcons icons{entries, theme};
};

TEST_F(DesktopAppIconsTest, TheThemeGivesThePngAtItsSizeAndTheSvgDrawnAtAnyOther) {
    EXPECT_EQ(theme.lookup("org.example.Player", 16)->filename(), "org.example.Player.png");
    EXPECT_EQ(theme.lookup("org.example.Player", 48)->filename(), "org.example.Player.svg");
    EXPECT_EQ(theme.lookup("org.example.Player", 300)->filename(), "org.example.Player.svg");  // the closest

    auto small = icons.icon("org.example.Player", 16);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 16);
    EXPECT_EQ(small->pixel(8, 8), 0xffff0000u);  // the red PNG
    auto large = icons.icon("org.example.Player", 64);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(), 64);
    EXPECT_EQ(large->pixel(32, 32), 0xff0000ffu);  // the blue SVG at 64 pixels
    EXPECT_EQ(icons.icon("org.example.Absolute", 40)->width(), 40);
    // What the platform's service gives a running application: the picture at its size.
    auto picture = icons.icon(platform::RunningApp{42, "org.example.Absolute", "/usr/bin/absolute"});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, DesktopAppIcons::picturePixels);
    EXPECT_FALSE(icons.icon(platform::RunningApp{43, "org.example.NoIcon", "/usr/bin/none"}));
}

// At a desktop's scale the theme's folder of that scale comes first (a PNG as it is: the views
// scale it); a fractional scale takes the next whole one's; a drawing is read at the points ×
// the scale.
TEST_F(DesktopAppIconsTest, AtAScaleTheFoldersOfThatScaleComeFirst) {
    EXPECT_EQ(theme.lookup("org.example.Player", 16, 2)->parent_path().parent_path().filename(), "16x16@2");
    for (double scale : {2.0, 1.5}) {
        auto icon = icons.icon("org.example.Player", 16, scale);
        ASSERT_TRUE(icon) << scale;
        EXPECT_EQ(icon->width(), 32) << scale;
        EXPECT_EQ(icon->pixel(16, 16), 0xff00ff00u) << "the green @2 PNG at " << scale;
    }
    EXPECT_EQ(icons.icon("org.example.Player", 16, 1)->pixel(8, 8), 0xffff0000u);
    // Where the theme has nothing of the scale, the drawing of its size in pixels.
    auto large = icons.icon("org.example.Player", 32, 1.5);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(), 48);
    EXPECT_EQ(large->pixel(24, 24), 0xff0000ffu);
}

TEST_F(DesktopAppIconsTest, ABitmapMadeForTheSizeComesBeforeTheScalableDrawing) {
    // The scalable folder is listed first and takes 48 too.
    EXPECT_EQ(theme.lookup("org.example.Both", 48)->filename(), "org.example.Both.png");
    EXPECT_EQ(theme.lookup("org.example.Both", 64)->filename(), "org.example.Both.svg");
    EXPECT_EQ(theme.lookup("org.example.Both", 16)->filename(), "org.example.Both.svg");
}

// A plain SVG is drawn by the kit's reader; librsvg is loaded for the first one past it.
TEST_F(DesktopAppIconsTest, LibrsvgIsLoadedOnlyForAnSvgThePlainReaderDeclines) {
    std::ofstream(dir / "plain.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\">"
                                        "<path d=\"M0 0h8v8H0z\"/></svg>";
    // Loaded already when an earlier test of the same run drew with it.
    const bool loadedBefore = svgRendererLoaded();
    auto plain = DesktopAppIcons::read(dir / "plain.svg", 32);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixel(16, 16), 0xff000000u);  // in the current colour: black
    EXPECT_EQ(svgRendererLoaded(), loadedBefore);
    auto full = DesktopAppIcons::read(themes() / "Fixture/scalable/apps/org.example.Player.svg", 32);  // a colour
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixel(16, 16), 0xff0000ffu);
    EXPECT_TRUE(svgRendererLoaded());
}

TEST_F(DesktopAppIconsTest, InheritedThemesHicolorAndLoosePixmapsComeNext) {
    EXPECT_EQ(icons.icon("org.example.Inherited", 48)->pixel(1, 1), 0xff00ff00u);
    EXPECT_EQ(icons.icon("org.example.Loose", 48)->pixel(1, 1), 0xffffff00u);
}

TEST_F(DesktopAppIconsTest, EntriesWithoutAUsableIconGiveNone) {
    for (const char* id : {"org.example.NoIcon", "org.example.Gone", "org.example.Relative", "org.example.Broken",
                           "org.example.Unknown"})
        EXPECT_FALSE(icons.icon(id, 32)) << id;
    EXPECT_FALSE(DesktopAppIcons::read(themes() / "Fixture/index.theme", 32));
}

TEST_F(DesktopAppIconsTest, AnswersAreKeptUntilTheThemeChanges) {
    EXPECT_TRUE(icons.icon("org.example.Player", 16));
    std::ofstream(dir / "org.example.Player.desktop") << "[Desktop Entry]\nType=Application\nName=P\nExec=p\n";
    // Kept until the theme changes.
    EXPECT_TRUE(icons.icon("org.example.Player", 16));
    const std::string fallback = "hicolor";
    icons.setThemeName(fallback);
    EXPECT_FALSE(icons.icon("org.example.Player", 16));
}

}  // namespace
}  // namespace pelko::ui
