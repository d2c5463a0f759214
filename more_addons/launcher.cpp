/*
 * Keeps the list of favourites in step with the user defaults and starts them. The constructor
 * loads the stored list and then subscribes to it, so add, remove and move only set a new list and
 * the subscription writes it out. Running and listing shortcuts is asynchronous: the answer
 * arrives in a callback that first checks that the launcher still exists and then updates the
 * published state.
 */
#include "more_addons/launcher.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/desktop_entry.h"
#include "platform/key_file.h"
#include "platform/shortcuts.h"
#include "platform/workspace.h"

namespace pelko {

namespace {

using Json = nlohmann::json;

// These names are keys in the stored form and must match the ones decoding looks for, or saved
// lists stop loading.
const char* caseName(Launcher::Item::Kind kind) {
    return kind == Launcher::Item::Kind::app ? "app" : "shortcut";
}

void eraseAll(std::string& s, std::string_view what) {
    // The search restarts at the beginning after each cut, so text that closes up into a new match
    // goes too: ".a.apppp" becomes ".app" and then nothing.
    for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

}  // namespace

Launcher::Launcher(platform::Defaults& defaults) : defaults_(defaults) {
    // A missing value, another type or text that does not decode leaves the list empty.
    if (auto stored = defaults.object(itemsKey))
        if (const auto* bytes = stored->get<platform::Bytes>())
            if (auto list = decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
                items = std::move(*list);
    // Subscribed after loading, so the loaded list is not written straight back and an unreadable
    // stored value stays until the next change.
    items
        .afterSet([this](const std::vector<Item>& list) {
            if (isDemo) return;
            const std::string json = encode(list);
            defaults_.set(itemsKey, platform::Bytes(json.begin(), json.end()));
        })
        .store(bag_);
}

std::string Launcher::encode(const std::vector<Item>& list) {
    Json out = Json::array();
    for (const auto& item : list) out.push_back({{caseName(item.kind), {{"_0", item.text}}}});
    // Text that is not UTF-8 is written with replacement characters rather than refused.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<Launcher::Item>> Launcher::decode(std::string_view json) {
    // With exceptions turned off, bad JSON gives a discarded value. One bad element rejects the
    // whole list, so a partly read list is never returned.
    Json parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    std::vector<Item> list;
    for (const auto& element : parsed) {
        if (!element.is_object()) return std::nullopt;
        const bool app = element.contains("app"), shortcut = element.contains("shortcut");
        if (app == shortcut) return std::nullopt;  // neither or both
        const Json& body = element.at(app ? "app" : "shortcut");
        if (!body.is_object()) return std::nullopt;
        auto text = body.find("_0");
        if (text == body.end() || !text->is_string()) return std::nullopt;
        list.push_back({app ? Item::Kind::app : Item::Kind::shortcut, text->get<std::string>()});
    }
    return list;
}

std::vector<std::string> Launcher::parseListing(std::string_view output) {
    std::vector<std::string> names;
    size_t start = 0;
    // The last line needs no newline: "b\n\na" yields "b", skips the empty middle line, takes "a"
    // up to the end and then stops, as start is now past the size.
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        if (end > start) names.emplace_back(output.substr(start, end - start));
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Launcher::failureText(const std::string& name) {
    return "\u201C" + name + "\u201D didn't finish.";
}

std::string Launcher::title(const Item& item) {
    if (item.kind == Item::Kind::shortcut) return item.text;
    const std::filesystem::path path(item.text);
    // The entry's own name is used if the file can be read and parsed; if not, the file name
    // serves, so "Files.app.desktop" becomes "Files".
    if (path.extension() == ".desktop")
        if (auto text = platform::KeyFile::read(path))
            if (auto entry = platform::DesktopEntry::from(*text, path.stem().string(), path)) return entry->name;
    std::string name = path.filename().string();
    if (name.ends_with(".desktop")) name.resize(name.size() - 8);
    eraseAll(name, ".app");
    return name;
}

void Launcher::add(const Item& item) {
    // A duplicate returns before the set, so nothing is published or stored.
    if (std::find(items->begin(), items->end(), item) != items->end()) return;
    auto list = items.get();
    list.push_back(item);
    items = std::move(list);
}

void Launcher::remove(const Item& item) {
    auto list = items.get();
    std::erase(list, item);
    items = std::move(list);
}

void Launcher::moveFirst(const Item& item) {
    // Moving C in A, B, C gives C, A, B. An item that is not in the list yet is added at the
    // front.
    std::vector<Item> list{item};
    for (const auto& other : items.get())
        if (other != item) list.push_back(other);
    items = std::move(list);
}

void Launcher::open(const Item& item) {
    failed = std::nullopt;
    if (item.kind == Item::Kind::app) {
        platform::Workspace::shared().launchEntry(item.text);
        return;
    }
    if (isDemo) return;
    const std::string name = item.text;
    // The name is marked as running before the tool is called and unmarked in its callback; until
    // then a second request for it is ignored.
    if (running->contains(name)) return;
    running.modify([&](std::set<std::string>& names) { names.insert(name); });
    // The callback may come after the launcher is destroyed. The weak pointer has then expired,
    // and it must be tested before any member is used.
    std::weak_ptr<bool> alive = alive_;
    platform::ShortcutsTool::shared().run({"run", name}, [this, alive, name](std::optional<std::string> output) {
        if (alive.expired()) return;
        running.modify([&](std::set<std::string>& names) { names.erase(name); });
        if (!output) failed = failureText(name);
    });
}

void Launcher::loadShortcuts() {
    if (isDemo) return;
    std::weak_ptr<bool> alive = alive_;
    platform::ShortcutsTool::shared().run({"list"}, [this, alive](std::optional<std::string> output) {
        if (alive.expired()) return;
        // A failed listing counts as empty output and clears the list.
        auto names = parseListing(output.value_or(""));
        if (names != shortcuts.get()) shortcuts = std::move(names);
    });
}

}  // namespace pelko
