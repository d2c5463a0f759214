// The program's text recognition: Tesseract's (platform/linux/tesseract_text_recognizer.h),
// kept with its libraries in libPelkoTextRecognition.so and loaded on the first picture, so a
// program that reads no text never maps them. Thread-safe, as the engine is.
#pragma once

#include <memory>
#include <mutex>

#include "platform/text_recognizer.h"

namespace pelko::platform {

class LoadedTextRecognizer final : public TextRecognizer {
public:
    LoadedTextRecognizer();
    ~LoadedTextRecognizer() override;
    std::vector<std::string> recognize(const Picture& picture) override;

private:
    std::once_flag loaded_;
    std::unique_ptr<TextRecognizer> engine_;
};

}  // namespace pelko::platform
