// Tesseract reading a picture the view kit rendered: dark text on light and light text on
// dark (as screenshots of dark windows are), at the screen's own size.
#include "platform/linux/tesseract_text_recognizer.h"

#include <gtest/gtest.h>

#include "platform/linux/loaded_text_recognizer.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/view.h"

using namespace pelko;
using namespace pelko::ui;

namespace {

platform::Picture rendered(ui::Color ink, ui::Color paper, double scale) {
    View page = VStack(HorizontalAlignment::leading, 6,
                       {Text("Quarterly totals").font(Font::system(15, FontWeight::semibold)),
                        Text("Revenue rose by 42 percent").font(Font::system(13))})
                    .foregroundStyle(ink)
                    .padding(12)
                    .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
                    .background(paper);
    return renderView(page, {260, 70}, scale).picture();
}

TEST(TesseractTextRecognizerTest, ReadsTheLinesOfRenderedText) {
    platform::TesseractTextRecognizer recognizer;
    if (!recognizer.isAvailable()) GTEST_SKIP() << "Tesseract's English data is not installed";
    for (double scale : {1.0, 2.0}) {
        auto lines = recognizer.recognize(rendered(ui::Color::black, ui::Color::white, scale));
        EXPECT_EQ(lines, (std::vector<std::string>{"Quarterly totals", "Revenue rose by 42 percent"})) << scale;
    }
    auto dark = recognizer.recognize(rendered(ui::Color::white, ui::Color::level(0.12), 2));
    EXPECT_EQ(dark, (std::vector<std::string>{"Quarterly totals", "Revenue rose by 42 percent"}));

    EXPECT_TRUE(recognizer.recognize(renderView(View(ui::Color::white), {40, 40}, 1).picture()).empty());
    EXPECT_TRUE(recognizer.recognize(platform::Picture{}).empty());
    EXPECT_TRUE(recognizer.recognize(platform::Picture{100, 100, {}}).empty());  // pixels missing
}

// The program's recogniser: the same engine, loaded from its own library on the first picture.
TEST(TesseractTextRecognizerTest, TheProgramsRecognizerLoadsTheEngineOnFirstUse) {
    if (!platform::TesseractTextRecognizer().isAvailable()) GTEST_SKIP() << "Tesseract's English data is not installed";
    platform::LoadedTextRecognizer recognizer;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(recognizer.recognize(rendered(ui::Color::black, ui::Color::white, 2)),
                  (std::vector<std::string>{"Quarterly totals", "Revenue rose by 42 percent"}));
}

}  // namespace
