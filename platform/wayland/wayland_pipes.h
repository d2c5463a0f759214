// The pipes Wayland hands data through: a drop's or the clipboard's bytes come from the other
// program through a pipe the reader makes, and the program's own clipboard goes out through
// one the compositor gives it. Both run on the run loop, never waiting on the other program:
// a read ends at the end of the data, past its limit or after a quiet spell; a write gives up
// after one too.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/run_loop.h"

namespace pelko::platform {

// A pipe for one read: `read` is the end this program reads, `write` the one to hand over
// (close it once it has gone). Both -1 when no pipe could be made.
struct WaylandPipe {
    int read = -1, write = -1;
    static WaylandPipe make();
};

// Reads the descriptor to its end and closes it; `done` gets the bytes, or none when they
// run past `limit` or nothing comes for `quiet` seconds.
void readToEnd(RunLoop& loop, int fd, size_t limit, double quiet, std::function<void(std::optional<std::string>)> done);
// Writes the bytes and closes the descriptor; a reader that takes nothing for `quiet` seconds
// (or went) gets no more.
void writeAll(RunLoop& loop, int fd, std::string bytes, double quiet);

}  // namespace pelko::platform
