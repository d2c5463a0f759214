/*
 * Recognizes text through an engine from a module that is loaded on the first call, once even if
 * threads race for it.
 */
#include "platform/linux/loaded_text_recognizer.h"

#include "platform/loaded_module.h"
#include "platform/system_log.h"

#ifndef PELKO_TEXT_RECOGNITION_MODULE
#define PELKO_TEXT_RECOGNITION_MODULE ""
#endif

namespace pelko::platform {

LoadedTextRecognizer::LoadedTextRecognizer() = default;
LoadedTextRecognizer::~LoadedTextRecognizer() = default;

std::vector<std::string> LoadedTextRecognizer::recognize(const Picture& picture) {
    std::call_once(loaded_, [this] {
        std::string error;
        if (void* make = loadedModuleSymbol("libPelkoTextRecognition.so", PELKO_TEXT_RECOGNITION_MODULE,
                                            "pelko_text_recognizer", error))
            engine_.reset(reinterpret_cast<TextRecognizer* (*)()>(make)());
        else
            platformNotice("text recognition: " + error);
    });
    // Without an engine the result is an empty list, the same as for a picture with no text; the
    // log notice, written once, is the only difference.
    return engine_ ? engine_->recognize(picture) : std::vector<std::string>{};
}

}  // namespace pelko::platform
