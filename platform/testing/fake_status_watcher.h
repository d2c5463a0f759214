// Test support: the desktop's side of a status icon on a private bus. The watcher takes
// registrations on its own connection and thread; the host reads an item's properties and
// drives its exported menu as a tray would. Host calls wait for their replies, so a test
// whose item lives on its own thread's run loop makes them from another thread.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelko::testing {

class FakeStatusWatcher {
public:
    explicit FakeStatusWatcher(const std::string& address);
    ~FakeStatusWatcher();
    // The services registered so far, oldest first.
    std::vector<std::string> items();

private:
    std::unique_ptr<sdbus::IConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex lock_;
    std::vector<std::string> items_;
};

class FakeStatusHost {
public:
    using Properties = std::map<std::string, sdbus::Variant>;
    using Layout = sdbus::Struct<int32_t, Properties, std::vector<sdbus::Variant>>;
    struct Row {
        int32_t id;
        std::string label;  // "-" for a separator
        bool operator==(const Row&) const = default;
    };

    explicit FakeStatusHost(const std::string& address);

    sdbus::Variant property(const std::string& service, const std::string& path, const std::string& interface,
                            const std::string& name);
    bool aboutToShow(const std::string& service, int32_t id = 0);
    std::pair<uint32_t, Layout> layout(const std::string& service);
    // The root's children as the host shows them.
    static std::vector<Row> rows(const Layout& root);
    void event(const std::string& service, int32_t id, const std::string& kind);
    // What KDE's host sends before it passes a click on: a token for the window it brings forward.
    void provideToken(const std::string& service, const std::string& token);

private:
    std::unique_ptr<sdbus::IConnection> bus_;
};

}  // namespace pelko::testing
