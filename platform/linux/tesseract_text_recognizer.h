// Text recognition with Tesseract and its English data (tesseract-ocr-eng): a picture is
// flattened onto white, turned grey, enlarged when its text would be too small to read, and
// read as a page; each recognised line comes back once. One engine, made on first use, serves
// every caller in turn.
#pragma once

#include <memory>
#include <mutex>

#include "platform/text_recognizer.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pelko::platform {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;
    std::vector<std::string> recognize(const Picture& picture) override;
    // False once the English data could not be loaded (recognition then finds nothing).
    bool isAvailable();

private:
    bool start();

    std::mutex mutex_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool tried_ = false;
};

}  // namespace pelko::platform
