// The user defaults: a registration domain under one persistent suite of property-list values.
// Each suite is one JSON file in the preferences folder, written atomically and coalesced to
// one write per run-loop turn; pending writes are flushed at exit. A file that cannot be read
// is moved aside under a new name (never lost) and the suite starts empty.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/property_value.h"

namespace pelko::platform {

class RunLoop;

class Defaults {
public:
    // The application's own suite (named after the bundle identifier).
    static Defaults& standard();
    // Tests replace the standard suite; nullptr restores the real one.
    static void setStandard(Defaults* defaults);
    static std::string standardSuiteName();

    // A persistent suite stored in `folder` (the preferences folder by default).
    explicit Defaults(std::string suite, std::optional<std::filesystem::path> folder = std::nullopt,
                      RunLoop* loop = nullptr);
    // A suite that is never written anywhere (the self-test, picture modes and tests).
    static std::unique_ptr<Defaults> inMemory(std::string suite = "memory");
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    const std::string& suiteName() const { return suite_; }

    // The stored value, else the registered one.
    std::optional<PropertyValue> object(const std::string& key) const;
    // True only for a value stored in the suite (a registered default does not count).
    bool hasStoredValue(const std::string& key) const;

    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<PropertyDictionary> dictionaryForKey(const std::string& key) const;

    void set(const std::string& key, PropertyValue value);
    void remove(const std::string& key);
    void registerDefaults(const PropertyDictionary& values);

    // Everything stored in the suite (not the registration domain).
    PropertyDictionary storedValues() const { return stored_; }
    // The registration domain: what registerDefaults() gave.
    PropertyDictionary registeredValues() const { return registered_; }

    // Another suite's stored values, read from its file; none when it has no file.
    std::optional<PropertyDictionary> persistentDomain(const std::string& suite) const;

    // Writes a pending change now. False when the write failed.
    bool flush();
    // Where this suite's file lies; none for an in-memory suite.
    std::optional<std::filesystem::path> file() const { return file_; }
    // The name of a corrupt file that was moved aside when this suite was loaded.
    std::optional<std::filesystem::path> setAsideFile() const { return setAside_; }

    // Called after every change (tests and the settings benchmark count writes through it).
    std::function<void()> onWrite;
    // Called after each write of the suite's file (tests count that the changes of one turn
    // make one write).
    std::function<void()> onFileWritten;

private:
    Defaults() = default;
    void load();
    void scheduleWrite();

    std::string suite_;
    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> file_;
    std::optional<std::filesystem::path> setAside_;
    RunLoop* loop_ = nullptr;
    PropertyDictionary stored_;
    PropertyDictionary registered_;
    bool dirty_ = false;
    bool writeQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Reading and writing the suite files (also used by the tests and the migration).
std::string encodePropertyDictionary(const PropertyDictionary& values);
std::optional<PropertyDictionary> decodePropertyDictionary(const std::string& text);

}  // namespace pelko::platform
