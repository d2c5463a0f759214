// The launcher add-on's model: the user's favourite applications and shortcuts, in their
// order, kept in the user defaults under "launcherItems"; the shortcuts that exist, the ones
// running now, and the last failure. An application is a desktop entry file, started through
// the workspace; a shortcut runs through the shortcuts tool (platform/shortcuts.h), one run of
// a name at a time.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults.h"
#include "platform/published.h"

namespace pelko {

class Launcher : public ObservableObject {
public:
    static constexpr const char* itemsKey = "launcherItems";

    struct Item {
        enum class Kind { app, shortcut };
        Kind kind = Kind::app;
        std::string text;  // the entry file's path, or the shortcut's name
        static Item app(std::string path) { return {Kind::app, std::move(path)}; }
        static Item shortcut(std::string name) { return {Kind::shortcut, std::move(name)}; }
        bool operator==(const Item&) const = default;
        auto operator<=>(const Item&) const = default;
    };

    explicit Launcher(platform::Defaults& defaults);

    // Every set stores the list, unless `isDemo`.
    Published<std::vector<Item>> items{this, {}};
    Published<std::vector<std::string>> shortcuts{this, {}};
    Published<std::set<std::string>> running{this, {}};
    Published<std::optional<std::string>> failed{this, std::nullopt};
    bool isDemo = false;

    void add(const Item& item);
    void remove(const Item& item);
    void moveFirst(const Item& item);
    void open(const Item& item);
    void loadShortcuts();

    // The stored form: [{"shortcut":{"_0":"Morning"}},{"app":{"_0":"/usr/share/applications/x.desktop"}}].
    static std::string encode(const std::vector<Item>& items);
    // None unless the whole text is such a list.
    static std::optional<std::vector<Item>> decode(std::string_view json);
    // The listing's lines, empty ones dropped, sorted by code point.
    static std::vector<std::string> parseListing(std::string_view output);
    // "“Name” didn't finish."
    static std::string failureText(const std::string& name);
    // A tile's title: the entry's name for an application (its file name without ".app" or
    // ".desktop" when it has none), the name for a shortcut.
    static std::string title(const Item& item);

private:
    platform::Defaults& defaults_;
    SubscriptionBag bag_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko
