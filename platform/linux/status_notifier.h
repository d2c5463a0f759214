// The program's status item on a Linux desktop: a StatusNotifierItem on the session bus,
// registered with the desktop's StatusNotifierWatcher (KDE, XFCE, Cinnamon, MATE and the
// common bars show them; GNOME through its AppIndicator extension). Its icon is the item's
// symbol drawn by the view kit at several sizes, its title and tooltip the item's
// description, and its menu goes out as com.canonical.dbusmenu from the menu as data: the
// host's AboutToShow rebuilds it (the menu's menuNeedsUpdate), its "opened" and "closed"
// events are the menu's tracking, and "clicked" chooses an item.
//
// Without a watcher on the bus it says so once and runs without an icon; a watcher that
// comes later, or comes back after it went, gets the item registered again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/menu.h"
#include "platform/run_loop.h"

namespace sdbus {
class IConnection;
}

namespace pelko::platform {

class StatusNotifierBar final : public StatusBar {
public:
    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";
    // The sizes of the icon's pictures, in pixels.
    static constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64};

    // None when there is no session bus (the caller keeps the memory bar and says so).
    static std::unique_ptr<StatusNotifierBar> make(RunLoop& loop);
    static std::unique_ptr<StatusNotifierBar> make(RunLoop& loop, std::unique_ptr<sdbus::IConnection> session);
    ~StatusNotifierBar() override;

    // The program has one item: asking again replaces it on the bus.
    std::shared_ptr<StatusItem> statusItem(double length) override;

    // The bus name the item is exported under.
    const std::string& serviceName() const;
    // Whether the watcher has taken the item.
    bool isRegistered() const;
    // A token the tray host hands over before it passes a click on (KDE's
    // ProvideXdgActivationToken), for the window that the click brings to the front.
    void onActivationToken(std::function<void(const std::string&)> take);

    struct Impl;

private:
    explicit StatusNotifierBar(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelko::platform
