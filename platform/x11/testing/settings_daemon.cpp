/*
 * Runs xsettingsd on a display and confirms, through an X connection of its own, that the settings
 * asked for are really published. start writes the config, opens the connection and spawns the
 * daemon; change rewrites the file and signals it. Both then poll holds until the display's table
 * agrees with the config or startBound seconds have passed.
 */
#include "platform/x11/testing/settings_daemon.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/testing/test_env.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/x11_settings.h"

namespace pelko::testing {

namespace {
constexpr const char* program = "/usr/bin/xsettingsd";
constexpr double startBound = 10;
}  // namespace

bool SettingsDaemon::available() {
    return access(program, X_OK) == 0;
}

std::unique_ptr<SettingsDaemon> SettingsDaemon::start(platform::RunLoop& loop, const std::string& display,
                                                      const std::string& config, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SettingsDaemon> {
        if (error) *error = why;
        return nullptr;
    };
    std::unique_ptr<SettingsDaemon> d(new SettingsDaemon);
    // Process 4321 on display ":7" gets the folder xsettingsd-43217; substr drops the colon.
    d->folder_ = scratchRoot() / ("xsettingsd-" + std::to_string(getpid()) + display.substr(1));
    std::filesystem::create_directories(d->folder_);
    d->file_ = d->folder_ / "xsettingsd.conf";
    std::ofstream(d->file_) << config;
    d->connection_ = platform::X11Connection::open(loop, display.c_str());
    if (!d->connection_) return fail("no connection to " + display);
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeOutput = false;
    options.pipeError = true;  // it reports every setting it reads
    options.extraEnvironment = {{"DISPLAY", display}};
    std::string why;
    d->process_ = platform::Process::start(loop, program, {"-c", d->file_.string()}, options, &why);
    if (!d->process_) return fail(why);
    d->process_->onError = [](std::string_view) {};
    if (!platform::X11Driver::waitUntil([&] { return d->holds(config); }, startBound))
        return fail("xsettingsd did not take the selection");
    return d;
}

// Also cleans up when start fails part of the way, since d is destroyed on each of those returns.
// The daemon goes before the folder that holds its config.
SettingsDaemon::~SettingsDaemon() {
    process_.reset();  // ends it
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

bool SettingsDaemon::change(const std::string& config) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // signal makes the daemon read it.
    std::ofstream(file_, std::ios::trunc) << config;
    kill(process_->pid(), SIGHUP);
    return platform::X11Driver::waitUntil([&] { return holds(config); }, startBound);
}

bool SettingsDaemon::holds(const std::string& config) {
    connection_->sync();
    auto table = platform::XSettings::read(*connection_);
    if (!table) return false;
    std::istringstream lines(config);
    std::string name, value;
    // A quoted value is compared as text without its quotes, any other as an integer. Extraction
    // splits at whitespace, so a quoted text must be one word.
    while (lines >> name >> value) {
        if (value.front() == '"') {
            if (table->text(name) != value.substr(1, value.size() - 2)) return false;
        } else if (table->integer(name) != std::atoi(value.c_str())) {
            return false;
        }
    }
    return true;
}

}  // namespace pelko::testing
