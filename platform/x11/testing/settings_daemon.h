// Test support: the desktop's settings daemon (xsettingsd) on a private display, with a config
// file of the test's own. It owns the display's XSETTINGS selection until it is let go; a new
// config reaches it by SIGHUP, as a desktop's settings panel does.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/process.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_connection.h"

namespace pelko::testing {

class SettingsDaemon {
public:
    static bool available();
    // Starts it with the config's lines ("Gdk/WindowScalingFactor 2") and waits until the
    // display's table holds them; none (and why) when it does not come up.
    static std::unique_ptr<SettingsDaemon> start(platform::RunLoop& loop, const std::string& display,
                                                 const std::string& config, std::string* error = nullptr);
    ~SettingsDaemon();
    SettingsDaemon(const SettingsDaemon&) = delete;
    SettingsDaemon& operator=(const SettingsDaemon&) = delete;

    // Rewrites the config and tells the daemon; true once the display's table holds it.
    bool change(const std::string& config);

private:
    SettingsDaemon() = default;
    // Whether the table on the display has every integer and text the config names.
    bool holds(const std::string& config);
    std::filesystem::path folder_, file_;
    std::unique_ptr<platform::X11Connection> connection_;
    std::unique_ptr<platform::Process> process_;
};

}  // namespace pelko::testing
