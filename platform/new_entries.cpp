/*
 * Two records drive the work here: known_ holds names already dealt with, settling_ the size last
 * seen of the others. A change of the listing leads to look(), which brings both in line with the
 * folder and moves a name from settling_ to known_ as it settles. While settling_ holds anything,
 * look() schedules itself again, so growth is noticed without a further change of the listing.
 */
#include "platform/new_entries.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace pelko::platform {

NewEntries::NewEntries(RunLoop& loop, std::function<fs::path()> folder, Options options, Settled settled)
    : loop_(loop), folder_(std::move(folder)), options_(std::move(options)), settled_(std::move(settled)) {}

std::vector<std::string> NewEntries::visibleNames(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.') out.push_back(std::move(name));
    }
    if (ec) return {};
    std::sort(out.begin(), out.end());
    return out;
}

bool NewEntries::start() {
    if (isRunning()) return true;
    const fs::path folder = folder_();
    // Listed before the watch begins, so a name that arrives in between is missing from known_ and
    // the next look takes it for new.
    auto present = visibleNames(folder);
    known_ = std::set<std::string>(present.begin(), present.end());
    watch_ = FolderWatch::start(loop_, folder, [this] { schedule(options_.afterChange); });
    return isRunning();
}

void NewEntries::stop() {
    recheck_.cancel();
    watch_.reset();
    settling_.clear();
}

void NewEntries::know(const std::string& name) {
    known_.insert(name);
    settling_.erase(name);
}

void NewEntries::schedule(double seconds) {
    recheck_ = loop_.schedule(seconds, [this] { look(); });
}

void NewEntries::look() {
    const fs::path folder = folder_();
    const auto current = visibleNames(folder);
    const std::set<std::string> present(current.begin(), current.end());
    std::erase_if(known_, [&](const std::string& n) { return !present.contains(n); });
    std::erase_if(settling_, [&](const auto& entry) { return !present.contains(entry.first); });
    std::vector<std::string> settled;
    for (const auto& name : current) {
        if (known_.contains(name) || (options_.skip && options_.skip(name))) continue;
        std::error_code ec;
        // An entry whose size cannot be read counts as 0, so with emptySettles off it stays in
        // settling_ and the rechecks go on.
        uintmax_t size = fs::file_size(folder / name, ec);
        if (ec) size = 0;
        auto seen = settling_.find(name);
        // Sizes of 100, 250 and 250 at three looks settle the name at the third; the second only
        // replaces the stored 100.
        if (seen != settling_.end() && seen->second == size && (size > 0 || options_.emptySettles)) {
            settling_.erase(seen);
            known_.insert(name);
            settled.push_back(name);
        } else {
            settling_[name] = size;
        }
    }
    if (!settling_.empty()) schedule(options_.recheck);
    // Called last, with the records and timer up to date, so a stop() from inside the callback
    // also cancels the recheck just scheduled.
    if (!settled.empty() && settled_) settled_(settled);
}

}  // namespace pelko::platform
