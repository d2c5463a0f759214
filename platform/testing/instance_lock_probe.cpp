// A copy of a program that takes the instance lock, for its tests:
//   pelko_test_instance_lock FILE          says "taken" (then holds it), "kept" when a former
//                                          copy passed it on, or "held"
//   pelko_test_instance_lock FILE exec     takes it and becomes a new copy of itself (execv), which
//                                          says again
//   pelko_test_instance_lock FILE spawn    takes it, starts a new copy with its descriptor, closes
//                                          its own and says "passed"
// A copy that holds the lock keeps it until its standard input closes, then lets it go and
// says "released".
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/instance_lock.h"

extern char** environ;

using pelko::platform::InstanceLock;

namespace {
void say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argc > 2 ? argv[2] : "";
    auto result = InstanceLock::take(argv[1]);
    if (result.outcome != InstanceLock::Outcome::taken) {
        say(result.outcome == InstanceLock::Outcome::heldElsewhere ? "held" : "unavailable");
        return 0;
    }
    say(result.passedOn ? "kept" : "taken");
    char* again[] = {argv[0], argv[1], nullptr};
    if (mode == "exec") {
        result.lock->passesOverExec(true);
        execv("/proc/self/exe", again);
        return 1;
    }
    if (mode == "spawn") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        result.lock->passTo(actions);
        pid_t pid;
        int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, again, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return 1;
        result.lock.reset();
        say("passed");
    }
    char c;
    while (read(0, &c, 1) > 0) {
    }
    if (result.lock) {
        result.lock.reset();
        say("released");
    }
    return 0;
}
