// Scripts sent to the scriptable music players, and their replies as property-list values
// (a list, a text, a number, raw data). Linux players take no such scripts, so the desktop
// form never replies; tests install canned replies so that every reply path runs.
// run() is called on the caller's background queue, never on the main thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/property_value.h"

namespace pelko::platform {

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    // The reply; none when the script cannot be compiled or run.
    virtual std::optional<PropertyValue> run(const std::string& source) = 0;
    // False when no script can ever be answered here: callers then skip the work of asking
    // (looking for the players among the running programs).
    virtual bool answersScripts() const { return true; }

    static ScriptRunner& shared();
    // Tests install their own; nullptr restores the desktop one.
    static void setShared(ScriptRunner* runner);
};

// No player on this system answers a script.
class SilentScriptRunner final : public ScriptRunner {
public:
    std::optional<PropertyValue> run(const std::string&) override { return std::nullopt; }
    bool answersScripts() const override { return false; }
};

// Answers scripts from a table and records every script it was given, in order.
class CannedScriptRunner final : public ScriptRunner {
public:
    std::optional<PropertyValue> run(const std::string& source) override;

    void reply(const std::string& source, PropertyValue answer);
    void forget(const std::string& source);
    std::vector<std::string> scripts() const;
    void clearScripts();

private:
    mutable std::mutex mutex_;  // scripts run on a background queue while the test reads
    std::map<std::string, PropertyValue> replies_;
    std::vector<std::string> scripts_;
};

}  // namespace pelko::platform
