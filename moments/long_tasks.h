// Long file operations (copies, AirDrop, uploads, unzips) of at least 20 s that finished.
// Held by the add-on registry; the notch controller sets onFinished.
// FIXME: the watching over the file-progress service comes with the where-was-I issue; until
// then switching keeps only the state.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace pelko {

class LongTasks {
public:
    enum class Kind { copy, airDrop, upload, download, unzip, other };
    struct Finished {
        Kind kind = Kind::other;
        std::optional<std::filesystem::path> url;
        double seconds = 0;
        bool operator==(const Finished&) const = default;
    };

    std::function<void(const Finished&)> onFinished;

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

}  // namespace pelko
