#include "platform/testing/private_bus.h"

namespace pelko::testing {

PrivateBus::PrivateBus(platform::RunLoop& loop) {
    platform::Process::Options options;
    options.pipeInput = false;
    options.pipeError = true;  // its notices are not ours to show
    daemon_ = platform::Process::start(loop, "/usr/bin/dbus-daemon", {"--session", "--print-address=1", "--nofork"},
                                       options);
    if (!daemon_) return;
    std::string printed;
    bool ended = false;
    daemon_->onOutput = [&](std::string_view bytes) { printed += bytes; };
    daemon_->onExit = [&](int) { ended = true; };
    loop.runWhileWaiting([&] { return ended || printed.find('\n') != std::string::npos; }, 20);
    daemon_->onOutput = nullptr;
    daemon_->onExit = nullptr;
    if (auto feed = printed.find('\n'); feed != std::string::npos) address_ = printed.substr(0, feed);
}

}  // namespace pelko::testing
