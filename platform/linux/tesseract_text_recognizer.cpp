/*
 * Checks a picture, turns it into an 8-bit grey buffer, hands that to Tesseract and collects the
 * text lines it finds. recognize() and isAvailable() both take mutex_ and then call start(), which
 * loads the engine on the first call and remembers the outcome. Engine, image and results share
 * one state, so the lock is held from loading until the results are cleared.
 */
#include "platform/linux/tesseract_text_recognizer.h"

#include <omp.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/system_log.h"

namespace pelko::platform {

namespace {

// Screen text is small for the engine, which reads letters some 20 pixels high best.
constexpr int kEnlargeBelow = 2000;  // pixels on the longer side
// Checked against the picture before enlarging. Doubling needs a longer side under 2000, so it
// gives at most 3998 x 3998, about 16 million pixels, still below this 33,554,432.
constexpr int kMostPixels = 1 << 25;

// Premultiplied ARGB over white, as grey levels, enlarged by `factor` (bilinear).
std::vector<unsigned char> grey(const Picture& p, int factor, int& width, int& height) {
    width = p.width * factor, height = p.height * factor;
    std::vector<unsigned char> base(size_t(p.width) * p.height);
    for (size_t i = 0; i < base.size(); ++i) {
        uint32_t px = p.pixels[i];
        double a = (px >> 24) / 255.0;
        // Colour is already multiplied by alpha, so only the white showing through is added: black
        // at alpha 128 gives 0 + 255 * (1 - 128/255) = 127 per channel.
        double r = ((px >> 16) & 255) + 255 * (1 - a), g = ((px >> 8) & 255) + 255 * (1 - a),
               b = (px & 255) + 255 * (1 - a);
        base[i] = static_cast<unsigned char>(std::clamp(0.299 * r + 0.587 * g + 0.114 * b, 0.0, 255.0));
    }
    if (factor == 1) return base;
    std::vector<unsigned char> out(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // Pixel centres are mapped back, not corners. At factor 2, row 1 falls at 0.25 and row 2
        // at 0.75 between source rows 0 and 1; row 0 would be -0.25 and is held at 0.
        double sy = std::max(0.0, (y + 0.5) / factor - 0.5);
        int y0 = std::min(int(sy), p.height - 1), y1 = std::min(y0 + 1, p.height - 1);
        double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            double sx = std::max(0.0, (x + 0.5) / factor - 0.5);
            int x0 = std::min(int(sx), p.width - 1), x1 = std::min(x0 + 1, p.width - 1);
            double fx = sx - x0;
            auto at = [&](int xx, int yy) { return double(base[size_t(yy) * p.width + xx]); };
            double v =
                (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
            out[size_t(y) * width + x] = static_cast<unsigned char>(std::lround(v));
        }
    }
    return out;
}

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    // Taking unsigned char matters: std::isspace is undefined for negative values, which UTF-8
    // bytes can be as plain char.
    auto blank = [](unsigned char c) { return std::isspace(c); };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(s[start])) ++start;
    return s.substr(start);
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer() = default;
TesseractTextRecognizer::~TesseractTextRecognizer() {
    if (api_) api_->End();
}

// Call with mutex_ held. A failed load is final for this object, since tried_ is set before the
// attempt; api_ is filled only after Init succeeds, so non-null means ready.
bool TesseractTextRecognizer::start() {
    if (tried_) return bool(api_);
    tried_ = true;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // The engine's own notes go nowhere; ours say once when it cannot start.
    api->SetVariable("debug_file", "/dev/null");
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        platformNotice("text recognition: Tesseract's English data (tesseract-ocr-eng) is not installed");
        return false;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api_ = std::move(api);
    return true;
}

bool TesseractTextRecognizer::isAvailable() {
    std::lock_guard lock(mutex_);
    return start();
}

std::vector<std::string> TesseractTextRecognizer::recognize(const Picture& picture) {
    // Sizes are tested for sign first, because a negative int cast to size_t would become huge.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < size_t(picture.width) * size_t(picture.height) ||
        int64_t(picture.width) * picture.height > kMostPixels)
        return {};
    std::lock_guard lock(mutex_);
    if (!start()) return {};
    const int factor = std::max(picture.width, picture.height) < kEnlargeBelow ? 2 : 1;
    int width = 0, height = 0;
    auto pixels = grey(picture, factor, width, height);
    api_->SetImage(pixels.data(), width, height, 1, width);
    // Has to follow SetImage. The resolution grows with the enlargement, so letters keep the same
    // physical size.
    api_->SetSourceResolution(144 * factor);
    // The engine's parallel loops meet at a barrier every step; on a busy machine their threads
    // wait on each other far longer than one thread takes alone, so let the load decide.
    omp_set_dynamic(1);
    std::vector<std::string> lines;
    if (api_->Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
        // The iterator already stands on the first line, so the body runs before Next(). It points
        // into the engine's results and must be gone before Clear().
        if (it) do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                std::string line = trimmed(text.get());
                if (!line.empty()) lines.push_back(std::move(line));
            } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api_->Clear();
    return lines;
}

}  // namespace pelko::platform
