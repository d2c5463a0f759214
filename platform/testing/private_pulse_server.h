// Test support: a private PulseAudio server with its own runtime folder and socket, gone with
// this object. While it runs, $PULSE_SERVER points at it, so libpulse in this process (and
// in children that inherit the environment) talks to it and never to the user's server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/test_env.h"

namespace pelko::testing {

class PrivatePulseServer {
public:
    struct Options {
        // Blocks of sound through shared memory, as a desktop's PulseAudio hands them to its
        // clients. Off, every block comes over the socket (and no shared memory is left behind
        // by a server that is killed).
        bool sharedMemory = false;
    };

    // `modules`: module lines to load at start ("module-null-sink sink_name=speakers"); the
    // native protocol on the private socket always comes first.
    PrivatePulseServer(platform::RunLoop& loop, const std::vector<std::string>& modules);
    PrivatePulseServer(platform::RunLoop& loop, const std::vector<std::string>& modules, Options options);
    ~PrivatePulseServer();

    // False when there is no pulseaudio here or it did not come up (tests skip then).
    bool isRunning() const { return daemon_ && daemon_->isRunning() && !address_.empty(); }
    const std::string& address() const { return address_; }
    // Ends the server, as when the user's sound server goes away.
    void stop();
    // Runs pactl against the server, as another program would; its standard output.
    std::string pactl(const std::vector<std::string>& arguments);

    static bool available();

private:
    platform::RunLoop& loop_;
    TempDir runtime_;
    std::unique_ptr<platform::Process> daemon_;
    std::string address_;
    std::unique_ptr<ScopedEnv> server_;
};

}  // namespace pelko::testing
