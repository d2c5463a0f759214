/*
 * Runs whole captures with a real child process and real picture files, but with the pasteboard,
 * the recogniser and the run loop replaced by ones the tests control. tool() installs a script in
 * the region tool's place, and capture() turns the loop until a result arrives. The script notes
 * the path it was given in "used", which lets a test look for the file afterwards. Files are
 * removed on the worker after the report, so the tests wait for that instead of checking at once.
 */
#include "more_addons/text_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/pasteboard.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/text_recognizer.h"
#include "platform/ui/bitmap.h"

namespace pelko {
namespace {

using Kind = TextCapture::Result::Kind;

// The region tool is a script standing in for maim: it writes a picture to the path it is
// given, or nothing (a cancelled selection), and notes which path that was.
struct TextCaptureTest : ::testing::Test {
    // The shared objects must be in place before a capture, which reaches them through main(),
    // general() and shared(). The picture is a real PNG, so that it loads like a tool's output.
    TextCaptureTest() {
        platform::RunLoop::setMain(&loop);
        platform::Pasteboard::setGeneral(&board);
        platform::TextRecognizer::setShared(&recognizer);
        ui::Bitmap::installPictureLoader();
        ui::Bitmap(40, 20, 1).writePNG(folder / "shot.png");
    }
    // The tool and the taker are statics of TextCapture, so one left set would carry over into the
    // next test.
    ~TextCaptureTest() override {
        TextCapture::tool.reset();
        TextCapture::pictureTaker = nullptr;
        platform::TextRecognizer::setShared(nullptr);
        platform::Pasteboard::setGeneral(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    void tool(bool writes) {
        const auto path = folder / "maim";
        // The shell loop leaves the last argument in `last`, which is the picture's path after the
        // switches. Without `writes` the script exits with 1 and the file stays empty. The stream
        // is a temporary, closed at the end of this statement, so the script is complete before it
        // is run.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "for last; do :; done\n"
                            << "echo \"$last\" > " << (folder / "used").string() << "\n"
                            << (writes ? "cp " + (folder / "shot.png").string() + " \"$last\"\n" : "exit 1\n");
        ::chmod(path.c_str(), 0755);
        TextCapture::tool = std::vector<std::string>{path.string(), "--select", "--hidecursor"};
    }
    // Turns the loop up to 200 times, 0.05 s each, so about ten seconds at most. No value means
    // that `done` did not run in that time.
    std::optional<TextCapture::Result> capture() {
        std::optional<TextCapture::Result> result;
        TextCapture::capture([&](TextCapture::Result r) { result = r; });
        for (int i = 0; i < 200 && !result; ++i) loop.waitForFiles(0.05);
        return result;
    }
    std::filesystem::path used() {
        std::ifstream in(folder / "used");
        std::string line;
        std::getline(in, line);
        return line;
    }
    // Waits about two seconds at most, as the removal is queued after the result is reported.
    bool gone(const std::filesystem::path& file) {
        for (int i = 0; i < 200 && std::filesystem::exists(file); ++i) loop.waitForFiles(0.01);
        return !std::filesystem::exists(file);
    }

    platform::ManualRunLoop loop;
    pelko::testing::TempDir folder;
    platform::MemoryPasteboard board;
    platform::MemoryTextRecognizer recognizer;
};

TEST_F(TextCaptureTest, TwoLinesAreCopiedAndThePictureGoes) {
    tool(true);
    recognizer.setLines({"Hello world", "again"});
    // Two words and one word, counted in the joined text: the line feed parts "world" from
    // "again".
    EXPECT_EQ(capture(), (TextCapture::Result{Kind::copied, 3}));
    EXPECT_EQ(board.string, "Hello world\nagain");
    const auto file = used();
    EXPECT_EQ(file.filename().string().rfind("pelko-", 0), 0u);
    EXPECT_EQ(file.extension(), ".png");
    EXPECT_EQ(file.parent_path(), std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")));
    EXPECT_TRUE(gone(file));
}

TEST_F(TextCaptureTest, NoTextLeavesThePasteboardAndCancellingGivesCancelled) {
    tool(true);
    // Finding no text must not clear the pasteboard, so this string has to survive the capture.
    board.writeString("kept");
    EXPECT_EQ(capture(), (TextCapture::Result{Kind::nothing, 0}));
    EXPECT_EQ(board.string, "kept");
    EXPECT_TRUE(gone(used()));

    tool(false);
    EXPECT_EQ(capture(), (TextCapture::Result{Kind::cancelled, 0}));
    // The one picture is from the capture before: the cancelled one left an empty file, which
    // fails to load and does not reach the recogniser.
    EXPECT_EQ(recognizer.pictures, 1) << "nothing to read";
    EXPECT_TRUE(gone(used()));
}

// The desktop's own taker (the portal's) hands back the picture's bytes: they are read from a
// private file of the capture's, which goes afterwards; nothing handed back is a cancel.
TEST_F(TextCaptureTest, ADesktopsPictureTakerIsReadThroughAPrivateFile) {
    tool(true);  // not used while a taker is there
    std::string png;
    {
        std::ifstream in(folder / "shot.png", std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The taker refers to this variable, so resetting it further down turns the same taker into
    // one that was cancelled.
    std::optional<std::string> handed = png;
    TextCapture::pictureTaker = [&](std::function<void(std::optional<std::string>)> done) {
        // Answers from the loop and not inside the call, as a taker that waits for the user would.
        loop.post([&, done] { done(handed); });
    };
    recognizer.setLines({"From the portal"});
    // The script does not run here, so no path is noted; a left-over file shows by comparing the
    // runtime folder before and after.
    std::vector<std::filesystem::path> before;
    for (const auto& e : std::filesystem::directory_iterator(std::getenv("XDG_RUNTIME_DIR"))) before.push_back(e.path());
    EXPECT_EQ(capture(), (TextCapture::Result{Kind::copied, 3}));
    EXPECT_EQ(board.string, "From the portal");
    EXPECT_FALSE(std::filesystem::exists(folder / "used")) << "the tool ran";
    handed.reset();
    EXPECT_EQ(capture(), (TextCapture::Result{Kind::cancelled, 0}));
    // Still the one from the first capture: without bytes nothing is read.
    EXPECT_EQ(recognizer.pictures, 1);
    auto left = [&] {
        std::vector<std::filesystem::path> now;
        for (const auto& e : std::filesystem::directory_iterator(std::getenv("XDG_RUNTIME_DIR"))) now.push_back(e.path());
        return now;
    };
    // Both files go on the worker, so the folder gets up to two seconds to return to its earlier
    // size before the lists are compared.
    for (int i = 0; i < 200 && left().size() != before.size(); ++i) loop.waitForFiles(0.01);
    EXPECT_EQ(left(), before) << "a picture file stayed";
}

TEST_F(TextCaptureTest, ThePictureFileIsPrivateAndNew) {
    auto a = TextCapture::makePictureFile(), b = TextCapture::makePictureFile();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    struct stat st {};
    ASSERT_EQ(::stat(a->c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // makePictureFile() leaves the file to its caller, so the test removes both.
    std::filesystem::remove(*a);
    std::filesystem::remove(*b);
    // The em space at the end parts words like the other blanks and adds no fourth.
    EXPECT_EQ(TextCapture::wordCount(" one\ttwo\n\nthree\u2003"), 3);
}

}  // namespace
}  // namespace pelko
