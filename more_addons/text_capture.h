// Copying text from an area of the screen: the user selects it, its text goes to the pasteboard.
// FIXME: the capture and recognition (Tesseract) come with the more-add-ons issue; until then
// the capturer is a seam that reports "cancelled".
#pragma once

#include <functional>

namespace pelko {

struct TextCapture {
    struct Result {
        enum class Kind { copied, nothing, needsPermission, cancelled };
        Kind kind = Kind::cancelled;
        int words = 0;  // with copied
        bool operator==(const Result&) const = default;
    };

    // Reports on the main loop.
    static void capture(std::function<void(Result)> done) {
        if (capturer)
            capturer(std::move(done));
        else
            done(Result{});
    }
    static void openSettings() {
        if (settingsOpener) settingsOpener();
    }
    static inline std::function<void(std::function<void(Result)>)> capturer;
    static inline std::function<void()> settingsOpener;
};

}  // namespace pelko
