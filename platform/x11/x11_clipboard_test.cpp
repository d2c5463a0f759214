// The CLIPBOARD selection between programs on a private Xvfb: each side is its own
// connection, as two programs are. Copying, pasting, types, large transfers in steps, the
// size limit, owners that send bad bytes, only Latin-1, or never answer.
#include "platform/x11/x11_clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/run_loop.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {
namespace {

// Another program that owns the clipboard with raw requests: it offers given bytes under
// given targets, or says nothing at all.
class RawOwner {
public:
    RawOwner(X11Connection& c, std::map<std::string, std::string> offers, bool answers = true)
        : c_(c), offers_(std::move(offers)), answers_(answers) {
        window_ = xcb_generate_id(c.raw());
        xcb_create_window(c.raw(), XCB_COPY_FROM_PARENT, window_, c.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c.raw(), window_, c.atom("CLIPBOARD"), XCB_CURRENT_TIME);
        events_ = c.events.subscribe([this](xcb_generic_event_t* e) {
            if ((e->response_type & ~0x80) != XCB_SELECTION_REQUEST || !answers_) return;
            auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
            ++requests;
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.requestor = r->requestor, n.selection = r->selection, n.target = r->target, n.time = r->time;
            auto it = offers_.find(c_.atomName(r->target));
            if (it != offers_.end()) {
                xcb_change_property(c_.raw(), XCB_PROP_MODE_REPLACE, r->requestor, r->property, r->target, 8,
                                    uint32_t(it->second.size()), it->second.data());
                n.property = r->property;
            }
            xcb_send_event(c_.raw(), 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
            c_.flush();
        });
        c.flush();
    }
    int requests = 0;

private:
    X11Connection& c_;
    xcb_window_t window_;
    std::map<std::string, std::string> offers_;
    bool answers_;
    Subscription events_;
};

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
        std::string error;
        display = VirtualDisplay::start({640, 480, false}, &error);
        ASSERT_TRUE(display) << error;
        ours = X11Connection::open(loop, display->name().c_str());
        theirs = X11Connection::open(loop, display->name().c_str());
        ASSERT_TRUE(ours && theirs);
    }

    // Both programs' requests so far reach the server: a clipboard only hears of owners set
    // after its watch is in place there, and the two connections are not ordered otherwise.
    void settle() {
        ours->sync();
        theirs->sync();
    }

    // Turns both programs until the condition holds (each turn lets every answer arrive).
    bool pump(const std::function<bool()>& done, int turns = 400) {
        for (int i = 0; i < turns && !done(); ++i) {
            ours->sync();
            theirs->sync();
            loop.runUntilIdle();
        }
        return done();
    }
    std::optional<std::string> read(X11Clipboard& board) {
        bool got = false;
        std::optional<std::string> text;
        board.readString([&](std::optional<std::string> t) {
            got = true;
            text = std::move(t);
        });
        EXPECT_TRUE(pump([&] { return got; }));
        return text;
    }

    ManualRunLoop loop;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<X11Connection> ours, theirs;
};

TEST_F(X11ClipboardTest, TextCopiedInOneProgramIsPastedInAnother) {
    X11Clipboard a(*ours), b(*theirs);
    settle();
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\xA5\x9B";
    a.writeString(text);
    EXPECT_EQ(a.changeCount(), 1);  // its own write counts at once, and only once
    ASSERT_TRUE(pump([&] { return a.owns() && b.changeCount() == 1; }));
    EXPECT_EQ(a.changeCount(), 1);
    EXPECT_EQ(read(b), text);
    EXPECT_EQ(read(a), text);  // its own, without asking the server

    std::optional<std::vector<std::string>> types;
    b.requestTypes([&](auto t) { types = std::move(t); });
    ASSERT_TRUE(pump([&] { return types.has_value(); }));
    for (const char* t : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"})
        EXPECT_NE(std::find(types->begin(), types->end(), t), types->end()) << t;
    std::optional<std::string> latin;
    b.request("STRING", [&](auto bytes) { latin = bytes; });
    ASSERT_TRUE(pump([&] { return latin.has_value(); }));
    EXPECT_EQ(*latin,
              "Gr\xFC\xDF"
              "e ?");

    // The other one copies: the first no longer owns it and pastes the new text.
    b.writeString("second");
    ASSERT_TRUE(pump([&] { return !a.owns() && a.changeCount() == 2; }));
    EXPECT_EQ(read(a), "second");
}

TEST_F(X11ClipboardTest, ALargeTextGoesInStepsAndTheLimitIsKept) {
    X11Clipboard a(*ours), b(*theirs);
    settle();
    std::string big(5u << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 997) big[i] = char('a' + i % 26);
    a.writeString(big);
    ASSERT_TRUE(pump([&] { return b.changeCount() == 1; }));
    ASSERT_GT(big.size(), a.chunkSize());
    EXPECT_EQ(read(b), big);

    b.limit = 1u << 20;
    EXPECT_EQ(read(b), std::nullopt);  // given up past a megabyte; the owner's later steps are drained
    b.limit = X11Clipboard::defaultLimit;
    a.writeString("small");
    ASSERT_TRUE(pump([&] { return b.changeCount() == 2; }));
    EXPECT_EQ(read(b), "small");
}

TEST_F(X11ClipboardTest, BadOrOldOrSilentOwnersGiveRepairedTextOrNone) {
    X11Clipboard b(*ours);
    settle();
    {
        RawOwner owner(*theirs, {{"UTF8_STRING", "ok \xFF\xC0 end"}});
        ASSERT_TRUE(pump([&] { return b.changeCount() == 1; }));
        EXPECT_EQ(read(b), "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
    }
    {
        RawOwner owner(*theirs, {{"STRING", "caf\xE9"}});
        ASSERT_TRUE(pump([&] { return b.changeCount() == 2; }));
        EXPECT_EQ(read(b), "caf\xC3\xA9");
    }
    {
        RawOwner owner(*theirs, {{"image/png", "\x89PNG"}});
        ASSERT_TRUE(pump([&] { return b.changeCount() == 3; }));
        EXPECT_EQ(read(b), std::nullopt);  // no text on offer
    }
    RawOwner silent(*theirs, {}, false);
    ASSERT_TRUE(pump([&] { return b.changeCount() == 4; }));
    bool got = false;
    std::optional<std::string> text = "unset";
    b.readString([&](auto t) {
        got = true;
        text = t;
    });
    pump([&] { return got; }, 20);
    EXPECT_FALSE(got);              // still waiting: nothing blocks meanwhile
    loop.advance(b.timeout + 0.1);  // the UTF-8 ask times out, then the Latin-1 one
    pump([&] { return false; }, 5);
    loop.advance(b.timeout + 0.1);
    ASSERT_TRUE(pump([&] { return got; }));
    EXPECT_EQ(text, std::nullopt);
}

}  // namespace
}  // namespace pelko::platform
