/*
 * Starts a child process and keeps what its callbacks report: output in one growing string, the
 * exit status in an optional. Both waits run the loop until their condition holds or liveLimit
 * passes.
 */
#include "media_stream/testing/fake_player.h"

#include "platform/testing/test_env.h"

namespace pelko::testing {

FakePlayer::FakePlayer(platform::RunLoop& loop, const std::map<std::string, std::string>& environment,
                       std::vector<std::string> arguments)
    : loop_(loop) {
    platform::Process::Options options;
    options.extraEnvironment = environment;
    process_ = platform::Process::start(loop, FAKE_MPRIS_PLAYER, arguments, options);
    // Without a process no handler is set, so waits find nothing.
    if (!process_) return;
    process_->onOutput = [this](std::string_view bytes) { said_ += bytes; };
    process_->onExit = [this](int status) { status_ = status; };
}

bool FakePlayer::said(const std::string& line) {
    // Output is kept from the start, so a line said earlier counts at once.
    return loop_.runWhileWaiting([&] { return hasSaid(line); }, pelko::testing::liveLimit);
}

std::optional<int> FakePlayer::waitForExit() {
    loop_.runWhileWaiting([&] { return status_.has_value(); }, pelko::testing::liveLimit);
    return status_;
}

}  // namespace pelko::testing
