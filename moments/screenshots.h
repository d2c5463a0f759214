// New screenshots, offered in the notch once they settle. Held by the add-on registry.
// FIXME: the folder watch and the tidying come with the files-and-clipboard issue; until then
// switching keeps only the state.
#pragma once

#include <filesystem>
#include <functional>

namespace pelko {

class Screenshots {
public:
    std::function<void(const std::filesystem::path&)> onNew;

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

    // Recognises the picture's text and puts its lines on the pasteboard, in the background.
    // The recogniser is installed by the text-capture issue; without it nothing happens.
    static void copyText(const std::filesystem::path& file) {
        if (textReader) textReader(file);
    }
    static inline std::function<void(const std::filesystem::path&)> textReader;

private:
    bool running_ = false;
};

}  // namespace pelko
