// The library's one export. The helper process (a Perl interpreter) loads the library, installs
// the export as a routine and calls it once; from then on the process speaks the line protocol
// on its standard streams until its input ends.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "media_stream/curl_artwork_download.h"
#include "media_stream/media_stream.h"
#include "media_stream/mpris_source.h"
#include "media_stream/scripted_source.h"
#include "platform/run_loop.h"

using namespace pelko;

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::unique_ptr<NowPlayingSource> openSource(platform::RunLoop& queue) {
    if (const char* script = std::getenv(ScriptedSource::scriptVariable)) {
        auto loaded = ScriptedSource::load(script);
        if (!loaded) return nullptr;
        return std::make_unique<ScriptedSource>(std::move(*loaded));
    }
    auto source = MprisSource::connect(queue, curlArtworkDownload);
    // Without its bus the helper is of no use: end it, and the application starts a new one.
    if (source) source->onLost = [] { _exit(1); };
    return source;
}

// The "pelko.media" queue: one thread that serves the input, the source and the output.
[[noreturn]] void serve() {
    platform::SystemRunLoop queue;
    auto source = openSource(queue);
    if (!source) {
        writeAll(2, "PelkoMedia: MediaRemote functions missing\n");
        _exit(2);
    }
    MediaStream stream(*source, [](std::string_view line) { return writeAll(1, line); });
    source->registerForNotifications([&] { queue.post([&] { stream.emit(); }); });
    auto reader = queue.watchReadable(0, [&] {
        char chunk[512];
        ssize_t n;
        do n = ::read(0, chunk, sizeof chunk);
        while (n < 0 && errno == EINTR);
        if (n <= 0) _exit(0);  // input ended: whatever is still buffered is dropped
        stream.ingest(std::string_view(chunk, static_cast<size_t>(n)));
    });
    stream.emit();
    queue.run();
    _exit(0);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void pelko_media_stream() {
    std::thread queue(serve);
    pthread_setname_np(queue.native_handle(), "pelko.media");
    queue.detach();
    platform::SystemRunLoop().run();  // the calling thread only turns its loop
}
