/*
 * Follows file operations that a progress service announces and reports those that ran long enough
 * and completed. Each watched folder has a subscriber, whose handlers run on the service's thread
 * and only post work to the run loop, so the table of running operations is touched on the loop
 * alone. An identifier made at the start ties an operation's end to its entry. A token renewed at
 * each switch-on lets late handlers see that their spell is over.
 */
#include "moments/long_tasks.h"

#include <algorithm>

#include "platform/paths.h"

namespace pelko {

namespace {

std::vector<std::filesystem::path> defaultFolders() {
    // The home folder, then where the desktop mounts removable volumes.
    return {platform::paths::home(), "/run/media", "/media"};
}

}  // namespace

LongTasks::LongTasks(platform::RunLoop& loop, std::optional<std::vector<std::filesystem::path>> folders_,
                     platform::FileProgressService& service)
    : folders(folders_ ? std::move(*folders_) : defaultFolders()), loop_(loop), service_(service) {}

// The service holds handlers that point to this object, so they must be removed before it goes.
// Work already posted finds the token expired, since the token dies with the object.
LongTasks::~LongTasks() {
    for (auto token : subscribers_) service_.removeSubscriber(token);
}

void LongTasks::setRunning(bool on) {
    if (on == isRunning()) return;
    if (!on) {
        for (auto token : subscribers_) service_.removeSubscriber(token);
        subscribers_.clear();
        going_.clear();
        // Dropping the only owning pointer makes posted work that has not yet run do nothing.
        run_.reset();
        return;
    }
    run_ = std::make_shared<int>(0);
    std::weak_ptr<int> run = run_;
    auto* loop = &loop_;
    for (const auto& folder : folders)
        subscribers_.push_back(
            service_.addSubscriber(folder, [this, run, loop](std::shared_ptr<const platform::FileProgress> p) {
                // On the service's thread: only an identifier is made here.
                auto id = Uuid::make();
                // The start time is read when the loop runs this, so the duration counts from
                // then. The start is posted before the end can be, so the entry exists when the
                // end arrives.
                loop->post([this, run, id, p] {
                    if (!run.expired()) going_[id] = Going{p, loop_.now()};
                });
                return platform::FileProgressService::Unpublish([this, run, loop, id] {
                    loop->post([this, run, id] {
                        if (!run.expired()) ended(id);
                    });
                });
            }));
}

void LongTasks::ended(const Uuid& id) {
    auto it = going_.find(id);
    if (it == going_.end()) return;
    auto going = std::move(it->second);
    // The entry leaves the table before the callback runs, so a callback that switches the watch
    // off cannot disturb this one. The local copy keeps the progress alive.
    going_.erase(it);
    const auto& p = *going.progress;
    const Kind k = kind(p.fileOperationKind);
    const double seconds = loop_.now() - going.seen;
    if (!isReported(k, p.fileURL, seconds, p.isFinished, p.fractionCompleted, p.isCancelled,
                    platform::paths::downloads()))
        return;
    if (onFinished) onFinished(Finished{k, p.fileURL, seconds});
}

LongTasks::Kind LongTasks::kind(const std::optional<std::string>& op) {
    namespace f = platform::fileOperation;
    if (!op) return Kind::other;
    if (*op == f::copying || *op == f::duplicating) return Kind::copy;
    if (*op == f::receiving) return Kind::airDrop;
    if (*op == f::uploading) return Kind::upload;
    if (*op == f::downloading) return Kind::download;
    if (*op == f::decompressingAfterDownloading) return Kind::unzip;
    return Kind::other;
}

bool LongTasks::isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto parts = [](const std::filesystem::path& p) {
        std::vector<std::filesystem::path> out;
        // A trailing slash yields an empty last part. Dropping it makes "/a/b/" equal to "/a/b".
        for (const auto& part : p.lexically_normal())
            if (!part.empty()) out.push_back(part);
        return out;
    };
    const auto f = parts(file), d = parts(folder);
    // The length test must come first, as std::equal reads as many parts from the file as the
    // folder has. An empty folder contains nothing.
    if (d.empty() || f.size() < d.size()) return false;
    return std::equal(d.begin(), d.end(), f.begin());
}

bool LongTasks::isReported(Kind kind, const std::optional<std::filesystem::path>& file, double seconds, bool finished,
                           double fraction, bool cancelled, const std::filesystem::path& downloads) {
    // An operation that names no file counts as outside, so a download without a path can still be
    // reported.
    const bool inDownloads = file && isInside(*file, downloads);
    const bool completed = finished || fraction >= 0.999;
    return seconds >= minimum && completed && !cancelled &&
           !((kind == Kind::download || kind == Kind::unzip) && inDownloads);
}

}  // namespace pelko
