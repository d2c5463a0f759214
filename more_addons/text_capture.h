// Copying text from an area of the screen: the user drags a rectangle, its text goes to the
// pasteboard. The region is taken with `maim --select --hidecursor` into a private temporary
// picture (made exclusively in the user's runtime folder, always deleted afterwards), read
// with the shared text recogniser (Tesseract) off the main loop, and the lines, joined by line
// feeds, put on the pasteboard. The view model asks for screen-capture access before it calls
// capture(); X lets every client capture the screen.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace pelko {

struct TextCapture {
    struct Result {
        enum class Kind { copied, nothing, needsPermission, cancelled };
        Kind kind = Kind::cancelled;
        int words = 0;  // with copied
        bool operator==(const Result&) const = default;
    };

    // Returns at once; `done` runs once, later, on the main loop.
    static void capture(std::function<void(Result)> done);
    // The recognised lines joined with line feeds, empty when there is no text. Slow: call it
    // off the main loop.
    static std::string read(const platform::Picture& picture);
    static void openSettings() {
        if (settingsOpener) settingsOpener();
    }
    // Whitespace-separated pieces of the text.
    static int wordCount(std::string_view text);
    // A new private file for one capture's picture: "pelko-<UUID>.png" in the runtime folder
    // (the temporary one without it), made exclusively and readable by the user alone.
    static std::optional<std::filesystem::path> makePictureFile();

    // The region tool and the arguments before the picture's path; none uses maim when it is
    // installed. The Wayland form puts slurp and grim here; tests a fake tool.
    static inline std::optional<std::vector<std::string>> tool;
    // A picture taker of the desktop's own in place of the tool (the desktop portal's, where
    // the compositor lets no tool read the screen): it lets the user take the area and hands
    // back the picture's bytes, or none when cancelled.
    static inline std::function<void(std::function<void(std::optional<std::string>)>)> pictureTaker;
    // Replaces the whole capture (the view model's tests).
    static inline std::function<void(std::function<void(Result)>)> capturer;
    static inline std::function<void()> settingsOpener;
};

}  // namespace pelko
