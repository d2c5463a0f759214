// One interactive copy of the program per user: an exclusive flock on a file in
// $XDG_RUNTIME_DIR. The kernel lets it go when the holder ends, so a copy that crashed never
// keeps the next one from starting. The program in place of this one (a restart through
// execv) or a copy it starts to take over (given the descriptor) keeps the same lock.
//
// The lock is the open file's, shared by every descriptor of it: it is never unlocked
// explicitly, only closed, so a successor that shares it keeps it.
#pragma once

#include <spawn.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pelko::platform {

class InstanceLock {
public:
    enum class Outcome { taken, heldElsewhere, unavailable };
    struct Result {
        Outcome outcome = Outcome::unavailable;
        std::unique_ptr<InstanceLock> lock;  // when taken
        bool passedOn = false;               // taken over from the image before, or the copy that started this
        std::string why;                     // when unavailable
    };

    // $XDG_RUNTIME_DIR/pelko.lock; none when the variable is unset or names no folder.
    static std::optional<std::filesystem::path> userFile();
    // Takes the lock on `file` for this process, or takes over the one a former image of it
    // (or the copy that started it) passed on.
    static Result take(const std::filesystem::path& file);

    ~InstanceLock();  // closes it: the lock goes when no successor shares it
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The lock this process holds, if any.
    static InstanceLock* held();
    // Whether the lock passes to the program this process becomes through exec; set back to
    // false when the exec failed, so no other child gets it.
    void passesOverExec(bool passes);
    // Gives a child started with these actions the lock's descriptor, to take the lock over.
    void passTo(posix_spawn_file_actions_t& actions) const;

private:
    explicit InstanceLock(int fd);
    int fd_;
};

}  // namespace pelko::platform
