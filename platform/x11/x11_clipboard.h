// The X11 CLIPBOARD selection: the program's general pasteboard on an X desktop, and the
// selection service the clipboard history reads through. To copy, the program owns the
// selection and hands its contents to whoever asks (TARGETS, TIMESTAMP, UTF8_STRING, STRING,
// TEXT, text/plain, image/png, or any type it was given; large ones in INCR steps). To read,
// it asks the owner for one type and gets the answer on the main loop later, or none when
// the owner has no such type, sends more than the limit, or stops answering for the timeout.
// New owners (any program, this one too) are noticed through XFixes.
//
// Everything runs on the main loop; nothing here waits for another program.
#pragma once

#include <xcb/xcb.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pasteboard.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

class X11Clipboard final : public Pasteboard {
public:
    // selection: "CLIPBOARD" (the one Ctrl-C and Ctrl-V use), or "PRIMARY" for the other.
    explicit X11Clipboard(X11Connection& connection, const std::string& selection = "CLIPBOARD");
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // The pasteboard.
    void clear() override;
    void writeString(const std::string& text) override;
    void writePicture(std::shared_ptr<const Picture> picture) override;
    void readString(std::function<void(std::optional<std::string>)> done) override;
    void write(Contents contents) override { own(std::move(contents)); }
    int changeCount() const override { return changes_; }
    void readTypes(std::function<void(std::optional<std::vector<std::string>>)> done) override {
        requestTypes(std::move(done));
    }
    void readData(const std::string& type, size_t limit, std::function<void(std::optional<std::string>)> done) override;

    // The selection service. Contents are type names (X atom names or MIME types) to bytes;
    // a text under "UTF8_STRING" is also offered as STRING, TEXT and text/plain.
    void own(Contents contents);
    bool owns() const { return owned_.has_value(); }
    // The owner's types (its TARGETS), none when there is no owner or it did not answer.
    void requestTypes(std::function<void(std::optional<std::vector<std::string>>)> done);
    // The owner's bytes of one type.
    void request(const std::string& type, std::function<void(std::optional<std::string>)> done);

    // Counts every new owner (this program at its own writes); `changed` fires with each.
    Signal<> changed;

    static constexpr size_t defaultLimit = 32u << 20;
    size_t limit = defaultLimit;  // the most bytes one read takes
    double timeout = 2;           // seconds a read waits for the owner's next answer
    // Above this many bytes an answer goes in INCR steps of this size.
    size_t chunkSize() const { return chunk_; }

private:
    struct Read {
        std::string type;
        size_t limit;
        std::function<void(std::optional<std::string>)> done;
        xcb_atom_t property = XCB_ATOM_NONE;
        bool incremental = false;
        std::string data;
    };
    struct Send {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        std::string bytes;
        size_t offset = 0;
        Cancellable expiry;
    };

    void handle(xcb_generic_event_t* event);
    void answer(const xcb_selection_request_event_t& request);
    bool supply(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target);
    std::optional<std::pair<xcb_atom_t, std::string>> bytesFor(xcb_atom_t target);
    void continueSend(xcb_window_t requestor, xcb_atom_t property);
    void startRead();
    void finishRead(std::optional<std::string> result);
    void readProperty(xcb_atom_t property);
    void armTimeout();
    void becomeOwner(xcb_timestamp_t time);
    std::optional<std::string> localBytes(const std::string& type) const;

    X11Connection& connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_, targets_, timestamp_, incr_, utf8_, text_, plain_, plainUTF8_, clock_;
    uint8_t xfixesEvent_ = 0;
    size_t chunk_ = 256 * 1024;
    std::optional<Contents> owned_;       // what this program offers while it owns the selection
    std::optional<Contents> pendingOwn_;  // waits for a server time to own with
    xcb_timestamp_t ownedAt_ = 0;
    int changes_ = 0;
    std::deque<Read> reads_;
    bool reading_ = false;
    unsigned propertyTurn_ = 0;
    Cancellable readTimer_;
    std::vector<std::unique_ptr<Send>> sends_;
    Subscription events_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
