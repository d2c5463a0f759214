// File icons: the MIME database's glob and icon lists as the shared database writes them (and
// lines it never writes, skipped), the type a name gets, and the icon theme's picture for it,
// falling back through the generic names.
#include "platform/ui/desktop_file_icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/testing/test_env.h"

namespace pelko::ui {
namespace {

namespace fs = std::filesystem;
using platform::MimeTypes;

const char* kGlobs =
    "# This file was automatically generated\n"
    "50:application/pdf:*.pdf\n"
    "50:application/gzip:*.gz\n"
    "50:application/x-compressed-tar:*.tar.gz\n"
    "50:text/x-makefile:Makefile:cs\n"
    "10:text/x-readme:README*\n"
    "55:image/png:*.png\r\n"
    "not a line\n"
    "x:text/plain:*.txt\n"
    "50:nonsense:*.zz\n"
    "50:text/plain:\n"
    "200:text/plain:*.big\n";

TEST(MimeTypesTest, GlobsAndTheTypeANameGets) {
    auto globs = MimeTypes::parseGlobs(kGlobs);
    ASSERT_EQ(globs.size(), 6u);  // the last five lines are malformed
    EXPECT_EQ(globs[3], (MimeTypes::Glob{50, "text/x-makefile", "Makefile", true}));
    EXPECT_EQ(globs[5], (MimeTypes::Glob{55, "image/png", "*.png", false}));

    MimeTypes types;
    types.add(globs, MimeTypes::parseIcons("application/pdf:x-office-document-pdf\nbad\n../../x:y\n"),
              MimeTypes::parseIcons("application/pdf:x-office-document\ntext/x-makefile:../../etc/passwd\n"));
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"report.pdf", "application/pdf"},
        {"REPORT.PDF", "application/pdf"},             // not a symbol
        {"a.tar.gz", "application/x-compressed-tar"},  // the longer pattern at the same weight
        {"b.gz", "application/gzip"},
        {"Makefile", "text/x-makefile"},
        {"makefile", "application/octet-stream"},  // that one is case-sensitive
        {"README.md", "text/x-readme"},
        {"photo.PNG", "image/png"},
        {".pdf", "application/octet-stream"},  // a leading dot is a hidden name, no extension
        {"notes", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(types.typeOfName(c.name), c.type) << c.name;

    EXPECT_EQ(types.iconNames("application/pdf"),
              (std::vector<std::string>{"x-office-document-pdf", "application-pdf", "x-office-document",
                                        "application-x-generic", "text-x-generic"}));
    EXPECT_EQ(types.iconNames("text/x-makefile"), (std::vector<std::string>{"text-x-makefile", "text-x-generic"}));
    EXPECT_EQ(types.iconNames("inode/directory"), std::vector<std::string>{"folder"});  // not a symbol
}

TEST(DesktopFileIconsTest, TheThemeGivesTheTypesIconOrAGenericOne) {
    pelko::testing::TempDir dir;
    const char* source = std::getenv("PELKO_SOURCE_DIR");
    const fs::path svg =
        fs::path(source ? source : ".") / "platform/ui/testdata/themes/Fixture/scalable/apps/org.example.Player.svg";
    const fs::path theme = dir.path() / "icons/Files";
    fs::create_directories(theme / "scalable/mimetypes");
    fs::create_directories(theme / "scalable/places");
    std::ofstream(theme / "index.theme")
        << "[Icon Theme]\nName=Files\nDirectories=scalable/mimetypes,scalable/places\n\n"
           "[scalable/mimetypes]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n\n"
           "[scalable/places]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n";
    fs::copy_file(svg, theme / "scalable/mimetypes/application-pdf.svg");
    fs::copy_file(svg, theme / "scalable/mimetypes/text-x-generic.svg");
    fs::create_directories(dir.path() / "Photos");

    MimeTypes types;
    types.add(MimeTypes::parseGlobs(kGlobs), {}, {});
    platform::IconTheme icons{"Files", {dir.path() / "icons"}, {}};  // not a symbol
    DesktopFileIcons files{types, icons};
    auto pdf = files.icon(dir.path() / "report.pdf");  // not a symbol
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->width, DesktopFileIcons::picturePixels);
    EXPECT_TRUE(files.icon(dir.path() / "notes.unknown"));  // not a symbol; text-x-generic
    EXPECT_FALSE(files.icon(dir.path() / "Photos"));        // the theme has no folder icon
    EXPECT_EQ(files.icon(dir.path() / "other.pdf"), pdf);   // not a symbol; kept by type
}

}  // namespace
}  // namespace pelko::ui
