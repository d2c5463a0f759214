/*
 * Gives the test binary its own scratch folder and supplies scoped helpers that undo their
 * changes. main() creates the folder and points HOME and the XDG variables into it before
 * GoogleMock starts, so code that reads them in a test stays out of the user's real folders.
 * TempDir nests below the same root, so none may be built before makeScratch() has run. After the
 * tests main() removes the tree and returns their result.
 */
#include "platform/testing/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace pelko::testing {

namespace fs = std::filesystem;

namespace {
fs::path& root() {
    static fs::path r;
    return r;
}

void makeScratch() {
    // mkdtemp writes the final name over the X's, so it needs a mutable string.
    std::string tmpl = (fs::temp_directory_path() / "pelko-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    root() = tmpl;
    auto set = [](const char* var, const char* sub) {
        fs::path p = root() / sub;
        fs::create_directories(p);
        setenv(var, p.c_str(), 1);
    };
    set("HOME", "home");
    set("XDG_CONFIG_HOME", "config");
    set("XDG_DATA_HOME", "data");
    set("XDG_STATE_HOME", "state");
    set("XDG_CACHE_HOME", "cache");
    set("XDG_RUNTIME_DIR", "runtime");
    fs::permissions(root() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}
}  // namespace

fs::path scratchRoot() { return root(); }

std::vector<fs::path> sourceFiles() {
    std::vector<fs::path> out;
    const char* root = std::getenv("PELKO_SOURCE_DIR");
    if (!root) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto& p = entry.path();
        // Matching starts below the checkout, so a checkout that itself lies in "/work/build/"
        // still yields its files, while "build-debug/a.cpp" is skipped as "/build-debug/a.cpp".
        const std::string inside = "/" + p.lexically_relative(root).generic_string();
        if (inside.find("/build") != std::string::npos || inside.find("/.git") != std::string::npos) continue;
        if (p.extension() == ".cpp" || p.extension() == ".h") out.push_back(p);
    }
    return out;
}

TempDir::TempDir() {
    std::string tmpl = (root() / "tmp-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    // Copied before setenv, which may invalidate getenv's pointer; had_ keeps an empty old value
    // apart from an unset one.
    if (const char* v = std::getenv(name_.c_str())) {
        had_ = true;
        old_ = v;
    }
    if (value) setenv(name_.c_str(), value, 1);
    else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedLocale::ScopedLocale(const icu::Locale& locale) : before_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(locale, status);
}

ScopedLocale::~ScopedLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(before_, status);
}

}  // namespace pelko::testing

int main(int argc, char** argv) {
    pelko::testing::makeScratch();
    ::testing::InitGoogleMock(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(pelko::testing::scratchRoot(), ec);
    return rc;
}
