/*
 * Passes published progresses to the subscribers whose folder holds the file, and keeps the
 * handlers they return until the progress is withdrawn.
 */
#include "platform/file_progress.h"

#include "platform/service_slot.h"

namespace pelko::platform {

FileProgressService& FileProgressService::shared() {
    static MemoryFileProgress none;
    return ServiceSlot<FileProgressService>::get(none);
}
void FileProgressService::setShared(FileProgressService* service) { ServiceSlot<FileProgressService>::set(service); }

FileProgressService::Token MemoryFileProgress::addSubscriber(const std::filesystem::path& folder, Publish handler) {
    subscribers_[++next_] = Entry{folder.lexically_normal(), std::move(handler)};
    return next_;
}

// Handlers this subscriber already returned stay in published_ and still run on withdraw.
void MemoryFileProgress::removeSubscriber(Token token) { subscribers_.erase(token); }

int MemoryFileProgress::publish(std::shared_ptr<FileProgress> progress, const std::filesystem::path& file) {
    // Shares its counter with the subscriber tokens, so no number is given out twice.
    auto id = ++next_;
    auto path = file.lexically_normal();
    auto& unpublish = published_[id];
    // For folder /a/b, the file /a/bc/x gives ../bc/x and is skipped, though the text begins
    // alike.
    for (auto& [token, entry] : subscribers_) {
        // Inside the folder by whole path components.
        auto rel = path.lexically_relative(entry.folder);
        if (rel.empty() || *rel.begin() == "..") continue;
        if (auto u = entry.handler(progress)) unpublish.push_back(std::move(u));
    }
    return id;
}

void MemoryFileProgress::withdraw(int published) {
    auto it = published_.find(published);
    if (it == published_.end()) return;
    // Taken out and erased before the calls, so a handler that withdraws the same number again
    // finds nothing.
    auto handlers = std::move(it->second);
    published_.erase(it);
    for (auto& u : handlers) u();
}

}  // namespace pelko::platform
