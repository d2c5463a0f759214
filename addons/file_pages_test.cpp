// The file tray's and the clipboard history's pages: what each state shows, the tile's hover
// button, the status line, the rows' one-line labels and their "Copied" mark, Clear, and
// pictures of the states.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "addons/clipboard_page.h"
#include "addons/page_hover.h"
#include "addons/tray_page.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "platform/uuid.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;
using namespace ui;
using ui::testing::matchesReference;

// A fixed start for the loop's virtual time, so that results do not depend on the day of the run.
constexpr Date kNow = 1'797'420'000;
// Pointer positions in the tests lie within this size; {390, 130} is close to the bottom right
// corner.
const Size kPage{398, 138};

// Renders pages offscreen and reads them back as accessibility labels or as pictures. Each test
// gets a folder of its own with a random name, so runs side by side do not meet.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
        // The hover state is shared by the whole process, so a value left here would show up in
        // the next test's pages.
        PageHover::shared().hovered = std::string();
    }
    View framed(View page) {
        return page.background(View(ui::Color::black)).foregroundStyle(ui::Color::white).colorScheme(ColorScheme::dark);
    }
    // Leaves the page in the host, where later pointer moves and presses act on it. The loop runs
    // until idle before the labels are read, so that work queued by the update is done.
    std::vector<std::string> labels(const View& page) {
        host.update(framed(page), kPage);
        loop.runUntilIdle();
        return ui::testing::labelsOf(host.accessibilityElements());
    }
    bool shows(const View& page, const std::string& label) {
        auto all = labels(page);
        return std::find(all.begin(), all.end(), label) != all.end();
    }
    Rect frameOf(const std::string& label) {
        for (auto& e : host.accessibilityElements())
            if (e.label == label) return e.frame;
        ADD_FAILURE() << "nothing labelled " << label;
        return {};
    }
    // Calls labels only to put the current page into the host; without it the press would land on
    // whatever was shown last. The loop then runs whatever the press queued.
    void click(const View& page, const std::string& label) {
        labels(page);
        EXPECT_TRUE(ui::testing::pressLabelled(host, label)) << label;
        loop.runUntilIdle();
    }
    // Uses a host of its own, so taking a picture does not replace the page that the other helpers
    // work on.
    Bitmap picture(const View& page) {
        OffscreenHost pictures(2, {}, &loop);
        auto shown = pictures.render(framed(page), kPage);
        loop.runUntilIdle();
        return shown;
    }
    fs::path file(const std::string& name) {
        platform::writeFileAtomically(folder / name, "x");
        return folder / name;
    }

    // Declared before the host and the histories of derived fixtures, which keep its address; it
    // is built first and destroyed last.
    platform::ManualRunLoop loop{kNow};
    OffscreenHost host{1, {}, &loop};
    fs::path folder = platform::paths::temporary() / ("pelko-pages-" + Uuid::make().text());
};

using TrayPageTest = PageTest;

TEST_F(TrayPageTest, EmptyTrayShowsTheDropStateAndNoButtons) {
    FileTray tray(loop, nullptr);
    auto shown = labels(TrayPage{tray}.body());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Zip"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Clear"), 0);
    EXPECT_TRUE(matchesReference(picture(TrayPage{tray}.body()), "addons/testdata/tray_page_empty.png"));
}

TEST_F(TrayPageTest, StatusCountsTheFilesOrShowsTheFailureUntilTheNextAdd) {
    FileTray tray(loop, nullptr);
    tray.add({file("a.txt")});
    EXPECT_EQ(TrayPage::status(tray), "1 file");
    tray.add({file("b.txt"), file("c.txt")});
    EXPECT_EQ(TrayPage::status(tray), "3 files");
    // The tray was built without a sharing service, so this fails and the message takes the place
    // of the count.
    tray.airDrop();
    EXPECT_EQ(TrayPage::status(tray), "AirDrop isn't available right now.");
    // Even an add of no files clears the failure, and the count is still 3.
    tray.add({});
    EXPECT_EQ(TrayPage::status(tray), "3 files");
}

TEST_F(TrayPageTest, TheRemoveButtonIsThereOnlyWhileThePointerIsOverTheTile) {
    FileTray tray(loop, nullptr);
    const auto a = file("a.txt");
    tray.add({a, file("b.txt")});
    const std::string remove = "Remove a.txt from the tray";
    // Also places the page in the host, which the pointer move below needs.
    EXPECT_FALSE(shows(TrayPage{tray}.body(), remove));
    // Over the first tile (the grid's top left), the button comes.
    host.pointerMoved({30, 30});
    EXPECT_EQ(PageHover::shared().hovered.get(), TrayTile::hoverKey(a));
    // The page is built again here, since the button depends on the hover key that the pointer has
    // just set.
    ASSERT_TRUE(shows(TrayPage{tray}.body(), remove));
    click(TrayPage{tray}.body(), remove);
    EXPECT_EQ(tray.files.get(), std::vector<fs::path>{folder / "b.txt"});
    EXPECT_TRUE(fs::exists(a));  // let go of, not deleted
    // A point away from the remaining tile, so the hover key becomes empty again.
    host.pointerMoved({390, 130});
    EXPECT_EQ(PageHover::shared().hovered.get(), "");
}

TEST_F(TrayPageTest, ZipReadsZippingWhileItRunsAndTheArchiveJoinsAsATile) {
    FileTray tray(loop, nullptr);
    tray.add({file("report.pdf")});
    tray.zip(folder / "zips");
    // The zipping state is set before zip returns, so the label can be checked without waiting.
    EXPECT_TRUE(shows(TrayPage{tray}.body(), "Zipping\u2026"));
    // At most 200 waits of 0.05 s, about 10 s in all, so a worker that never answers fails the
    // check below instead of hanging the test.
    for (int i = 0; i < 200 && tray.isZipping.get(); ++i) loop.waitForFiles(0.05);  // the worker's answer
    ASSERT_FALSE(tray.isZipping.get());
    EXPECT_TRUE(shows(TrayPage{tray}.body(), "Zip"));
    // A single file gives the archive its name, and the archive is added at the end of the tray.
    EXPECT_EQ(tray.files->back().filename(), "report.zip");
}

TEST_F(TrayPageTest, APictureOfHeldFilesWithOneHovered) {
    FileTray tray(loop, nullptr);
    tray.add({file("Quarterly report.pdf"), file("a name long enough to be cut in the middle.txt"), file("b.png")});
    // Sets the hover key directly instead of moving a pointer, so the picture does not depend on
    // where the tile lies.
    PageHover::shared().hovered = TrayTile::hoverKey(folder / "b.png");
    EXPECT_TRUE(matchesReference(picture(TrayPage{tray}.body()), "addons/testdata/tray_page_files.png"));
}

class ClipboardPageTest : public PageTest {
protected:
    // Stands in for the system clipboard, so tests neither read nor change the real one. It comes
    // before the history, which is given its address.
    platform::MemoryPasteboard board;
    ClipboardHistory history{loop, &board};
};

TEST_F(ClipboardPageTest, LabelsAreOneLine) {
    using C = ClipboardHistory::Content;
    // Only the sizes are filled in, because the label reads neither the picture's bytes nor its
    // thumbnail.
    ClipboardHistory::Image image;
    image.width = 1920;
    image.height = 1080;
    // The second case meets the limit exactly: 299 letters and the space make 300 characters, so
    // "b c" is not read and no trailing space is left. The last case shows that file names are
    // flattened and repaired as well.
    struct Case {
        C content;
        std::string label;
    } cases[] = {
        {C::text("  first line\n\tsecond   line \r\n"), "first line second line"},
        {C::text(std::string(299, 'a') + " b c"), std::string(299, 'a')},
        {C::text("caf\xc3\xa9\xe2\x80\x83ol\xff"),
         "caf\xc3\xa9 ol\xef\xbf\xbd"},  // an em space; a bad byte shown as U+FFFD
        {C::image(image), "Image, 1920 \u00d7 1080"},
        {C::files({"/tmp/report.pdf"}), "report.pdf"},
        {C::files({"/tmp/report.pdf", "/tmp/a.txt", "/tmp/b.txt"}), "report.pdf and 2 more"},
        {C::files({"/tmp/it's $(x);\n\xff.txt"}), "it's $(x); \xef\xbf\xbd.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipboardRow::label(c.content), c.label);
}

TEST_F(ClipboardPageTest, WithoutAccessOnlyThePromptShows) {
    // An item is put in on purpose, to show that the missing permission wins over a list that is
    // not empty.
    history.showDemo({ClipboardHistory::Content::text("kept")}, ClipboardHistory::Access::needsPermission);
    auto shown = labels(ClipboardPage{history}.body());
    // The page passes "Open System Settings" through platformWords, which gives this shorter
    // wording here.
    EXPECT_TRUE(std::count(shown.begin(), shown.end(), "Open Settings"));
    EXPECT_FALSE(std::count(shown.begin(), shown.end(), "kept"));
}

TEST_F(ClipboardPageTest, ClickingARowCopiesItAndMarksItForAMomentThenClearEmptiesTheList) {
    // Started so that the end of the test can tell whether "Clear" leaves recording on.
    history.setRunning(true);
    history.showDemo({ClipboardHistory::Content::text("newer"), ClipboardHistory::Content::text("older")},
                     ClipboardHistory::Access::allowed);
    const auto older = history.items->back().id, newer = history.items->front().id;
    auto page = [&] { return ClipboardPage{history}.body(); };
    // The mark is a symbol and a word more in the row.
    auto marked = [&](size_t index) {
        const auto& item = history.items->at(index);
        ClipboardHistory::Item unmarked = item;
        // A fresh id cannot equal copiedID, so the two drawings differ by nothing but the mark.
        unmarked.id = Uuid::make();
        return ui::testing::drawnFrames(ClipboardRow{history, item}.body(), {360, 32}).size() ==
               ui::testing::drawnFrames(ClipboardRow{history, unmarked}.body(), {360, 32}).size() + 2;
    };
    click(page(), "older");
    EXPECT_EQ(board.string, std::optional<std::string>("older"));
    EXPECT_EQ(history.copiedID.get(), std::optional(older));
    EXPECT_EQ(history.items->size(), 2u);
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(0));
    // The clicks are 0.5 s apart. The checks after the second one, at 1.0 s and 1.3 s, place the
    // end of its mark between those two times.
    loop.advance(0.5);
    click(page(), "newer");
    EXPECT_EQ(history.copiedID.get(), std::optional(newer));
    loop.advance(1.0);  // the first mark's time is up, but it moved
    EXPECT_EQ(history.copiedID.get(), std::optional(newer));
    loop.advance(0.3);
    EXPECT_FALSE(history.copiedID.get());
    EXPECT_FALSE(marked(0));

    click(page(), "Clear");
    EXPECT_TRUE(history.items->empty());
    EXPECT_TRUE(matchesReference(picture(page()), "addons/testdata/clipboard_page_empty.png"));
    // Clearing the list is not the same as stopping the history, which would also empty it.
    EXPECT_TRUE(history.isRunning());
}

TEST_F(ClipboardPageTest, Pictures) {
    // A history that was never started looks just like a cleared one, so both tests compare with
    // the same picture.
    EXPECT_TRUE(matchesReference(picture(ClipboardPage{history}.body()), "addons/testdata/clipboard_page_empty.png"));
    history.showDemo({ClipboardHistory::Content::text("https://example.com/a/long/address"),
                      ClipboardHistory::Content::text("Two lines\nof text"),
                      ClipboardHistory::Content::files({"/tmp/report.pdf", "/tmp/a.txt"})},
                     ClipboardHistory::Access::allowed);
    // Hovers the middle row, whose text has a line break, so one picture covers both the highlight
    // and the one-line label.
    PageHover::shared().hovered = ClipboardRow::hoverKey(history.items->at(1).id);
    EXPECT_TRUE(matchesReference(picture(ClipboardPage{history}.body()), "addons/testdata/clipboard_page_rows.png"));
    // Denied access leads to the same page as a permission not yet given, since the page only asks
    // whether access is allowed.
    history.showDemo({}, ClipboardHistory::Access::denied);
    EXPECT_TRUE(
        matchesReference(picture(ClipboardPage{history}.body()), "addons/testdata/clipboard_page_permission.png"));
}

}  // namespace
}  // namespace pelko
