// pelko-fetch: the program's web requests, one a run, so that libcurl and the TLS libraries it
// brings are mapped only while a request is under way and never in the long-running program.
// It reads one order (platform/linux/fetch_frames.h) from its standard input, runs it, writes
// the answer to its standard output and exits 0; an order it cannot read is answered with an
// error and exit status 2.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/curl_fetch.h"
#include "platform/linux/fetch_frames.h"

namespace {

// The orders the program writes are a few kilobytes; anything past this is not one.
constexpr size_t maxOrderBytes = 1 << 20;

bool readAll(std::string& into) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        into.append(buffer, static_cast<size_t>(n));
        if (into.size() > maxOrderBytes) return false;
    }
}

bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(1, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

int main() {
    using namespace pelko::platform;
    std::string input;
    std::optional<FetchOrder> order;
    if (readAll(input)) order = readFetchOrder(input);
    if (!order) {
        writeAll(writeFetchAnswer(HttpResult{std::nullopt, "The web request helper was given no readable request"}));
        return 2;
    }
    return writeAll(writeFetchAnswer(curlFetch(*order))) ? 0 : 1;
}
