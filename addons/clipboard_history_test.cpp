// The clipboard history on a memory pasteboard (what is recorded, skipped, limited and put
// back) and on the X CLIPBOARD of a private Xvfb with another client as the copying program.
#include "addons/clipboard_history.h"

#include <gtest/gtest.h>

#include "platform/run_loop.h"
#include "platform/ui/bitmap.h"
#include "platform/url_text.h"

using namespace pelko;
using Content = ClipboardHistory::Content;
namespace fs = std::filesystem;

namespace {

std::string png(int width, int height) {
    ui::Bitmap b(width, height);
    auto path =
        fs::temp_directory_path() / ("pelko-clip-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    b.writePNG(path);
    std::string bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        fclose(f);
    }
    fs::remove(path);
    return bytes;
}

struct ClipboardHistoryTest : ::testing::Test {
    platform::ManualRunLoop loop;
    platform::MemoryPasteboard board;
    ClipboardHistory history{loop, &board};

    // Copies as another program would, then one poll (a picture's decoding finishes on the loop).
    void put(platform::Pasteboard::Contents contents) {
        board.write(std::move(contents));
        history.check();
        for (int i = 0; i < 100 && history.isReading(); ++i) loop.waitForFiles(0.05);
    }
    void putText(const std::string& text) { put({{platform::Pasteboard::textType, text}}); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& i : history.items.get())
            if (auto t = i.content.asText()) out.push_back(*t);
        return out;
    }
};

TEST_F(ClipboardHistoryTest, KeepsEachThingOnceNewestFirst) {
    board.writeString("there before");
    history.setRunning(true);
    EXPECT_TRUE(history.items->empty());  // what was there at the start is not recorded
    putText("one");
    putText("two");
    putText("one");
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two"}));
    history.check();  // nothing changed: nothing read
    EXPECT_EQ(history.items->size(), 2u);

    // Files, as a file manager copies them; links that are no files are text.
    put({{"text/uri-list", "file:///home/u/report.pdf\r\nfile:///home/u/a.txt\r\n"}, {"UTF8_STRING", "ignored"}});
    ASSERT_TRUE(history.items->front().content.asFiles());
    EXPECT_EQ(*history.items->front().content.asFiles(),
              (std::vector<fs::path>{"/home/u/report.pdf", "/home/u/a.txt"}));
    put({{"x-special/gnome-copied-files", "copy\nfile:///home/u/b%20c.txt"}});
    EXPECT_EQ(*history.items->front().content.asFiles(), std::vector<fs::path>{"/home/u/b c.txt"});
    put({{"text/uri-list", "https://example.com/\r\n"}, {"UTF8_STRING", "https://example.com/"}});
    EXPECT_EQ(texts().front(), "https://example.com/");

    // Stopping forgets; starting again records only what comes after.
    history.setRunning(false);
    EXPECT_TRUE(history.items->empty());
    history.setRunning(true);
    EXPECT_TRUE(history.items->empty());
    putText("after");
    EXPECT_EQ(texts(), std::vector<std::string>{"after"});
}

TEST_F(ClipboardHistoryTest, SkipsSecretsForGood) {
    history.setRunning(true);
    putText("one");
    for (const auto& marker : ClipboardHistory::secret()) {
        put({{"UTF8_STRING", "walrus5"}, {marker, ""}});
        history.check();
    }
    put({{"UTF8_STRING", "hunter2"}, {ClipboardHistory::passwordHint, "secret"}});
    EXPECT_EQ(texts(), std::vector<std::string>{"one"});
    put({{"UTF8_STRING", "not a password"}, {ClipboardHistory::passwordHint, "plain"}});
    EXPECT_EQ(texts(), (std::vector<std::string>{"not a password", "one"}));
}

TEST_F(ClipboardHistoryTest, TextsPicturesAndTheirLimits) {
    history.setRunning(true);
    // Only blanks, beside a picture: the picture.
    const std::string picture = png(1920, 1080);
    put({{"UTF8_STRING", " \n\t "}, {"image/png", picture}});
    ASSERT_EQ(history.items->size(), 1u);
    const auto* image = history.items->front().content.asImage();
    ASSERT_TRUE(image);
    EXPECT_EQ((std::pair{image->width, image->height}), (std::pair{1920, 1080}));
    EXPECT_EQ(image->thumbnail->height, 88);

    // A text of a million bytes or more is not kept, and no picture is tried instead.
    put({{"UTF8_STRING", std::string(1'000'000, 'x')}, {"image/png", png(4, 4)}});
    put({{"UTF8_STRING", std::string(999'999, 'x')}});
    EXPECT_EQ(history.items->size(), 2u);
    // Bytes that are no picture, and a picture too large to keep.
    put({{"image/png", "not a png"}});
    put({{"image/png", std::string(20'000'000, '\x89')}});
    EXPECT_EQ(history.items->size(), 2u);
    // Latin-1 from an old program, and bad UTF-8 repaired.
    put({{"STRING", "caf\xE9"}});
    put({{"UTF8_STRING", "ok \xFF"}});
    EXPECT_EQ(texts()[0], "ok \xEF\xBF\xBD");
    EXPECT_EQ(texts()[1], "caf\xC3\xA9");
}

TEST_F(ClipboardHistoryTest, KeepsThirtyAndPicturesWithinTheirMemory) {
    for (int n = 0; n < 40; ++n) history.insert(Content::text(std::to_string(n)));
    EXPECT_EQ(history.items->size(), 30u);
    EXPECT_EQ(texts().front(), "39");
    EXPECT_EQ(texts().back(), "10");

    // Pictures together past the cap: the oldest pictures go, texts stay.
    history.insert(Content::text("kept"));
    const size_t each = ClipboardHistory::imagesTotal / 3 + 1;
    for (char c : {'a', 'b', 'c', 'd'}) history.insert(Content::image({std::string(each, c), 1, 1, nullptr}));
    size_t pictures = 0, total = 0;
    for (const auto& i : history.items.get())
        if (auto p = i.content.asImage()) ++pictures, total += p->png.size();
    EXPECT_EQ(pictures, 2u);
    EXPECT_LE(total, ClipboardHistory::imagesTotal);
    EXPECT_EQ(history.items->front().content.asImage()->png[0], 'd');
    EXPECT_EQ(texts().front(), "kept");
}

TEST_F(ClipboardHistoryTest, CopyingBackIsNotRecordedAgainAndShowsBriefly) {
    history.setRunning(true);
    putText("one");
    putText("two");
    auto oldest = history.items->back();
    history.copy(oldest);
    EXPECT_EQ(board.string, "one");
    EXPECT_EQ(history.copiedID.get(), oldest.id);
    loop.advance(0.6);  // a poll
    EXPECT_EQ(history.items->size(), 2u);
    EXPECT_EQ(history.items->back().id, oldest.id);  // it keeps its place

    // A second copy moves the mark; the first one's time does not clear it.
    loop.advance(0.4);
    auto newest = history.items->front();
    history.copy(newest);
    loop.advance(0.9);
    EXPECT_EQ(history.copiedID.get(), newest.id);
    loop.advance(0.4);
    EXPECT_EQ(history.copiedID.get(), std::nullopt);

    // Files go back as file managers take them.
    history.copy({Uuid::make(), Content::files({"/tmp/a b.txt"}), 0});
    EXPECT_EQ(board.data["text/uri-list"], "file:///tmp/a%20b.txt\r\n");
    EXPECT_EQ(board.data["x-special/gnome-copied-files"], "copy\nfile:///tmp/a%20b.txt\n");
    EXPECT_EQ(board.string, "/tmp/a b.txt");
}

}  // namespace
