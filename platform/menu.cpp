/*
 * Runs a menu's life: opening lets the delegate rebuild the items and then announces tracking,
 * choosing closes the menu before acting, and lookups find items by title or key. The main menu,
 * the two tracking signals and the status bar are shared by the whole program. Pointers returned
 * by the lookups lead into `items`, so they hold only until the items are next changed.
 */
#include "platform/menu.h"

#include <algorithm>

#include "platform/service_slot.h"

namespace pelko::platform {

size_t Menu::actionCount() const {
    return size_t(std::count_if(items.begin(), items.end(), [](const MenuItem& i) { return !i.isSeparator; }));
}

const MenuItem* Menu::item(const std::string& name) const {
    for (const auto& i : items)
        if (!i.isSeparator && i.title == name) return &i;
    return nullptr;
}

void Menu::open() {
    if (open_) return;
    // The delegate runs while the menu still counts as closed, so the items are ready when
    // tracking is announced.
    update();
    beginTracking();
}

void Menu::update() {
    if (menuNeedsUpdate) menuNeedsUpdate(*this);
}

void Menu::beginTracking() {
    if (open_) return;
    open_ = true;
    didBeginTracking().send();
}

void Menu::close() {
    if (!open_) return;
    // The state changes before the signal, so a listener already sees the menu closed and a second
    // close() sends nothing.
    open_ = false;
    didEndTracking().send();
}

bool Menu::choose(const std::string& name) {
    const MenuItem* chosen = item(name);
    if (!chosen) return false;
    // `chosen` may dangle after close(), hence the copy. An item without an action of its own
    // still closes the menu and returns true.
    auto perform = chosen->perform;  // closing may rebuild the items
    close();
    if (perform) perform();
    return true;
}

const MenuItem* Menu::itemForKey(const std::string& key, uint32_t modifiers) const {
    for (const auto& i : items) {
        if (i.isSeparator) continue;
        // Modifiers must be equal, not merely included: command with shift does not find a
        // command-only item.
        if (!i.keyEquivalent.empty() && i.keyEquivalent == key && i.keyModifiers == modifiers) return &i;
        if (i.submenu)
            if (const MenuItem* found = i.submenu->itemForKey(key, modifiers)) return found;
    }
    return nullptr;
}

namespace {
std::shared_ptr<Menu>& mainMenuSlot() {
    static auto menu = std::make_shared<Menu>();
    return menu;
}
}  // namespace

std::shared_ptr<Menu> Menu::mainMenu() {
    return mainMenuSlot();
}
void Menu::setMainMenu(std::shared_ptr<Menu> menu) {
    // Null installs a fresh empty menu, so mainMenu() does not return null.
    mainMenuSlot() = menu ? std::move(menu) : std::make_shared<Menu>();
}

Signal<>& Menu::didBeginTracking() {
    static Signal<> signal;
    return signal;
}

Signal<>& Menu::didEndTracking() {
    static Signal<> signal;
    return signal;
}

StatusBar& StatusBar::system() {
    static MemoryStatusBar fallback;
    return ServiceSlot<StatusBar>::get(fallback);
}

void StatusBar::setSystem(StatusBar* bar) { ServiceSlot<StatusBar>::set(bar); }

std::shared_ptr<StatusItem> MemoryStatusBar::statusItem(double) {
    auto item = std::make_shared<StatusItem>();
    items.push_back(item);
    return item;
}

}  // namespace pelko::platform
