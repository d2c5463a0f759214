// Test helpers: a fresh temporary folder per test binary holds the XDG folders and HOME
// (set up by the shared test main before any test runs), and scoped temporary folders.
#pragma once

#include <unicode/locid.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pelko::testing {

// How long a test waits for a real process (a server, a helper, the program) to do what it
// checks: long enough for a sanitizer build on a loaded machine. Only ever a limit: every wait
// ends as soon as its condition holds.
inline constexpr double liveLimit = 60;

// The binary's scratch root (HOME and the XDG folders lie below it).
std::filesystem::path scratchRoot();

// The checkout's C++ files (.cpp and .h) below PELKO_SOURCE_DIR, without build trees and the
// history inside it, wherever the checkout itself is; none when the variable is not set.
std::vector<std::filesystem::path> sourceFiles();

// A new empty folder below the scratch root, removed when this goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for a scope and restores the old value.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);  // nullptr: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Sets ICU's default locale for a scope and restores the old one.
class ScopedLocale {
public:
    explicit ScopedLocale(const icu::Locale& locale);
    explicit ScopedLocale(const char* name) : ScopedLocale(icu::Locale(name)) {}
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    icu::Locale before_;
};

}  // namespace pelko::testing
