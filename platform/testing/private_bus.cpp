/*
 * Starts a dbus-daemon child and turns the caller's run loop until the child has printed its
 * address, which is what clients connect to. Without activation the daemon runs on a configuration
 * file written here, which is removed with the object.
 */
#include "platform/testing/private_bus.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/test_env.h"

namespace pelko::testing {

PrivateBus::PrivateBus(platform::RunLoop& loop, bool activation) {
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeError = true;  // its notices are not ours to show
    options.ownProcessGroup = true;  // with the services it starts on demand
    std::vector<std::string> arguments{"--session", "--print-address=1", "--nofork"};
    if (!activation) {
        // The session bus's rules without its service folders.
        config_ =
            (std::filesystem::temp_directory_path() / ("pelko-bus-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(reinterpret_cast<uintptr_t>(this)) + ".conf"))
                .string();
        std::ofstream(config_) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // Takes the place of "--session", so that has to stay the first argument.
        arguments[0] = "--config-file=" + config_;
    }
    daemon_ = platform::Process::start(loop, "/usr/bin/dbus-daemon", arguments, options);
    if (!daemon_) return;
    std::string printed;
    bool ended = false;
    daemon_->onOutput = [&](std::string_view bytes) { printed += bytes; };
    daemon_->onExit = [&](int) { ended = true; };
    // An early exit ends the wait as well, so a daemon that fails at once doesn't use up the
    // limit.
    loop.runWhileWaiting([&] { return ended || printed.find('\n') != std::string::npos; }, pelko::testing::liveLimit);
    // Both callbacks hold references to this constructor's locals, while the process lives on in
    // daemon_.
    daemon_->onOutput = nullptr;
    daemon_->onExit = nullptr;
    // Only a complete line counts: "unix:path=/tmp/x\n" gives "unix:path=/tmp/x", and a partial
    // one leaves address_ empty.
    if (auto feed = printed.find('\n'); feed != std::string::npos) address_ = printed.substr(0, feed);
}

PrivateBus::~PrivateBus() {
    daemon_.reset();
    std::error_code ec;
    if (!config_.empty()) std::filesystem::remove(config_, ec);
}

}  // namespace pelko::testing
