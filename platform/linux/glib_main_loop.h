// GLib's default main context turned by our run loop, for the libraries that deliver their
// answers and notices there (libecal): its descriptors become file watches, its next timeout a
// run-loop timer, and each wake-up is one check and dispatch. So GLib's callbacks run on the
// loop's thread, and a context with nothing to do costs nothing.
#pragma once

#include <map>
#include <vector>

#include "platform/run_loop.h"

struct _GMainContext;
struct _GPollFD;

namespace pelko::platform {

class GLibMainLoop {
public:
    // Takes the default context for this thread (the loop's).
    explicit GLibMainLoop(RunLoop& loop);
    ~GLibMainLoop();
    GLibMainLoop(const GLibMainLoop&) = delete;
    GLibMainLoop& operator=(const GLibMainLoop&) = delete;

    // Dispatches done so far, for tests and the idle check.
    long dispatches() const { return dispatches_; }

private:
    void arm();
    void wake(int fd, unsigned ready);
    void turn();

    RunLoop& loop_;
    _GMainContext* context_;
    int priority_ = 0;
    std::vector<_GPollFD> fds_;  // what the last query filled: its first count_ entries
    size_t count_ = 0;
    std::map<int, unsigned> wanted_;  // descriptor → what its watch waits for (FileEvents bits)
    std::map<int, Cancellable> watches_;
    std::map<int, unsigned> ready_;  // what came since the last check
    Cancellable timer_;
    bool turning_ = false, posted_ = false;
    long dispatches_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko::platform
