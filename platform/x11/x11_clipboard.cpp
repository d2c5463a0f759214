/*
 * Owns and reads an X selection through one hidden window. A write waits in pendingOwn_ until a
 * property notice brings a server time, then becomes owned_, from which other programs' requests
 * are answered, large ones in INCR steps kept in sends_. Reads queue in reads_ and run one at a
 * time: startRead asks the owner, handle routes the replies to readProperty, and finishRead
 * answers the caller and starts the next. While this object holds contents, reads are served from
 * them without the server. Timers bound both directions, and alive_ lets late callbacks notice
 * that the object is gone.
 */
#include "platform/x11/x11_clipboard.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/clipboard_contents.h"
#include "platform/utf8.h"

namespace pelko::platform {

namespace {

constexpr int kReadProperties = 4;  // read properties in turn, so a dropped transfer cannot mix into the next
constexpr double kSendExpiry = 10;  // seconds a reader may leave an INCR transfer unfinished

// Turns 0 to 3 give four names and turn 4 comes back to PELKO_CLIPBOARD_0.
std::string readPropertyName(unsigned turn) {
    return "PELKO_CLIPBOARD_" + std::to_string(turn % kReadProperties);
}

}  // namespace

X11Clipboard::X11Clipboard(X11Connection& connection, const std::string& selection) : connection_(connection) {
    auto* c = connection.raw();
    selection_ = connection.atom(selection);
    targets_ = connection.atom("TARGETS");
    timestamp_ = connection.atom("TIMESTAMP");
    incr_ = connection.atom("INCR");
    utf8_ = connection.atom("UTF8_STRING");
    text_ = connection.atom("TEXT");
    plain_ = connection.atom("text/plain");
    plainUTF8_ = connection.atom("text/plain;charset=utf-8");
    clock_ = connection.atom("PELKO_CLOCK");
    // Answers go out in steps when they would not fit a request, or are large anyway.
    size_t maxRequest = size_t(xcb_get_maximum_request_length(c)) * 4;
    // The request limit is counted in 4-byte units, and 1024 bytes are left for the request's own
    // header. A limit of 65535 units is 262140 bytes and gives steps of 261116; a much larger
    // limit is capped at 262144.
    chunk_ = std::min<size_t>(256 * 1024, maxRequest > 1024 ? maxRequest - 1024 : 4096);

    window_ = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window is never mapped; it exists to own the selection and to receive properties.
    // Without the property mask neither the clock notice nor the steps of an INCR read would
    // arrive.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xfixesEvent_ = connection.firstEvent(&xcb_xfixes_id);
    // Without XFixes, other programs' writes go unannounced: changes_ then counts this object's
    // own writes alone.
    if (xfixesEvent_)
        xcb_xfixes_select_selection_input(c, window_, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    connection.flush();
}

X11Clipboard::~X11Clipboard() {
    *alive_ = false;
    events_.cancel();
    readTimer_.cancel();
    // The selection goes with the window that owns it.
    xcb_destroy_window(connection_.raw(), window_);
    connection_.flush();
    for (auto& r : reads_)
        if (r.done) r.done(std::nullopt);
}

// MARK: Owning

void X11Clipboard::own(Contents contents) {
    // The selection is owned from a server time (never "current time", which races other
    // programs): a zero-length append to a property of ours brings one back.
    pendingOwn_ = std::move(contents);
    // Counted now, so a reader of the count sees its own write at once; the owner notice that
    // follows is not counted again.
    ++changes_;
    // Listeners may read at once: startRead and requestTypes look at pendingOwn_ first, so they
    // see the new contents before the server has replied.
    changed.send();
    xcb_change_property(connection_.raw(), XCB_PROP_MODE_APPEND, window_, clock_, XCB_ATOM_STRING, 8, 0, nullptr);
    connection_.flush();
}

void X11Clipboard::becomeOwner(xcb_timestamp_t time) {
    // Two writes in quick succession bring two notices. The first one takes the newer contents,
    // since the second write replaced the pending ones, and the second notice finds nothing to do.
    if (!pendingOwn_) return;
    owned_ = std::move(*pendingOwn_);
    pendingOwn_.reset();
    // Kept because TIMESTAMP requests are answered with it and answer refuses requests dated
    // earlier.
    ownedAt_ = time;
    xcb_set_selection_owner(connection_.raw(), window_, selection_, time);
    connection_.flush();
}

void X11Clipboard::clear() {
    // Clearing takes the selection with empty contents, which also displaces what another program
    // had put there.
    own({});
}
void X11Clipboard::writeString(const std::string& text) {
    own({{"UTF8_STRING", repairedUTF8(text)}});
}

void X11Clipboard::writePicture(std::shared_ptr<const Picture> picture) {
    auto contents = picture ? clipboard::pictureContents(*picture) : std::nullopt;
    // No picture, or one that yields no contents, empties the clipboard instead of leaving the old
    // contents in place.
    if (!contents) return clear();
    own(std::move(*contents));
}

std::optional<std::string> X11Clipboard::localBytes(const std::string& type) const {
    // A pending write is newer than what is owned, so it wins.
    const Contents* c = pendingOwn_ ? &*pendingOwn_ : owned_ ? &*owned_ : nullptr;
    if (!c) return std::nullopt;
    if (type == "TARGETS") {
        std::string names;
        for (auto& [k, v] : *c) names += k + '\n';
        return names;
    }
    return clipboard::bytesOf(*c, type);
}

std::optional<std::pair<xcb_atom_t, std::string>> X11Clipboard::bytesFor(xcb_atom_t target) {
    if (!owned_) return std::nullopt;
    auto text = owned_->find("UTF8_STRING");
    if (text != owned_->end()) {
        // TEXT leaves the choice of encoding to the owner, so the answer's type names the one
        // used, UTF8_STRING; the other targets are answered under their own name.
        if (target == utf8_ || target == text_ || target == plainUTF8_)
            return std::pair{target == text_ ? utf8_ : target, text->second};
        if (target == XCB_ATOM_STRING || target == plain_) return std::pair{target, clipboard::latin1FromUTF8(text->second)};
    }
    // Anything else is matched by the atom's name against the keys of the contents, so a stored
    // "image/png" serves the target of that name.
    std::string name = connection_.atomName(target);
    auto it = owned_->find(name);
    if (it == owned_->end()) return std::nullopt;
    return std::pair{target, it->second};
}

// Writes the answer into the requestor's property and returns false when the target cannot be
// served. owned_ must be set, as the TARGETS branch reads it unchecked; answer tests that first.
bool X11Clipboard::supply(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target) {
    auto* c = connection_.raw();
    if (target == targets_) {
        std::vector<xcb_atom_t> atoms{targets_, timestamp_};
        for (auto& [name, bytes] : *owned_) {
            if (name == "UTF8_STRING") {
                // The five text targets that bytesFor derives from the one stored string; a target
                // added there has to be listed here too, or readers will not learn of it.
                atoms.insert(atoms.end(), {utf8_, plainUTF8_, text_, XCB_ATOM_STRING, plain_});
                continue;
            }
            if (xcb_atom_t a = connection_.atom(name); a != XCB_ATOM_NONE) atoms.push_back(a);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                            atoms.data());
        return true;
    }
    if (target == timestamp_) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownedAt_);
        return true;
    }
    auto found = bytesFor(target);
    if (!found) return false;
    auto& [type, bytes] = *found;
    if (bytes.size() > chunk_) {
        // Too large for one property: INCR, a step each time the reader deletes the last one.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Deletions of the property on the reader's window are what drive the transfer, and the
        // server reports them only to a client that selected them.
        xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
        // INCR announces a size as a lower bound, so capping it at 32 bits still keeps to the
        // protocol.
        uint32_t size = uint32_t(std::min<size_t>(bytes.size(), UINT32_MAX));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
        auto send = std::make_unique<Send>(Send{requestor, property, type, std::move(bytes), 0, {}});
        Send* raw = send.get();
        std::weak_ptr<bool> alive = alive_;
        // The raw pointer is only compared with the entries of sends_, so it does no harm once the
        // transfer has ended and its Send is gone.
        raw->expiry = connection_.loop().schedule(kSendExpiry, [this, alive, raw] {
            if (alive.expired()) return;
            std::erase_if(sends_, [raw](const std::unique_ptr<Send>& s) { return s.get() == raw; });
        });
        sends_.push_back(std::move(send));
        return true;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8, uint32_t(bytes.size()), bytes.data());
    return true;
}

void X11Clipboard::answer(const xcb_selection_request_event_t& request) {
    xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;  // an old client
    // A request dated before we took the selection was meant for an earlier owner and is refused.
    bool ok = owned_ && (request.time == XCB_CURRENT_TIME || request.time >= ownedAt_) &&
              supply(request.requestor, property, request.target);
    // Sent after supply has written the property, so the reader finds the data when the notice
    // arrives. A property of None tells it that the request was refused.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = ok ? property : xcb_atom_t(XCB_ATOM_NONE);
    xcb_send_event(connection_.raw(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    connection_.flush();
}

void X11Clipboard::continueSend(xcb_window_t requestor, xcb_atom_t property) {
    auto it = std::find_if(sends_.begin(), sends_.end(), [&](const std::unique_ptr<Send>& s) {
        return s->requestor == requestor && s->property == property;
    });
    // Deletions that belong to no running transfer end here, such as a reader clearing away an
    // answer that fitted one property.
    if (it == sends_.end()) return;
    Send& s = **it;
    // With steps of 262144, 600000 bytes go out as 262144, 262144, 75712 and then 0. Deleting the
    // INCR announcement itself asks for the first step.
    size_t n = std::min(chunk_, s.bytes.size() - s.offset);
    xcb_change_property(connection_.raw(), XCB_PROP_MODE_REPLACE, requestor, property, s.type, 8, uint32_t(n),
                        s.bytes.data() + s.offset);
    s.offset += n;
    std::weak_ptr<bool> alive = alive_;
    Send* raw = &s;
    // The deadline is set anew at each step, so it limits the reader's pause between steps and not
    // the length of the whole transfer.
    s.expiry = connection_.loop().schedule(kSendExpiry, [this, alive, raw] {
        if (alive.expired()) return;
        std::erase_if(sends_, [raw](const std::unique_ptr<Send>& x) { return x.get() == raw; });
    });
    if (n == 0) sends_.erase(it);  // the empty step ends the transfer
    connection_.flush();
}

// MARK: Reading

void X11Clipboard::request(const std::string& type, std::function<void(std::optional<std::string>)> done) {
    readData(type, limit, std::move(done));
}

void X11Clipboard::readData(const std::string& type, size_t most,
                            std::function<void(std::optional<std::string>)> done) {
    // The caller's limit can lower the clipboard's own but not raise it. The read joins the queue
    // and starts now only if none is in flight.
    reads_.push_back(Read{type, std::min(most, limit), std::move(done), XCB_ATOM_NONE, false, {}});
    startRead();
}

void X11Clipboard::requestTypes(std::function<void(std::optional<std::vector<std::string>>)> done) {
    if (owned_ || pendingOwn_) {
        // Our own offer, in the names the owner side answers with.
        std::vector<std::string> names{"TARGETS", "TIMESTAMP"};
        for (auto& type : clipboard::offeredTypes(pendingOwn_ ? *pendingOwn_ : *owned_)) names.push_back(type);
        // Posted, so that the answer comes after this call has returned, as it does when another
        // program owns the selection.
        connection_.loop().post([done = std::move(done), names] { done(names); });
        return;
    }
    request("TARGETS",
            [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](std::optional<std::string> bytes) {
                if (alive.expired() || !bytes) {
                    done(std::nullopt);
                    return;
                }
                std::vector<std::string> names;
                // Another owner's answer is a packed row of 32-bit atoms; leftover bytes are
                // ignored, so 10 bytes give two names.
                for (size_t i = 0; i + 4 <= bytes->size(); i += 4) {
                    xcb_atom_t a;
                    std::memcpy(&a, bytes->data() + i, 4);
                    if (auto name = connection_.atomName(a); !name.empty()) names.push_back(name);
                }
                done(names);
            });
}

// Asks for UTF-8 and turns to STRING only when that brings nothing, so an owner that never replies
// costs two timeouts before the caller hears none.
void X11Clipboard::readString(std::function<void(std::optional<std::string>)> done) {
    if (!done) return;
    request("UTF8_STRING", [this, alive = std::weak_ptr<bool>(alive_), done](std::optional<std::string> text) {
        if (text) {
            done(repairedUTF8(*text));
            return;
        }
        if (alive.expired()) {
            done(std::nullopt);
            return;
        }
        // An older owner may offer Latin-1 only.
        request("STRING", [done](std::optional<std::string> latin) {
            done(latin ? std::optional<std::string>(utf8FromLatin1(*latin)) : std::nullopt);
        });
    });
}

void X11Clipboard::startRead() {
    // Reads of our own contents are answered one after another in this loop; the first that needs
    // another program sets reading_ and ends it until finishRead.
    while (!reading_ && !reads_.empty()) {
        Read& r = reads_.front();
        if (owned_ || pendingOwn_) {
            // Ours: no need to ask the server.
            auto done = std::move(r.done);
            auto bytes = localBytes(r.type);
            // The limit holds for our own contents as well, so a caller sees the same result
            // whoever owns the selection.
            if (bytes && bytes->size() > r.limit) bytes.reset();
            // Done and bytes were taken out beforehand, since r refers to the entry that goes
            // here.
            reads_.pop_front();
            connection_.loop().post([done = std::move(done), bytes] {
                if (done) done(bytes);
            });
            continue;
        }
        r.property = connection_.atom(readPropertyName(propertyTurn_++));
        reading_ = true;
        xcb_convert_selection(connection_.raw(), window_, selection_, connection_.atom(r.type), r.property,
                              XCB_CURRENT_TIME);
        connection_.flush();
        armTimeout();
    }
}

void X11Clipboard::armTimeout() {
    std::weak_ptr<bool> alive = alive_;
    // Armed again at each step of an INCR read, so it measures the owner's silence and a long
    // transfer that keeps moving is not cut off.
    readTimer_ = connection_.loop().schedule(timeout, [this, alive] {
        if (!alive.expired() && reading_) finishRead(std::nullopt);
    });
}

void X11Clipboard::finishRead(std::optional<std::string> result) {
    readTimer_.cancel();
    if (reads_.empty()) {
        reading_ = false;
        return;
    }
    auto done = std::move(reads_.front().done);
    // The entry is removed and reading_ cleared before done runs, because done may queue another
    // read, as readString does. If that read has already started, startRead below finds reading_
    // set and leaves it alone.
    reads_.pop_front();
    reading_ = false;
    // done may destroy this clipboard, so a weak reference is taken first and tested before any
    // member is touched again.
    std::weak_ptr<bool> alive = alive_;
    if (done) done(std::move(result));
    if (!alive.expired()) startRead();
}

void X11Clipboard::readProperty(xcb_atom_t property) {
    auto* c = connection_.raw();
    Read& r = reads_.front();
    // One round trip to the server (not the owner): the whole property, up to the limit.
    const size_t limit = r.limit;
    // The length is in 4-byte units, with one extra so that an excess shows. A limit of 100 asks
    // for 26 units, 104 bytes: a value of 102 is caught by its length, one of 105 by bytes_after.
    uint32_t units = uint32_t(std::min<size_t>(limit / 4 + 1, UINT32_MAX / 4));
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr);
    connection_.scheduleDispatch();
    xcb_delete_property(c, window_, property);  // also tells an INCR owner to send its first step
    connection_.flush();
    if (!reply) {
        finishRead(std::nullopt);
        return;
    }
    const bool incremental = reply->type == incr_;
    const bool tooLarge = reply->bytes_after > 0 || size_t(xcb_get_property_value_length(reply)) > limit;
    std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));
    free(reply);
    // The first INCR reply carries a size and no data, so its bytes are dropped and the steps are
    // awaited.
    if (!r.incremental && incremental) {
        r.incremental = true;
        armTimeout();
        return;
    }
    if (tooLarge) {
        finishRead(std::nullopt);
        return;
    }
    if (!r.incremental) {
        finishRead(std::move(bytes));
        return;
    }
    // An empty step is the owner's sign that the transfer is complete, so what has been gathered
    // is the answer.
    if (bytes.empty()) {
        finishRead(std::move(r.data));
        return;
    }
    // The announced size is not relied on; the running total is checked at each step, which keeps
    // the memory used within the limit.
    if (r.data.size() + bytes.size() > limit) {
        finishRead(std::nullopt);  // the owner's later steps are drained as they come
        return;
    }
    r.data += bytes;
    armTimeout();
}

// MARK: Events

void X11Clipboard::handle(xcb_generic_event_t* e) {
    // The top bit marks events sent by another client, as an owner's SelectionNotify is; left in,
    // it would keep them from matching the cases below.
    const uint8_t type = e->response_type & ~0x80;
    if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
        if (n->selection != selection_ || n->window != window_) return;
        if (n->owner == window_) return;  // counted at the write
        // Someone else took the selection, or it now has no owner. pendingOwn_ stays, since a
        // write still waiting for its time is about to take the selection back.
        owned_.reset();
        ++changes_;
        changed.send();
        return;
    }
    switch (type) {
        case XCB_SELECTION_CLEAR: {
            auto* n = reinterpret_cast<xcb_selection_clear_event_t*>(e);
            // Drops the contents without counting a change; the XFixes notice does the counting,
            // and doing it here too would count one change twice.
            if (n->owner == window_ && n->selection == selection_) owned_.reset();
            break;
        }
        case XCB_SELECTION_REQUEST: {
            auto* n = reinterpret_cast<xcb_selection_request_event_t*>(e);
            if (n->owner == window_ && n->selection == selection_) answer(*n);
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if (n->requestor != window_ || n->selection != selection_ || !reading_ || reads_.empty()) break;
            if (n->property == XCB_ATOM_NONE)
                finishRead(std::nullopt);
            else if (n->property == reads_.front().property)
                readProperty(n->property);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (n->window == window_) {
                // Our own deletions of these properties are reported as well and carry nothing to
                // read.
                if (n->state != XCB_PROPERTY_NEW_VALUE) break;
                if (n->atom == clock_) {
                    becomeOwner(n->time);
                    break;
                }
                if (reading_ && !reads_.empty() && reads_.front().incremental && n->atom == reads_.front().property) {
                    readProperty(n->atom);
                    break;
                }
                // A step of a transfer given up: take it away so its owner can finish.
                for (int i = 0; i < kReadProperties; ++i)
                    if (n->atom == connection_.atom(readPropertyName(unsigned(i)))) {
                        // A plain answer's property is announced here before its SelectionNotify
                        // arrives, so the one the current read waits for must stay, or
                        // readProperty would find it empty.
                        if (!(reading_ && !reads_.empty() && reads_.front().property == n->atom)) {
                            xcb_delete_property(connection_.raw(), window_, n->atom);
                            connection_.flush();
                        }
                        break;
                    }
                break;
            }
            // On another program's window a deletion means that the reader has taken the last step
            // and is ready for the next.
            if (n->state == XCB_PROPERTY_DELETE) continueSend(n->window, n->atom);
            break;
        }
        default:
            break;
    }
}

}  // namespace pelko::platform
