// Text recognition in pictures: the lines of text a picture shows, in reading order. The
// program installs the Tesseract form (platform/linux/tesseract_text_recognizer.h); without it
// nothing is recognised. Recognition is slow and thread-safe: call it off the main thread.
//
//   worker.async([&r = TextRecognizer::shared(), picture] { return r.recognize(*picture); }, loop, done);
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace pelko::platform {

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Each line once, trimmed, empty ones left out; nothing when the picture shows no text or
    // recognition failed.
    virtual std::vector<std::string> recognize(const Picture& picture) = 0;

    static TextRecognizer& shared();
    static void setShared(TextRecognizer* recognizer);
};

// Recognises the lines it was given in every picture; counts the pictures it saw.
class MemoryTextRecognizer final : public TextRecognizer {
public:
    explicit MemoryTextRecognizer(std::vector<std::string> lines = {}) : lines_(std::move(lines)) {}
    std::vector<std::string> recognize(const Picture&) override {
        ++pictures;
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void setLines(std::vector<std::string> lines) {
        std::lock_guard lock(mutex_);
        lines_ = std::move(lines);
    }
    std::atomic<int> pictures{0};

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace pelko::platform
