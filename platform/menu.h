// Menus as data: items with titles, key equivalents and actions, which a delegate may rebuild
// each time the menu is about to open, and the status item that carries the program's menu.
// A host draws and opens them; tests open them and pick items directly. Any menu opening or
// closing is announced, so that hover logic can hold still while a menu is tracked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/published.h"

namespace pelko::platform {

class Menu;

struct MenuItem {
    MenuItem() = default;
    MenuItem(std::string title, std::string action, std::string keyEquivalent = {}, std::function<void()> perform = {})
        : title(std::move(title)),
          keyEquivalent(std::move(keyEquivalent)),
          action(std::move(action)),
          perform(std::move(perform)) {}

    std::string title;
    std::string keyEquivalent;  // "" for none
    uint32_t keyModifiers = KeyModifiers::command;
    // The action's name ("showSettings", "terminate", "copy"); with no perform it goes to
    // whoever handles that name (the application, or the text field that has the focus).
    std::string action;
    std::function<void()> perform;
    bool isSeparator = false;
    std::shared_ptr<Menu> submenu;

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
};

class Menu {
public:
    explicit Menu(std::string title = {}) : title(std::move(title)) {}

    std::string title;
    std::vector<MenuItem> items;
    // Called each time the menu is about to open, before it is shown.
    std::function<void(Menu&)> menuNeedsUpdate;

    void addItem(MenuItem item) { items.push_back(std::move(item)); }
    void removeAllItems() { items.clear(); }
    // The items that are not separators.
    size_t actionCount() const;
    const MenuItem* item(const std::string& title) const;

    // Opening asks the delegate first and announces the tracking; closing ends it.
    void open();
    void close();
    // The two halves of opening, for hosts that ask for them apart (a status area that asks
    // for the items, then says when it shows them).
    void update();
    void beginTracking();
    bool isOpen() const { return open_; }
    // Chooses an item as the user would: the menu closes, then the item acts.
    bool choose(const std::string& title);
    // The first item, in menu order through the submenus, whose key equivalent is the key
    // (a lower-case letter) with exactly these modifiers; none when no item has it.
    const MenuItem* itemForKey(const std::string& key, uint32_t modifiers) const;

    // The application's main menu: its items' key equivalents reach whichever view has the
    // keyboard focus (the edit keys a text field answers). Empty until the program installs one.
    static std::shared_ptr<Menu> mainMenu();
    static void setMainMenu(std::shared_ptr<Menu> menu);

    // Any menu of the program began or ended tracking.
    static Signal<>& didBeginTracking();
    static Signal<>& didEndTracking();

private:
    bool open_ = false;
};

// The program's item in the desktop's status area: a symbol and a menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    std::string symbolName;
    std::string accessibilityDescription;
    std::shared_ptr<Menu> menu;
};

class StatusBar {
public:
    static constexpr double squareLength = -2;

    virtual ~StatusBar() = default;
    virtual std::shared_ptr<StatusItem> statusItem(double length) = 0;

    static StatusBar& system();
    // Tests and the program install theirs; nullptr restores the memory fallback.
    static void setSystem(StatusBar* bar);
};

// Keeps the items it hands out, for tests and for desktops without a status area.
class MemoryStatusBar final : public StatusBar {
public:
    std::shared_ptr<StatusItem> statusItem(double length) override;
    std::vector<std::shared_ptr<StatusItem>> items;
};

}  // namespace pelko::platform
