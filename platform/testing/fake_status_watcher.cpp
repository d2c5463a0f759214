/*
 * Plays both desktop sides of a tray icon. The watcher answers registrations on an event loop
 * thread and keeps the service names under a lock. The host runs no loop: its methods make
 * blocking calls to an item's service, each through a short-lived proxy on one connection. A test
 * takes a name from items() and passes it to the host to read properties, fetch the menu and send
 * events.
 */
#include "platform/testing/fake_status_watcher.h"

namespace pelko::testing {

namespace {
constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr const char* menuPath = "/MenuBar";
}  // namespace

FakeStatusWatcher::FakeStatusWatcher(const std::string& address) {
    bus_ = sdbus::createSessionBusConnectionWithAddress(address);
    object_ = sdbus::createObject(*bus_, "/StatusNotifierWatcher");
    object_->registerMethod("RegisterStatusNotifierItem")
        .onInterface(watcherInterface)
        .implementedAs([this](const std::string& service) {
            std::lock_guard guard(lock_);
            // Kept as the item sent it, in order of arrival; a repeated registration is listed
            // again, and none is removed.
            items_.push_back(service);
        });
    object_->registerProperty("IsStatusNotifierHostRegistered").onInterface(watcherInterface).withGetter([] {
        return true;
    });
    object_->finishRegistration();
    // Requested after the object is complete, so a client that sees the name appear finds the
    // methods there.
    bus_->requestName("org.kde.StatusNotifierWatcher");
    bus_->enterEventLoopAsync();
}

FakeStatusWatcher::~FakeStatusWatcher() {
    // Stops the handler before the list and lock it uses are destroyed.
    bus_->leaveEventLoop();
}

std::vector<std::string> FakeStatusWatcher::items() {
    std::lock_guard guard(lock_);
    return items_;
}

FakeStatusHost::FakeStatusHost(const std::string& address)
    : bus_(sdbus::createSessionBusConnectionWithAddress(address)) {}

sdbus::Variant FakeStatusHost::property(const std::string& service, const std::string& path,
                                        const std::string& interface, const std::string& name) {
    // The proxy is a temporary that lasts until the value has been returned.
    return sdbus::createProxy(*bus_, service, path)->getProperty(name).onInterface(interface);
}

bool FakeStatusHost::aboutToShow(const std::string& service, int32_t id) {
    // The result of the call: whether the item says its menu needs to be fetched again.
    bool update = false;
    sdbus::createProxy(*bus_, service, menuPath)
        ->callMethod("AboutToShow")
        .onInterface(menuInterface)
        .withArguments(id)
        .storeResultsTo(update);
    return update;
}

// Asks for the tree below item 0, the root, with depth -1 for all levels and an empty name list
// for all properties. The revision comes back beside the tree.
std::pair<uint32_t, FakeStatusHost::Layout> FakeStatusHost::layout(const std::string& service) {
    uint32_t revision = 0;
    Layout root;
    sdbus::createProxy(*bus_, service, menuPath)
        ->callMethod("GetLayout")
        .onInterface(menuInterface)
        .withArguments(int32_t(0), int32_t(-1), std::vector<std::string>{})
        .storeResultsTo(revision, root);
    return {revision, root};
}

// Flattens only the root's direct children; submenus are not entered. A child (5, {label: "Quit"})
// gives {5, "Quit"}, and one with type "separator" gives its id and "-".
std::vector<FakeStatusHost::Row> FakeStatusHost::rows(const Layout& root) {
    std::vector<Row> out;
    for (const auto& child : root.get<2>()) {
        // Children arrive as variants, each holding a node of the same shape: id, properties,
        // children.
        auto c = child.get<Layout>();
        const auto& p = c.get<1>();
        bool separator = p.count("type") && p.at("type").get<std::string>() == "separator";
        // Only separators may lack a label; for another row at() throws.
        out.push_back({c.get<0>(), separator ? "-" : p.at("label").get<std::string>()});
    }
    return out;
}

// The event's data and timestamp are fixed at 0, so only the item's id and the kind of event vary.
void FakeStatusHost::event(const std::string& service, int32_t id, const std::string& kind) {
    sdbus::createProxy(*bus_, service, menuPath)
        ->callMethod("Event")
        .onInterface(menuInterface)
        .withArguments(id, kind, sdbus::Variant(int32_t(0)), uint32_t(0));
}

// Goes to the item's own object, not to its menu as the calls above do.
void FakeStatusHost::provideToken(const std::string& service, const std::string& token) {
    sdbus::createProxy(*bus_, service, "/StatusNotifierItem")
        ->callMethod("ProvideXdgActivationToken")
        .onInterface("org.kde.StatusNotifierItem")
        .withArguments(token);
}

}  // namespace pelko::testing
