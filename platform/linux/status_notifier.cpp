/*
 * Exports one status item and its menu on the session bus and answers the tray host's calls from
 * the live item. statusItem() puts both objects on the bus, takes the service name and posts the
 * registration; followWatcher() registers again whenever the watcher's name gets a new owner. The
 * menu handlers share one numbering: refresh() walks the menu, gives each item an id by its
 * position and raises the revision when the text of the walk changes. Bus errors during setup
 * become a notice, and the program goes on without an icon.
 */
#include "platform/linux/status_notifier.h"

#include <cairo.h>
#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"
#include "platform/ui/symbols.h"

namespace pelko::platform {

namespace {

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* menuInterface = "com.canonical.dbusmenu";

using Properties = std::map<std::string, sdbus::Variant>;
using Layout = sdbus::Struct<int32_t, Properties, std::vector<sdbus::Variant>>;
using Pixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;

// One picture of the symbol: white, with a faint dark edge so it shows on light panels too,
// as non-premultiplied ARGB in network byte order.
Pixmap iconPixmap(const std::string& symbol, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // The margin leaves room for the shifted dark copies. At size 16 it is 1.6 pixels against an
    // edge of 1, at size 48 it is 4.8 against 2.
    const double inset = size * 0.1;
    const Rect box(inset, inset, size - 2 * inset, size - 2 * inset);
    const double edge = std::max(1.0, size / 24.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    // Four faint black copies, shifted left, right, up and down, make the edge; the white symbol
    // then covers their middle, so it has to be drawn last.
    for (auto [dx, dy] : {std::pair{-edge, 0.0}, {edge, 0.0}, {0.0, -edge}, {0.0, edge}})
        ui::drawSymbol(cr, symbol, Rect(box.minX() + dx, box.minY() + dy, box.width(), box.height()),
                       ui::FontWeight::regular, 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    ui::drawSymbol(cr, symbol, box, ui::FontWeight::regular, 1);
    cairo_destroy(cr);
    // Cairo may still hold drawing back, so the surface must be flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(size) * size_t(size) * 4);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size; ++y) {
        // Rows are found by cairo's stride, in bytes, and not by assuming that they are packed.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < size; ++x) {
            // Cairo keeps a pixel as one 32-bit number in the machine's own byte order, with alpha
            // on top. Taking it apart with shifts gives A, R, G, B on machines of either order.
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            // Undoes cairo's premultiplied alpha, rounding to nearest: alpha 128 with a stored 64
            // gives (64 * 255 + 64) / 128 = 128. A clear pixel gives 0 and avoids a division by
            // zero.
            auto unmultiply = [a](uint32_t c) {
                return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0);
            };
            bytes.push_back(uint8_t(a));
            bytes.push_back(unmultiply((p >> 16) & 0xff));
            bytes.push_back(unmultiply((p >> 8) & 0xff));
            bytes.push_back(unmultiply(p & 0xff));
        }
    }
    cairo_surface_destroy(surface);
    return Pixmap{size, size, std::move(bytes)};
}

// A mnemonic marks the next letter after "_": a title's own underscores are doubled.
std::string dbusLabel(const std::string& title) {
    std::string out;
    for (char c : title) {
        // "Quit_Now" goes out as "Quit__Now", which the host shows with a single underscore and no
        // mnemonic.
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

}  // namespace

// The state behind the bar, with the handlers that the bus calls. Those handlers capture a plain
// `this`, so the exported objects and proxies must not outlive it.
struct StatusNotifierBar::Impl {
    Impl(RunLoop& loop, std::unique_ptr<sdbus::IConnection> session)
        : loop(loop),
          bus(loop, std::move(session)),
          service("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {}

    RunLoop& loop;
    // Declared ahead of the objects and proxies made on its connection, so that it is destroyed
    // after them.
    LoopBus bus;
    // Process 1234 gets "org.kde.StatusNotifierItem-1234-1", so two running copies of the program
    // do not compete for one name.
    std::string service;
    // The caller owns the item. Once it is let go, the menu reads as empty, the icon has no
    // pictures and the title falls back to the program's name.
    std::weak_ptr<StatusItem> item;
    std::unique_ptr<sdbus::IObject> itemObject, menuObject;
    std::unique_ptr<sdbus::IProxy> daemon, watcher;
    // `registered` follows the watcher's last answer and is cleared when the watcher changes;
    // `ownsName` keeps the name from being requested twice and tells the destructor to release it.
    bool registered = false, saidNoWatcher = false, ownsName = false;
    std::function<void(const std::string&)> takeToken;
    // Tasks and replies that may run after the bar is gone hold this weakly and check it before
    // they touch the Impl.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The menu as the host last saw it: each id's path of indexes, and what it showed.
    std::vector<std::vector<size_t>> paths;  // id - 1
    // The walk written out as text: titles, "-" for separators and braces around submenus.
    // Comparing it with the next walk tells whether the host must fetch the menu again.
    std::string shape;
    // `revision` counts the changes; `revisionSent` is the one the host last got from GetLayout.
    // While they differ, the host's copy is out of date.
    uint32_t revision = 0, revisionSent = 0;
    std::map<std::string, Pixmap> pixmaps;  // symbol/size

    std::shared_ptr<Menu> menu() const {
        auto i = item.lock();
        return i ? i->menu : nullptr;
    }

    // Numbers the items depth first and moves the revision on when anything shown changed.
    bool refresh() {
        // The paths are rebuilt even when the text turns out the same. For a menu of A and B,
        // where B has a submenu with C, they are {0}, {1} and {1, 0}, so A is id 1, B is id 2 and
        // C is id 3.
        paths.clear();
        std::string now;
        std::function<void(const std::vector<MenuItem>&, std::vector<size_t>)> walk =
            [&](const std::vector<MenuItem>& items, std::vector<size_t> at) {
                for (size_t i = 0; i < items.size(); ++i) {
                    auto path = at;
                    path.push_back(i);
                    paths.push_back(path);
                    now += items[i].isSeparator ? "-" : items[i].title;
                    now += '\n';
                    if (items[i].submenu) {
                        // The braces tell an item's children from its siblings: moving an entry
                        // into or out of a submenu changes the text even if the titles stay in the
                        // same order.
                        now += "{";
                        walk(items[i].submenu->items, path);
                        now += "}";
                    }
                }
            };
        if (auto m = menu()) walk(m->items, {});
        // The first walk counts as a change even for an empty menu, whose text equals the initial
        // empty shape, so the revision starts at 1.
        if (now == shape && revision > 0) return false;
        shape = now;
        ++revision;
        return true;
    }

    // Follows a path down the live menu and gives null where it no longer fits, as the items may
    // have changed since the walk. The result points into the menu's own items, so copy what is
    // needed before anything that can rebuild them.
    const MenuItem* itemAt(const std::vector<size_t>& path) const {
        auto m = menu();
        const Menu* level = m.get();
        const MenuItem* found = nullptr;
        for (size_t index : path) {
            if (!level || index >= level->items.size()) return nullptr;
            found = &level->items[index];
            level = found->submenu.get();
        }
        return found;
    }
    const MenuItem* itemWithId(int32_t id) const {
        // Ids start at 1, so id 3 is paths[2]. Id 0 is the menu itself, which has no MenuItem, and
        // callers handle it apart.
        if (id <= 0 || size_t(id) > paths.size()) return nullptr;
        return itemAt(paths[size_t(id) - 1]);
    }

    // Builds everything there is to say about the id, then narrows it to the names asked for. No
    // names means all of them, names that do not apply are dropped, and an unknown id gives an
    // empty map.
    Properties properties(int32_t id, const std::vector<std::string>& names) const {
        Properties all;
        if (id == 0) {
            all["children-display"] = sdbus::Variant(std::string("submenu"));
        } else if (const MenuItem* i = itemWithId(id)) {
            if (i->isSeparator) {
                all["type"] = sdbus::Variant(std::string("separator"));
            } else {
                all["label"] = sdbus::Variant(dbusLabel(i->title));
                all["enabled"] = sdbus::Variant(true);
                if (i->submenu) all["children-display"] = sdbus::Variant(std::string("submenu"));
            }
        }
        if (names.empty()) return all;
        Properties wanted;
        for (const auto& n : names)
            if (auto it = all.find(n); it != all.end()) wanted.insert(*it);
        return wanted;
    }

    // The id must be 0 or one that the current numbering knows, because its path is looked up
    // unchecked: GetLayout refreshes and checks first.
    Layout layout(int32_t id, int32_t depth, const std::vector<std::string>& names) const {
        std::vector<sdbus::Variant> children;
        // Depth 0 stops here, 1 gives the direct children only, and a negative depth stays at -1
        // on the way down, which gives the whole tree.
        if (depth != 0) {
            // The children of `id` are the ids whose path is one longer and starts with its own.
            std::vector<size_t> prefix = id == 0 ? std::vector<size_t>{} : paths[size_t(id) - 1];
            for (size_t k = 0; k < paths.size(); ++k) {
                const auto& p = paths[k];
                // With the paths {0}, {1} and {1, 0}, id 2 has the prefix {1} and so only id 3 as
                // a child. The length is compared first, which keeps std::equal from reading past
                // a shorter path.
                if (p.size() == prefix.size() + 1 && std::equal(prefix.begin(), prefix.end(), p.begin()))
                    children.emplace_back(layout(int32_t(k + 1), depth < 0 ? -1 : depth - 1, names));
            }
        }
        return Layout{id, properties(id, names), std::move(children)};
    }

    // An sdbus::Error thrown inside a method handler goes back to the caller as a D-Bus error
    // reply.
    void checkId(int32_t id) const {
        if (id != 0 && !itemWithId(id))
            throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "no such menu item");
    }

    bool aboutToShow(int32_t id) {
        checkId(id);
        // Only the root rebuilds the menu. For a submenu the items stay as they are, and the call
        // just reports whether the host is behind.
        if (id == 0)
            if (auto m = menu()) m->update();
        if (refresh()) menuObject->emitSignal("LayoutUpdated").onInterface(menuInterface).withArguments(revision, 0);
        // Compares with what was sent and does not rely on refresh(): if the menu moved from 1 to
        // 2 and the host asks twice before fetching, both answers are true. After GetLayout has
        // sent 2, the answer is false.
        return revision != revisionSent;
    }

    // False when the id is unknown.
    bool event(int32_t id, const std::string& kind) {
        auto m = menu();
        if (!m) return false;
        if (id == 0) {
            if (kind == "opened") m->beginTracking();
            if (kind == "closed") m->close();
            return true;
        }
        // The id is looked up in the numbering of the last refresh(). Nothing is renumbered here,
        // as that could turn the host's click into one on another item.
        const MenuItem* i = itemWithId(id);
        if (!i) return false;
        // Other kinds of event, and clicks on separators or on items with a submenu, do nothing
        // but still count as known.
        if (kind == "clicked" && !i->isSeparator && !i->submenu) {
            auto perform = i->perform;  // closing may rebuild the items
            // Closed before the action runs, so the action finds the menu's tracking over. `i`
            // must not be used after this.
            m->close();
            if (perform) perform();
        }
        return true;
    }

    // Draws each symbol and size once, under keys such as "capsule.fill/22". The reference stays
    // good when more pictures are added, as std::map does not move its elements.
    const Pixmap& pixmap(const std::string& symbol, int size) {
        auto key = symbol + "/" + std::to_string(size);
        auto it = pixmaps.find(key);
        if (it == pixmaps.end()) it = pixmaps.emplace(key, iconPixmap(symbol, size)).first;
        return it->second;
    }
    std::vector<Pixmap> icon() {
        std::vector<Pixmap> out;
        auto i = item.lock();
        if (!i || i->symbolName.empty()) return out;
        for (int size : iconSizes) out.push_back(pixmap(i->symbolName, size));
        return out;
    }
    std::string title() const {
        auto i = item.lock();
        return i && !i->accessibilityDescription.empty() ? i->accessibilityDescription : std::string("Pelko");
    }

    // Both object paths must be free before this runs. The getters read the item at each call, so
    // a title or symbol set after the export still shows.
    void exportItem() {
        auto& c = bus.connection();
        itemObject = sdbus::createObject(c, itemPath);
        auto property = [&](const char* name, auto getter) {
            itemObject->registerProperty(name).onInterface(itemInterface).withGetter(getter);
        };
        property("Category", [] { return std::string("ApplicationStatus"); });
        property("Id", [] { return std::string("pelko"); });
        property("Title", [this] { return title(); });
        property("Status", [] { return std::string("Active"); });
        property("WindowId", [] { return int32_t(0); });
        property("IconName", [] { return std::string(); });
        property("IconThemePath", [] { return std::string(); });
        property("IconPixmap", [this] { return icon(); });
        property("OverlayIconName", [] { return std::string(); });
        property("OverlayIconPixmap", [] { return std::vector<Pixmap>{}; });
        property("AttentionIconName", [] { return std::string(); });
        property("AttentionIconPixmap", [] { return std::vector<Pixmap>{}; });
        property("AttentionMovieName", [] { return std::string(); });
        property("ToolTip", [this] { return ToolTip{std::string(), std::vector<Pixmap>{}, title(), std::string()}; });
        property("ItemIsMenu", [] { return true; });
        property("Menu", [] { return sdbus::ObjectPath(menuPath); });
        // Hosts open the exported menu themselves (the item is a menu); clicks need nothing more.
        for (const char* method : {"ContextMenu", "Activate", "SecondaryActivate"})
            itemObject->registerMethod(method).onInterface(itemInterface).implementedAs([](int32_t, int32_t) {});
        itemObject->registerMethod("ProvideXdgActivationToken")
            .onInterface(itemInterface)
            .implementedAs([this](const std::string& token) {
                // Tokens go nowhere until onActivationToken() has set a taker, and an empty one is
                // not passed on.
                if (takeToken && !token.empty()) takeToken(token);
            });
        itemObject->registerMethod("Scroll").onInterface(itemInterface).implementedAs([](int32_t, const std::string&) {
        });
        for (const char* signal : {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip"})
            itemObject->registerSignal(signal).onInterface(itemInterface);
        itemObject->registerSignal("NewStatus").onInterface(itemInterface).withParameters<std::string>();
        // The registrations above take effect together here; sdbus-c++ wants this call after the
        // last of them.
        itemObject->finishRegistration();

        menuObject = sdbus::createObject(c, menuPath);
        auto menuProperty = [&](const char* name, auto getter) {
            menuObject->registerProperty(name).onInterface(menuInterface).withGetter(getter);
        };
        menuProperty("Version", [] { return uint32_t(3); });
        menuProperty("TextDirection", [] { return std::string("ltr"); });
        menuProperty("Status", [] { return std::string("normal"); });
        menuProperty("IconThemePath", [] { return std::vector<std::string>{}; });
        menuObject->registerMethod("GetLayout")
            .onInterface(menuInterface)
            .implementedAs([this](int32_t parent, int32_t depth, const std::vector<std::string>& names) {
                // Renumber first, so that the check and the layout use the same, current ids.
                refresh();
                checkId(parent);
                // Set before the layout is built, and for a partial layout as well: from here
                // aboutToShow() takes this revision as known to the host.
                revisionSent = revision;
                return std::tuple<uint32_t, Layout>{revision, layout(parent, depth, names)};
            });
        menuObject->registerMethod("GetGroupProperties")
            .onInterface(menuInterface)
            .implementedAs([this](const std::vector<int32_t>& ids, const std::vector<std::string>& names) {
                refresh();
                std::vector<sdbus::Struct<int32_t, Properties>> out;
                // Unknown ids are left out, so one stale id does not cost the host the answer for
                // the others.
                for (int32_t id : ids)
                    if (id == 0 || itemWithId(id)) out.emplace_back(id, properties(id, names));
                return out;
            });
        menuObject->registerMethod("GetProperty")
            .onInterface(menuInterface)
            .implementedAs([this](int32_t id, const std::string& name) {
                refresh();
                checkId(id);
                // One name gives a map of one entry or none. Asking for the "label" of a separator
                // gives none, and so an error.
                auto all = properties(id, {name});
                if (all.empty()) throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "no such property");
                return all.begin()->second;
            });
        menuObject->registerMethod("Event")
            .onInterface(menuInterface)
            .implementedAs([this](int32_t id, const std::string& kind, const sdbus::Variant&, uint32_t) {
                if (!event(id, kind)) throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "no such menu item");
            });
        menuObject->registerMethod("EventGroup")
            .onInterface(menuInterface)
            .implementedAs(
                [this](const std::vector<sdbus::Struct<int32_t, std::string, sdbus::Variant, uint32_t>>& events) {
                    // Events run in the order given. Unknown ids are gathered and returned, where
                    // the single Event call throws.
                    std::vector<int32_t> unknown;
                    for (const auto& e : events)
                        if (!event(e.get<0>(), e.get<1>())) unknown.push_back(e.get<0>());
                    return unknown;
                });
        menuObject->registerMethod("AboutToShow").onInterface(menuInterface).implementedAs([this](int32_t id) {
            return aboutToShow(id);
        });
        menuObject->registerMethod("AboutToShowGroup")
            .onInterface(menuInterface)
            .implementedAs([this](const std::vector<int32_t>& ids) {
                std::vector<int32_t> updates, unknown;
                for (int32_t id : ids) {
                    // Caught for each id, so that an unknown one is reported in its own list and
                    // the rest still get their answer.
                    try {
                        if (aboutToShow(id)) updates.push_back(id);
                    } catch (const sdbus::Error&) {
                        unknown.push_back(id);
                    }
                }
                return std::tuple<std::vector<int32_t>, std::vector<int32_t>>{updates, unknown};
            });
        menuObject->registerSignal("ItemsPropertiesUpdated")
            .onInterface(menuInterface)
            .withParameters<std::vector<sdbus::Struct<int32_t, Properties>>,
                            std::vector<sdbus::Struct<int32_t, std::vector<std::string>>>>();
        menuObject->registerSignal("LayoutUpdated").onInterface(menuInterface).withParameters<uint32_t, int32_t>();
        menuObject->registerSignal("ItemActivationRequested")
            .onInterface(menuInterface)
            .withParameters<int32_t, uint32_t>();
        menuObject->finishRegistration();
        // Numbers whatever menu the item has by now. As nothing has been sent yet after the first
        // export, AboutToShow answers true until a host fetches the layout.
        refresh();
    }

    void followWatcher() {
        daemon = sdbus::createProxy(bus.connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        daemon->uponSignal("NameOwnerChanged")
            .onInterface("org.freedesktop.DBus")
            .call([this](const std::string& name, const std::string&, const std::string& owner) {
                // The bus daemon reports changes for other names too, so the watcher's is picked
                // out here.
                if (name != watcherName) return;
                // Any change of owner voids the registration, a direct handover to another watcher
                // included. An empty new owner means that the name is gone, and the next change
                // brings the item back.
                registered = false;
                if (!owner.empty()) registerItem();
            });
        daemon->finishRegistration();
        watcher = sdbus::createProxy(bus.connection(), watcherName, watcherPath);
    }

    void registerItem() {
        // The watcher can appear before statusItem() has made anything, or after the caller has
        // let the item go; there is nothing to register then.
        if (item.expired() || !itemObject) return;
        const bool noWatcher = bus.owner(watcherName).empty();
        bus.scheduleProcess();
        if (noWatcher) {
            if (!saidNoWatcher)
                platformNotice(
                    "no StatusNotifierWatcher on the session bus: Pelko runs without a status icon "
                    "(the notch works as before)");
            // Stays set for good, so a watcher that comes and goes does not repeat the notice.
            saidNoWatcher = true;
            return;
        }
        std::weak_ptr<bool> life = alive;
        // Asynchronous, so that the loop stays free to answer a watcher that reads the item's
        // properties before it replies.
        watcher->callMethodAsync("RegisterStatusNotifierItem")
            .onInterface(watcherInterface)
            .withArguments(service)
            .uponReplyInvoke([this, life](const sdbus::Error* error) {
                // Checked before any member is touched, since the reply may come after the bar has
                // been destroyed.
                if (!life.lock()) return;
                registered = !error;
                if (error) platformNotice("the StatusNotifierWatcher refused the status icon: " + error->getMessage());
            });
    }
};

std::unique_ptr<StatusNotifierBar> StatusNotifierBar::make(RunLoop& loop) {
    return make(loop, LoopBus::connect(false, "status icon"));
}

// Takes a ready connection, so a test can pass one to a private bus. Gives null both for no
// connection and for one that fails while the watcher's proxies are set up.
std::unique_ptr<StatusNotifierBar> StatusNotifierBar::make(RunLoop& loop, std::unique_ptr<sdbus::IConnection> session) {
    if (!session) return nullptr;
    try {
        auto impl = std::make_unique<Impl>(loop, std::move(session));
        impl->followWatcher();
        // The constructor is private, which std::make_unique cannot reach.
        return std::unique_ptr<StatusNotifierBar>(new StatusNotifierBar(std::move(impl)));
    } catch (const sdbus::Error& e) {
        platformNotice("status icon: the session bus failed (" + e.getMessage() +
                       "): Pelko runs without a status icon");
        return nullptr;
    }
}

StatusNotifierBar::StatusNotifierBar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters: first the token, so that posted tasks and late replies do nothing, then the
// exported objects, and last the name they were served under. An error on release is swallowed, as
// a destructor must not throw.
StatusNotifierBar::~StatusNotifierBar() {
    impl_->alive.reset();
    impl_->menuObject.reset();
    impl_->itemObject.reset();
    if (impl_->ownsName) {
        try {
            impl_->bus.connection().releaseName(impl_->service);
        } catch (const sdbus::Error&) {
        }
    }
}

std::shared_ptr<StatusItem> StatusNotifierBar::statusItem(double) {
    auto item = std::make_shared<StatusItem>();
    Impl& d = *impl_;
    // Set before the export, because the getters and the first refresh() read the item through it.
    d.item = item;
    try {
        // The old objects must leave their paths before new ones are exported there. The service
        // name is kept across a replacement and requested only once.
        d.menuObject.reset();
        d.itemObject.reset();
        d.exportItem();
        if (!d.ownsName) {
            d.bus.connection().requestName(d.service);
            d.ownsName = true;
        }
    } catch (const sdbus::Error& e) {
        platformNotice("status icon: could not be put on the session bus (" + e.getMessage() + ")");
        // The caller still gets a usable item; it is just never registered, because the task below
        // is not posted.
        return item;
    }
    // The caller fills in the symbol, the description and the menu first.
    std::weak_ptr<bool> life = d.alive;
    // The token guards the reference to the Impl, as the bar may be gone by the loop's next turn.
    d.loop.post([&d, life] {
        if (life.lock()) d.registerItem();
    });
    d.bus.scheduleProcess();
    return item;
}

const std::string& StatusNotifierBar::serviceName() const {
    return impl_->service;
}
bool StatusNotifierBar::isRegistered() const {
    return impl_->registered;
}

// There is one taker: a second call replaces the first, and an empty function turns tokens off.
void StatusNotifierBar::onActivationToken(std::function<void(const std::string&)> take) {
    impl_->takeToken = std::move(take);
}

}  // namespace pelko::platform
