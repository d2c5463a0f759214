// libPelkoTextRecognition.so: a Tesseract engine, the one symbol the program looks up. The
// caller owns what it is given.
#include "platform/linux/tesseract_text_recognizer.h"

extern "C" __attribute__((visibility("default"))) pelko::platform::TextRecognizer* pelko_text_recognizer() {
    return new pelko::platform::TesseractTextRecognizer();
}
