/*
 * Runs a PulseAudio daemon on a socket in a temporary folder and sets PULSE_SERVER once that
 * socket exists. When a step of the start fails, address_ stays empty, which isRunning() reports
 * as false. Starting, stopping and pactl() all wait by turning the caller's run loop, kept by
 * reference, so the loop must outlive the object.
 */
#include "platform/testing/private_pulse_server.h"

#include <sys/stat.h>

#include <filesystem>

namespace pelko::testing {

namespace {
constexpr const char* daemonPath = "/usr/bin/pulseaudio";
constexpr const char* pactlPath = "/usr/bin/pactl";
}  // namespace

bool PrivatePulseServer::available() {
    return std::filesystem::exists(daemonPath) && std::filesystem::exists(pactlPath);
}

PrivatePulseServer::PrivatePulseServer(platform::RunLoop& loop, const std::vector<std::string>& modules)
    : PrivatePulseServer(loop, modules, Options{}) {}

PrivatePulseServer::PrivatePulseServer(platform::RunLoop& loop, const std::vector<std::string>& modules,
                                       Options options)
    : loop_(loop) {
    if (!available()) return;
    chmod(runtime_.path().c_str(), 0700);
    auto socket = runtime_.path() / "native";
    // "-n" skips the default startup script, so only the modules listed here load; the negative
    // idle time keeps the server up while it has no clients.
    std::vector<std::string> args{"--daemonize=no", "-n", "--exit-idle-time=-1", "--log-target=stderr",
                                  "--load=module-native-protocol-unix socket=" + socket.string()};
    if (!options.sharedMemory) args.push_back("--disable-shm");
    // Each module line stays one argument, spaces included: "--load=module-null-sink
    // sink_name=speakers".
    for (auto& m : modules) args.push_back("--load=" + m);
    platform::Process::Options o;
    o.pipeInput = false;
    o.pipeOutput = false;
    o.pipeError = true;  // its notices are not ours to show
    o.ownProcessGroup = true;
    // No session bus for it: with $DISPLAY set, it would start one of its own that outlives it.
    o.extraEnvironment = {{"XDG_RUNTIME_DIR", runtime_.path().string()},
                          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_.path() / "no-bus").string()}};
    daemon_ = platform::Process::start(loop, daemonPath, args, o);
    if (!daemon_) return;
    loop.runWhileWaiting([&] { return !daemon_->isRunning() || std::filesystem::exists(socket); },
                         pelko::testing::liveLimit);
    // The wait also ends at its limit, so both conditions are looked at again. On failure daemon_
    // stays set, and stop() still ends it.
    if (!daemon_->isRunning() || !std::filesystem::exists(socket)) return;
    address_ = "unix:" + socket.string();
    server_ = std::make_unique<ScopedEnv>("PULSE_SERVER", address_.c_str());
}

PrivatePulseServer::~PrivatePulseServer() {
    stop();
}

void PrivatePulseServer::stop() {
    // The override goes before the daemon does. A second call, such as the destructor's after an
    // explicit stop(), finds daemon_ null and returns.
    server_.reset();
    if (!daemon_) return;
    daemon_->terminate();
    loop_.runWhileWaiting([&] { return !daemon_->isRunning(); }, pelko::testing::liveLimit);
    daemon_.reset();
}

std::string PrivatePulseServer::pactl(const std::vector<std::string>& arguments) {
    platform::Process::Options o;
    o.pipeInput = false;
    o.pipeError = true;
    // Passed explicitly because stop() releases the override but keeps address_: a later pactl
    // still aims at the private socket.
    o.extraEnvironment = {{"PULSE_SERVER", address_}};
    auto p = platform::Process::start(loop_, pactlPath, arguments, o);
    if (!p) return {};
    std::string out;
    p->onOutput = [&](std::string_view bytes) { out += bytes; };
    loop_.runWhileWaiting([&] { return p->exitStatus().has_value(); }, pelko::testing::liveLimit);
    return out;
}

}  // namespace pelko::testing
