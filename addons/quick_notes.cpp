#include "addons/quick_notes.h"

#include <cmath>
#include <system_error>

#include "platform/application.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace pelko {

namespace fs = std::filesystem;

fs::path QuickNotes::defaultFile() {
    return platform::paths::applicationSupport() / "Notes.txt";
}

QuickNotes::QuickNotes(platform::RunLoop& loop, fs::path file) : loop_(loop), file_(std::move(file)) {
    std::error_code ec;
    if (fs::exists(file_, ec)) {
        auto bytes = platform::readFile(file_);
        if (bytes && platform::isValidUTF8(*bytes) && fs::is_regular_file(file_, ec))
            text = std::move(*bytes);
        else
            unreadable = true;
    }
    bag_ += text.sinkChanges([this](const std::string& next) {
        if (next != text.get()) scheduleSave();
    });
    std::weak_ptr<int> life = life_;
    bag_ += platform::application::willTerminate().subscribe([this, life] {
        if (!life.expired()) flush();
    });
}

QuickNotes::~QuickNotes() {
    life_.reset();
}

void QuickNotes::scheduleSave() {
    if (isDemo) return;
    std::weak_ptr<int> life = life_;
    pending_ = loop_.schedule(saveDelay, [this, life] {
        if (!life.expired()) save();
    });
}

void QuickNotes::flush() {
    if (!pending_.isActive()) return;
    pending_.cancel();
    save();
}

void QuickNotes::save() {
    pending_.cancel();
    const std::string& note = text.get();
    if (unreadable.get()) {
        // Whatever the file held stays: an empty note is not worth a thing it might hold, and a
        // new one first moves it aside.
        if (note.empty()) return;
        std::error_code ec;
        fs::path aside = file_;
        aside += ".unreadable-" + std::to_string(std::llround(loop_.now()));
        fs::rename(file_, aside, ec);
        if (ec && fs::exists(file_, ec)) return;  // could not move it: try again with the next change
        setAside_ = aside;
        unreadable = false;
    }
    // Failures are not reported: the note stays in memory and the next change tries again.
    platform::writeFileAtomically(file_, note);
}

}  // namespace pelko
