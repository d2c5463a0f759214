// Long file operations (copies, AirDrop, uploads, unzips) of at least 20 s that finished.
// Held by the add-on registry; the notch controller sets onFinished.
// FIXME: the watching over the file-progress service comes with the moments issue.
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
};

}  // namespace pelko
