/*
 * Reveals files by sending their URLs to the file manager in an asynchronous D-Bus call, and hands
 * them to the wrapped workspace when that cannot be done. The constructor sets up the proxy and
 * gives the connection to a LoopBus; a null proxy_ afterwards means that every reveal goes
 * straight to inner_. A failed reply takes the same way later, provided this object still exists.
 */
#include "platform/linux/file_manager_workspace.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"
#include "platform/url_text.h"

namespace pelko::platform {

namespace {
// Time enough for the bus to start a file manager that is not running yet.
constexpr auto callTimeout = std::chrono::seconds(10);
}  // namespace

std::unique_ptr<FileManagerWorkspace> FileManagerWorkspace::make(RunLoop& loop, Workspace& inner) {
    return std::make_unique<FileManagerWorkspace>(loop, inner, LoopBus::connect(false, "file manager"));
}

FileManagerWorkspace::FileManagerWorkspace(RunLoop& loop, Workspace& inner, std::unique_ptr<sdbus::IConnection> session)
    : inner_(inner) {
    if (!session) return;
    try {
        // The proxy only refers to the connection, so it is created before the connection is moved
        // into the LoopBus that keeps it.
        proxy_ = sdbus::createProxy(*session, serviceName, objectPath);
        bus_ = std::make_unique<LoopBus>(loop, std::move(session));
    } catch (const sdbus::Error& e) {
        platformNotice("file manager: " + e.getMessage() + ": files are shown by opening their folder");
        proxy_.reset();
    }
}

// life_ goes first so that a late reply finds it expired, and the proxy goes before the connection
// it uses.
FileManagerWorkspace::~FileManagerWorkspace() {
    life_.reset();
    proxy_.reset();
    bus_.reset();
}

bool FileManagerWorkspace::revealFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return false;
    if (!proxy_) return inner_.revealFiles(files);
    std::vector<std::string> uris;
    for (const auto& file : files) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(file, ec);
        // A path that cannot be made absolute is left out, and the others are still shown.
        if (ec) continue;
        uris.push_back(fileURL(absolute.lexically_normal().string()));
    }
    if (uris.empty()) return inner_.revealFiles(files);
    std::weak_ptr<int> alive = life_;
    try {
        // The second argument is a startup notification id; the program has none to hand on.
        proxy_->callMethodAsync("ShowItems")
            .onInterface(serviceName)
            .withTimeout(callTimeout)
            .withArguments(uris, std::string())
            .uponReplyInvoke([this, alive, files](const sdbus::Error* error) {
                // A null error means the call succeeded. The life check comes before any member is
                // touched, since `this` may be gone.
                if (!error || alive.expired()) return;
                // The notice is given once, but the fallback below runs for each failed reply.
                if (!toldFallback_) {
                    toldFallback_ = true;
                    platformNotice("file manager: ShowItems failed (" + error->getMessage() +
                                   "): files are shown by opening their folder");
                }
                inner_.revealFiles(files);
            });
    } catch (const sdbus::Error& e) {
        platformNotice("file manager: " + e.getMessage());
        // The call could not be sent, so the caller still gets the fallback's own result.
        return inner_.revealFiles(files);
    }
    return true;
}

}  // namespace pelko::platform
