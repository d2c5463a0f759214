/*
 * Puts the program's contents on the desktop's clipboard and reads other programs' through a
 * data-control device. An offer arrives first as an object, then with its types, and then as the
 * selection, which drops the offer before it. Writes go through own(), which makes a source, sets
 * it and keeps the contents, so that the listeners can serve them and reads can be answered
 * without a pipe. Reads of another program's selection pick a type through offeredName() and take
 * the bytes from a pipe.
 */
#include "platform/wayland/wayland_clipboard.h"

#include <unistd.h>
#include <wayland-client.h>
#include <wayland/wlr-data-control-unstable-v1-client.h>

#include <algorithm>

#include "platform/linux/clipboard_contents.h"
#include "platform/utf8.h"
#include "platform/wayland/wayland_pipes.h"

namespace pelko::platform {

struct WaylandClipboard::Listeners {
    static WaylandClipboard& of(void* data) { return *static_cast<WaylandClipboard*>(data); }
    static void offer(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
        auto& c = of(data);
        if (auto it = c.offers_.find(offer); it != c.offers_.end()) it->second.emplace_back(type);
    }
    static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        // The empty list has to exist before the types come, as offer() drops types for an offer
        // it does not find here.
        of(data).offers_[offer];
        zwlr_data_control_offer_v1_add_listener(offer, &offerListener, data);
    }
    static void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        of(data).selected(offer);
    }
    static void finished(void* data, zwlr_data_control_device_v1* device) {
        // The seat went: nothing more comes from this device.
        auto& c = of(data);
        zwlr_data_control_device_v1_destroy(device);
        c.device_ = nullptr;
    }
    static void primarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        auto& c = of(data);
        // dataOffer() took this one in like the others, so it has to leave the map as well as be
        // destroyed, or the destructor would destroy it a second time.
        if (offer && offer != c.current_) {
            c.offers_.erase(offer);
            zwlr_data_control_offer_v1_destroy(offer);
        }
    }
    static void send(void* data, zwlr_data_control_source_v1*, const char* type, int32_t fd) {
        auto& c = of(data);
        auto bytes = c.owned_ ? clipboard::bytesOf(*c.owned_, type) : std::nullopt;
        // The fd is this side's to close: closing it with nothing written gives the reader an
        // empty end instead of leaving it waiting.
        if (!bytes) {
            ::close(fd);
            return;
        }
        writeAll(c.connection_.loop(), fd, std::move(*bytes), c.timeout);
    }
    static void cancelled(void* data, zwlr_data_control_source_v1* source) {
        // Another program's selection replaced the program's own.
        auto& c = of(data);
        zwlr_data_control_source_v1_destroy(source);
        // A source that own() has since replaced must not take the newer contents with it.
        if (source == c.source_) {
            c.source_ = nullptr;
            c.owned_.reset();
        }
    }
    static constexpr zwlr_data_control_offer_v1_listener offerListener{offer};
    static constexpr zwlr_data_control_device_v1_listener deviceListener{dataOffer, selection, finished,
                                                                          primarySelection};
    static constexpr zwlr_data_control_source_v1_listener sourceListener{send, cancelled};
};

std::unique_ptr<WaylandClipboard> WaylandClipboard::make(WaylandConnection& connection) {
    const auto& g = connection.globals();
    if (!g.dataControl || !g.seat) return nullptr;
    auto clipboard = std::unique_ptr<WaylandClipboard>(new WaylandClipboard(connection));
    // What the clipboard holds at the start comes at once, and is no change.
    connection.sync();
    clipboard->first_ = false;
    return clipboard;
}

WaylandClipboard::WaylandClipboard(WaylandConnection& connection) : connection_(connection) {
    device_ = zwlr_data_control_manager_v1_get_data_device(connection.globals().dataControl, connection.seat());
    zwlr_data_control_device_v1_add_listener(device_, &Listeners::deviceListener, this);
    connection.flush();
}

WaylandClipboard::~WaylandClipboard() {
    *alive_ = false;
    for (auto& [offer, types] : offers_) zwlr_data_control_offer_v1_destroy(offer);
    if (source_) zwlr_data_control_source_v1_destroy(source_);
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    connection_.flush();
}

// A null offer means an empty clipboard. The offer it replaces is destroyed here, so a pointer to
// the old one must not be kept past this call.
void WaylandClipboard::selected(zwlr_data_control_offer_v1* offer) {
    if (current_ && current_ != offer) {
        offers_.erase(current_);
        zwlr_data_control_offer_v1_destroy(current_);
    }
    current_ = offer;
    if (first_) return;
    // The program's own selection coming back was counted when it was made.
    if (echoes_ > 0) {
        --echoes_;
        return;
    }
    ++changes_;
    changed.send();
}

// Nothing given clears the clipboard: source_ stays null, and setting a null source empties the
// selection. With the device gone the call changes nothing, not even the count.
void WaylandClipboard::own(std::optional<Contents> contents) {
    if (!device_) return;
    zwlr_data_control_source_v1* before = std::exchange(source_, nullptr);
    owned_ = std::move(contents);
    if (owned_) {
        source_ = zwlr_data_control_manager_v1_create_data_source(connection_.globals().dataControl);
        zwlr_data_control_source_v1_add_listener(source_, &Listeners::sourceListener, this);
        for (const auto& type : clipboard::offeredTypes(*owned_))
            zwlr_data_control_source_v1_offer(source_, type.c_str());
    }
    zwlr_data_control_device_v1_set_selection(device_, source_);
    // Only once it is replaced: a selection's source going first would clear the clipboard.
    if (before) zwlr_data_control_source_v1_destroy(before);
    // One write counts once: echoes_ goes from 0 to 1 and changes_ from 4 to 5 here, then the
    // compositor's selection event takes echoes_ back to 0 in selected() and leaves changes_ at 5.
    ++echoes_;
    ++changes_;
    changed.send();
    connection_.flush();
}

void WaylandClipboard::clear() {
    own(std::nullopt);
}

void WaylandClipboard::writeString(const std::string& text) {
    own(Contents{{textType, repairedUTF8(text)}});
}

void WaylandClipboard::writePicture(std::shared_ptr<const Picture> picture) {
    own(picture ? clipboard::pictureContents(*picture) : std::nullopt);
}

void WaylandClipboard::write(Contents contents) {
    own(std::move(contents));
}

// An exact match wins. Otherwise text goes by the order of the list: asked for textType, an offer
// of TEXT and UTF8_STRING gives UTF8_STRING, whichever the owner named first.
std::optional<std::string> WaylandClipboard::offeredName(const std::string& type) const {
    auto it = offers_.find(current_);
    if (!current_ || it == offers_.end()) return std::nullopt;
    const auto& types = it->second;
    auto has = [&](const std::string& t) { return std::find(types.begin(), types.end(), t) != types.end(); };
    if (has(type)) return type;
    // Wayland programs name text by MIME type, X ones by their old names.
    if (type == textType || type == "TEXT")
        for (const char* t : {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT"})
            if (has(t)) return t;
    if (type == "STRING" && has("text/plain")) return "text/plain";
    return std::nullopt;
}

void WaylandClipboard::readTypes(std::function<void(std::optional<std::vector<std::string>>)> done) {
    std::optional<std::vector<std::string>> types;
    if (owned_) {
        types = clipboard::offeredTypes(*owned_);
    } else if (auto it = offers_.find(current_); current_ && it != offers_.end()) {
        types = it->second;
        // Its text under the pasteboard's own name too.
        if (offeredName(textType) && std::find(types->begin(), types->end(), textType) == types->end())
            types->insert(types->begin(), textType);
    }
    connection_.loop().post([done = std::move(done), types = std::move(types)] { done(types); });
}

void WaylandClipboard::readData(const std::string& type, size_t limit,
                                std::function<void(std::optional<std::string>)> done) {
    limit = std::min(limit, defaultLimit);
    auto& loop = connection_.loop();
    if (owned_ || !current_) {
        auto bytes = owned_ ? clipboard::bytesOf(*owned_, type) : std::nullopt;
        if (bytes && bytes->size() > limit) bytes.reset();
        loop.post([done = std::move(done), bytes = std::move(bytes)] { done(bytes); });
        return;
    }
    auto name = offeredName(type);
    auto pipe = name ? WaylandPipe::make() : WaylandPipe{};
    // One test covers a type not on offer and a pipe that could not be made: a default WaylandPipe
    // has to have a negative read end, since name is used unchecked below.
    if (pipe.read < 0) {
        loop.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    zwlr_data_control_offer_v1_receive(current_, name->c_str(), pipe.write);
    // The owner starts writing only once the request is out. This side's write end is closed after
    // it, since the reader would see no end while a copy of it stayed open.
    connection_.flush();
    ::close(pipe.write);
    readToEnd(loop, pipe.read, limit, timeout, std::move(done));
}

void WaylandClipboard::readString(std::function<void(std::optional<std::string>)> done) {
    if (!done) return;
    // An offer with STRING alone is read as Latin-1, so its byte E9 becomes the two bytes C3 A9.
    // Contents the program owns are asked for as textType instead.
    const bool latin = !offeredName(textType) && offeredName("STRING") && !owned_;
    readData(latin ? "STRING" : textType, defaultLimit, [done, latin](std::optional<std::string> text) {
        if (!text) return done(std::nullopt);
        done(latin ? utf8FromLatin1(*text) : repairedUTF8(*text));
    });
}

}  // namespace pelko::platform
