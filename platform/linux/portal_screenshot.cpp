/*
 * Takes screenshots and picks colours through the desktop portal, whose answers come in two steps:
 * a method reply that names a request object, then a Response signal from that object. ask() keeps
 * each call in requests_ until answered() removes it and posts its callback to the loop. The
 * portal's version is fetched asynchronously at construction, and colour picks made before it is
 * known wait in waiting_. Callbacks given to the bus or the loop hold a weak alive_ and do nothing
 * once the object is gone.
 */
#include "platform/linux/portal_screenshot.h"

#include <fcntl.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"
#include "platform/url_text.h"

namespace pelko::platform {

namespace {
// The portal starts on the first call; the user's answer may take as long as they like.
constexpr auto askTimeout = std::chrono::seconds(10);
// Bounds the blocking calls in make(), which hold up the caller.
constexpr auto busTimeout = std::chrono::seconds(2);
using Colour3 = sdbus::Struct<double, double, double>;
}  // namespace

// Only response 0 counts as granted. A result that is missing, of another type or out of range
// leaves its field unset while granted stays true, so callers check the field they need.
PortalAnswer readPortalAnswer(uint32_t response, const std::map<std::string, sdbus::Variant>& results) {
    PortalAnswer answer;
    answer.granted = response == 0;
    if (!answer.granted) return answer;
    if (auto it = results.find("uri"); it != results.end() && it->second.containsValueOfType<std::string>())
        if (auto path = pathFromFileURL(it->second.get<std::string>())) answer.picture = std::filesystem::path(*path);
    if (auto it = results.find("color"); it != results.end() && it->second.containsValueOfType<Colour3>()) {
        const auto c = it->second.get<Colour3>();
        const double r = c.get<0>(), g = c.get<1>(), b = c.get<2>();
        auto fits = [](double v) { return v >= 0 && v <= 1; };  // false for NaN too
        // All three channels must lie in 0 to 1; a value such as 1.2 drops the colour instead of
        // being clamped.
        if (fits(r) && fits(g) && fits(b)) answer.colour = Color::sRGB(r, g, b);
    }
    return answer;
}

// Returns the whole file or nothing. The checks are made on the open descriptor, so the file
// examined is the one read, even if the path is changed meanwhile; a symbolic link as the last
// part of the path is refused.
std::optional<std::string> readPortalPicture(const std::filesystem::path& path, size_t limit) {
    // Non-blocking, so that a pipe put in the picture's place cannot hold the program.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    // Only a regular file within the limit is read, and the size is checked before memory is set
    // aside for it.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= limit) {
        std::string bytes(size_t(st.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            // An error or an early end stops the reading. A file that shrank meanwhile leaves got
            // below the size, and nothing is returned.
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got == bytes.size()) out = std::move(bytes);
    }
    close(fd);
    return out;
}

// One call waiting for its Response.
struct PortalScreenshot::Request {
    // Compared with the handle in the method reply, to tell whether the signal is awaited at the
    // right path.
    std::string path;
    std::unique_ptr<sdbus::IProxy> proxy;
    std::function<void(PortalAnswer)> done;
};

std::unique_ptr<PortalScreenshot> PortalScreenshot::make(RunLoop& loop) {
    return make(loop, LoopBus::connect(false, "desktop portal"));
}

// Gives nullptr when there is no connection, the bus fails, or the service neither runs nor can be
// started by the bus.
std::unique_ptr<PortalScreenshot> PortalScreenshot::make(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection) {
    if (!connection) return nullptr;
    // Asked of the bus itself, which answers at once: the portal's own answer may take as long
    // as its start does, so its version is read later.
    try {
        auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool running = false;
        bus->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withTimeout(busTimeout)
            .withArguments(std::string(service))
            .storeResultsTo(running);
        if (!running) {
            std::vector<std::string> startable;
            bus->callMethod("ListActivatableNames")
                .onInterface("org.freedesktop.DBus")
                .withTimeout(busTimeout)
                .storeResultsTo(startable);
            // A service that is not running is still usable if the bus can start it on the first
            // call.
            if (std::find(startable.begin(), startable.end(), service) == startable.end()) return nullptr;
        }
    } catch (const sdbus::Error&) {
        return nullptr;
    }
    return std::unique_ptr<PortalScreenshot>(
        new PortalScreenshot(loop, std::make_unique<LoopBus>(loop, std::move(connection))));
}

PortalScreenshot::PortalScreenshot(RunLoop& loop, std::unique_ptr<LoopBus> bus)
    : loop_(loop), bus_(std::move(bus)), portal_(sdbus::createProxy(bus_->connection(), service, objectPath)) {
    portal_->finishRegistration();
    std::weak_ptr<bool> alive = alive_;
    // Either way known() ends up being called: from the reply, or from a posted turn if the call
    // could not be sent.
    try {
        portal_->callMethodAsync("Get")
            .onInterface("org.freedesktop.DBus.Properties")
            .withTimeout(askTimeout)
            .withArguments(std::string(interface), std::string("version"))
            .uponReplyInvoke([this, alive](const sdbus::Error* error, sdbus::Variant v) {
                if (!alive.lock()) return;
                std::optional<uint32_t> version;
                // An error or a value of another type leaves the version empty, which known()
                // records as not offered.
                if (!error && v.containsValueOfType<uint32_t>()) version = v.get<uint32_t>();
                known(version);
            });
    } catch (const sdbus::Error&) {
        loop_.post([this, alive] {
            if (alive.lock()) known(std::nullopt);
        });
    }
}

void PortalScreenshot::known(std::optional<uint32_t> version) {
    if (versionKnown_) return;
    // Set before the waiting calls run: each enters pickColour() again and would otherwise queue
    // itself once more.
    versionKnown_ = true;
    version_ = version.value_or(0);
    offered_ = version.has_value();
    // The list is emptied first, so the loop runs over its own copy whatever the callbacks do to
    // the member.
    auto waiting = std::exchange(waiting_, {});
    for (auto& w : waiting) w();
    if (onKnown_) std::exchange(onKnown_, {})(version);
}

void PortalScreenshot::whenKnown(std::function<void(std::optional<uint32_t>)> done) {
    // Calls back at once when the version is already settled. Otherwise one callback is kept, and
    // a later call replaces it.
    if (versionKnown_) return done(offered_ ? std::optional<uint32_t>(version_) : std::nullopt);
    onKnown_ = std::move(done);
}

// The proxies use the connection that bus_ owns, so they go first. Requests still open are dropped
// without their callbacks being called.
PortalScreenshot::~PortalScreenshot() {
    requests_.clear();
    portal_.reset();
    bus_.reset();
}

// The caller gets the file's bytes, or nothing if the user declined or the picture could not be
// read; only the latter case, where the portal had agreed, leaves this notice.
void PortalScreenshot::takePicture(std::function<void(std::optional<std::string>)> done) {
    ask("Screenshot", [done = std::move(done)](PortalAnswer answer) {
        std::optional<std::string> bytes;
        if (answer.picture) bytes = readPortalPicture(*answer.picture);
        if (answer.granted && !bytes) platformNotice("desktop portal: the screenshot it gave could not be read");
        done(std::move(bytes));
    });
}

void PortalScreenshot::pickColour(std::function<void(std::optional<Color>)> done) {
    if (!versionKnown_) {
        // The lambda is mutable so that done can be moved on when the pick is tried again.
        waiting_.push_back([this, done = std::move(done)]() mutable { pickColour(std::move(done)); });
        return;
    }
    // PickColor came with version 2 of the interface; an unknown version is stored as 0 and ends
    // here too.
    if (version_ < 2) {
        loop_.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    ask("PickColor", [done = std::move(done)](PortalAnswer answer) { done(answer.colour); });
}

// Listens at the predicted path before making the call, since the Response could otherwise arrive
// before there was a handler for it.
void PortalScreenshot::ask(const std::string& method, std::function<void(PortalAnswer)> done) {
    // The Request's path is /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER the
    // unique name without its colon and with its dots as underscores.
    std::string sender = bus_->connection().getUniqueName();
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    // A unique name of ":1.42" becomes "1_42", and with the token "pelko7" the path ends in
    // "/request/1_42/pelko7".
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string token = "pelko" + std::to_string(++tokens_);
    auto request = std::make_unique<Request>();
    request->path = std::string(objectPath) + "/request/" + sender + "/" + token;
    request->done = std::move(done);
    Request* r = request.get();
    std::weak_ptr<bool> alive = alive_;
    // Replaces the request's proxy, so a second call with another path moves the listening there.
    auto listen = [this, alive](Request* r, const std::string& path) {
        r->proxy = sdbus::createProxy(bus_->connection(), service, path);
        r->proxy->registerSignalHandler(requestInterface, "Response", [this, alive, r](sdbus::Signal& s) {
            if (!alive.lock() || !bus_->isFrom(service, s)) return;
            // Stays 2, which is not granted, if the signal's contents cannot be read.
            uint32_t response = 2;
            std::map<std::string, sdbus::Variant> results;
            try {
                s >> response >> results;
            } catch (const sdbus::Error&) {
                response = 2;
            }
            answered(r, readPortalAnswer(response, results));
        });
        r->proxy->finishRegistration();
    };
    try {
        listen(r, request->path);
        // The list now owns the request; r stays valid as the list grows, because only the
        // pointers to the requests move.
        requests_.push_back(std::move(request));
        std::map<std::string, sdbus::Variant> options{{"handle_token", sdbus::Variant(token)}};
        if (method == "Screenshot") {
            options["interactive"] = sdbus::Variant(true);
            options["modal"] = sdbus::Variant(true);
        }
        portal_->callMethodAsync(method)
            .onInterface(interface)
            .withTimeout(askTimeout)
            .withArguments(std::string(), options)  // no parent window to name
            .uponReplyInvoke([this, alive, r, listen, method](const sdbus::Error* error, sdbus::ObjectPath handle) {
                if (!alive.lock()) return;
                // The Response may have come before this reply and the request be gone, so r is
                // only compared until it is found in the list.
                auto it = std::find_if(requests_.begin(), requests_.end(), [&](const auto& q) { return q.get() == r; });
                if (it == requests_.end()) return;
                if (error) {
                    platformNotice("desktop portal: " + method + " failed: " + error->getMessage());
                    answered(r, {});
                } else if (handle != r->path) {
                    // A portal older than the token rule answers on a path of its own.
                    r->path = handle;
                    try {
                        listen(r, handle);
                    } catch (const sdbus::Error&) {
                        answered(r, {});
                    }
                }
            });
    } catch (const sdbus::Error& e) {
        platformNotice("desktop portal: " + method + " could not be asked: " + e.getMessage());
        // Taken out before the erase frees the request. If listen() threw, the request is not yet
        // in the list and the erase finds nothing, but the local pointer still holds it.
        auto finish = std::move(r->done);
        std::erase_if(requests_, [&](const auto& q) { return q.get() == r; });
        loop_.post([finish = std::move(finish)] { finish({}); });
    }
}

// The first answer wins: a later one for the same request finds no entry and is ignored.
void PortalScreenshot::answered(Request* request, PortalAnswer answer) {
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const auto& q) { return q.get() == request; });
    if (it == requests_.end()) return;
    auto done = std::move((*it)->done);
    // The proxy is in the middle of calling this: it goes on the next turn.
    std::shared_ptr<Request> gone(std::move(*it));
    requests_.erase(it);
    // The posted function shares ownership of the request, so the proxy lives until the loop has
    // run it, and done is called outside the signal handler.
    loop_.post([gone, done = std::move(done), answer = std::move(answer)] { done(answer); });
}

}  // namespace pelko::platform
