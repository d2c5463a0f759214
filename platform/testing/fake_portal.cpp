/*
 * Answers portal calls on the connection's event loop thread, while tests set replies and read
 * records from theirs, with a mutex over that shared state. respond() stores what later calls get.
 * answer() records the call, works out the request path, emits the Response there and only then
 * returns the path, so a client has to be listening before it calls.
 */
#include "platform/testing/fake_portal.h"

#include <algorithm>

#include "platform/linux/portal_screenshot.h"

namespace pelko::testing {

namespace {
using Names = platform::PortalScreenshot;
// Taken from the client's own constants, so both sides use the same names.
constexpr const char* service = Names::service;
constexpr const char* objectPath = Names::objectPath;
constexpr const char* interface = Names::interface;
constexpr const char* requestInterface = Names::requestInterface;
}  // namespace

FakePortal::FakePortal(const std::string& address, uint32_t version)
    : bus_(sdbus::createSessionBusConnectionWithAddress(address)) {
    bus_->requestName(service);
    object_ = sdbus::createObject(*bus_, objectPath);
    // The object is left without a finished registration, so neither the methods nor the version
    // property can be reached.
    if (version == 0) {  // a portal without a screenshot backend: the name, and nothing of Screenshot
        bus_->enterEventLoopAsync();
        return;
    }
    for (const char* method : {"Screenshot", "PickColor"})
        object_->registerMethod(method)
            .onInterface(interface)
            .withInputParamNames("parent_window", "options")
            .withOutputParamNames("handle")
            .implementedAs([this, method = std::string(method)](const std::string&, const Results& options) {
                return answer(method, options);
            });
    object_->registerProperty("version").onInterface(interface).withGetter([this, version] {
        std::lock_guard lock(mutex_);
        ++versionReads_;
        return version;
    });
    object_->finishRegistration();
    bus_->enterEventLoopAsync();
}

FakePortal::~FakePortal() {
    // The handlers use the mutex and records, which are destroyed before the connection, so the
    // loop has to end first.
    bus_->leaveEventLoop();
}

// Stays in force for each later call until it is replaced; before the first use, calls get code 0
// and no results.
void FakePortal::respond(uint32_t code, Results results) {
    std::lock_guard lock(mutex_);
    code_ = code;
    results_ = std::move(results);
}

void FakePortal::forgeFirst(const std::string& address, Results results) {
    std::lock_guard lock(mutex_);
    // A second connection has a unique name of its own, so a client can tell its signals from the
    // portal's by the sender.
    forger_ = sdbus::createSessionBusConnectionWithAddress(address);
    forged_ = std::move(results);
}

std::vector<std::string> FakePortal::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::map<std::string, bool> FakePortal::lastFlags() {
    std::lock_guard lock(mutex_);
    return flags_;
}

int FakePortal::versionReads() {
    std::lock_guard lock(mutex_);
    return versionReads_;
}

// Derives the path from the caller and its token: sender ":1.42" with handle_token "t1" gives
// objectPath + "/request/1_42/t1". Without a token the last part is "none".
sdbus::ObjectPath FakePortal::answer(const std::string& method, const Results& options) {
    std::string sender = object_->getCurrentlyProcessedMessage()->getSender();
    sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    std::string token = "none";
    if (auto it = options.find("handle_token"); it != options.end()) token = it->second.get<std::string>();
    const std::string path = std::string(objectPath) + "/request/" + sender + "/" + token;
    uint32_t code;
    Results results;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(method);
        // Cleared for each call, so an option the last call left out is missing from the map and
        // not false.
        flags_.clear();
        for (const char* flag : {"interactive", "modal"})
            if (auto it = options.find(flag); it != options.end()) flags_[flag] = it->second.get<bool>();
        // Copied under the lock, so that the signal below is sent without holding it.
        code = code_;
        results = results_;
    }
    // The forged Response has code 0, whatever respond() set, and is emitted before the real one.
    if (forger_) {
        auto forged = sdbus::createObject(*forger_, path);
        forged->finishRegistration();
        forged->emitSignal("Response").onInterface(requestInterface).withArguments(uint32_t(0), forged_);
    }
    // The request object lives only until this function returns, which is long enough to emit its
    // one signal.
    auto request = sdbus::createObject(*bus_, path);
    request->finishRegistration();
    request->emitSignal("Response").onInterface(requestInterface).withArguments(code, results);
    return sdbus::ObjectPath(path);
}

}  // namespace pelko::testing
