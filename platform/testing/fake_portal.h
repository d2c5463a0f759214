// Test support: the desktop portal's Screenshot and PickColor (org.freedesktop.portal.Desktop)
// on a bus of the tests' own, answering on a thread of its own. It sends each call's Response
// before it answers the call (a portal may), on the Request path the portal's rules give.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelko::testing {

class FakePortal {
public:
    using Results = std::map<std::string, sdbus::Variant>;
    // Version 0: the portal's name with no Screenshot (no backend offers it).
    FakePortal(const std::string& address, uint32_t version);
    ~FakePortal();

    // What the next Responses say.
    void respond(uint32_t code, Results results);
    // Before each Response, another client sends one of its own on the same path.
    void forgeFirst(const std::string& address, Results results);
    // The methods called, in order, and the last call's boolean options.
    std::vector<std::string> calls();
    std::map<std::string, bool> lastFlags();
    // How often its version was read.
    int versionReads();

private:
    sdbus::ObjectPath answer(const std::string& method, const Results& options);

    std::unique_ptr<sdbus::IConnection> bus_, forger_;
    std::unique_ptr<sdbus::IObject> object_;
    Results forged_;
    std::mutex mutex_;
    uint32_t code_ = 0;
    Results results_;
    std::vector<std::string> calls_;
    std::map<std::string, bool> flags_;
    int versionReads_ = 0;
};

}  // namespace pelko::testing
