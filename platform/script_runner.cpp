/*
 * Selects the shared script runner and implements the table-driven one. Every access to the
 * replies and the record takes the same mutex, so a test can change or read them while another
 * thread is inside run().
 */
#include "platform/script_runner.h"

#include "platform/service_slot.h"

namespace pelko::platform {

ScriptRunner& ScriptRunner::shared() {
    static SilentScriptRunner silent;
    return ServiceSlot<ScriptRunner>::get(silent);
}
void ScriptRunner::setShared(ScriptRunner* runner) {
    ServiceSlot<ScriptRunner>::set(runner);
}

std::optional<PropertyValue> CannedScriptRunner::run(const std::string& source) {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so a script without a reply is listed too.
    scripts_.push_back(source);
    auto it = replies_.find(source);
    // The key is the exact source text; a single differing space means no reply.
    if (it == replies_.end()) return std::nullopt;
    return it->second;
}

void CannedScriptRunner::reply(const std::string& source, PropertyValue answer) {
    std::lock_guard lock(mutex_);
    replies_[source] = std::move(answer);
}

void CannedScriptRunner::forget(const std::string& source) {
    std::lock_guard lock(mutex_);
    replies_.erase(source);
}

std::vector<std::string> CannedScriptRunner::scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

void CannedScriptRunner::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

}  // namespace pelko::platform
