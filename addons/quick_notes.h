// The quick-notes add-on: one plain note, kept in "Notes.txt" of the program's data folder.
// It is read once when the model is made and written 0.5 s after the last change (a burst of
// typing saves once), at once by flush() when the notes page goes away, and as the program
// ends. Writes replace the file atomically, so it holds the old or the new note, never a mix.
//
// A file that exists but cannot be read (an error, or not UTF-8) gives an empty note that is
// never saved over it: `unreadable` stays set, the page says so, and the first note typed
// puts the old file aside under a new name before it is saved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class QuickNotes final : public ObservableObject {
public:
    // The default file: $XDG_DATA_HOME/pelko/Notes.txt.
    static std::filesystem::path defaultFile();

    explicit QuickNotes(platform::RunLoop& loop, std::filesystem::path file = defaultFile());
    ~QuickNotes() override;

    Published<std::string> text{this};
    // The note file existed but could not be read; what it holds is kept.
    Published<bool> unreadable{this, false};
    const std::filesystem::path& file() const { return file_; }
    // Demonstration texts (the picture modes) are never saved.
    bool isDemo = false;

    // Saves a pending change at once; nothing when none is pending.
    void flush();
    bool hasPendingSave() const { return pending_.isActive(); }
    // Where the unreadable file was put aside, once it was.
    const std::optional<std::filesystem::path>& setAside() const { return setAside_; }

    static constexpr double saveDelay = 0.5;

private:
    void scheduleSave();
    void save();

    platform::RunLoop& loop_;
    std::filesystem::path file_;
    platform::Cancellable pending_;
    std::optional<std::filesystem::path> setAside_;
    SubscriptionBag bag_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
