// Runs the X forms against a private Xvfb server (with xcompmgr where blending matters).
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <variant>

#include "platform/running_apps.h"
#include "platform/testing/test_env.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_cursors.h"
#include "platform/x11/x11_desktop_scale.h"
#include "platform/x11/x11_drag_pasteboard.h"
#include "platform/x11/x11_frontmost_app.h"
#include "platform/x11/x11_global_input.h"
#include "platform/x11/x11_panel_window.h"
#include "platform/x11/x11_settings.h"
#include "platform/x11/x11_window_activation.h"

namespace pelko::platform {
namespace {

// The screen in pixels, which at scale 1 is also its size in points. Frames here count y upward
// from the bottom edge, so `Rect(0, screenHeight - 100, 300, 100)` reaches from 500 up to 600 and
// lies in the top left corner of the screen.
constexpr int screenWidth = 800, screenHeight = 600;

// Gives each test its own X server, a connection served by a hand-driven loop, and a driver that
// plays the user. Nothing is heard in the background: a test has to sync the connection or run the
// loop before it looks at what a request has caused. Other programs are played by further
// connections to the same display name.
class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so no test meets the null
        // display, connection and driver that this early return leaves behind.
        if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
        std::string error;
        // The virtual is asked here and not in a constructor, where the answer of a derived
        // fixture would not yet be in force.
        display = VirtualDisplay::start({screenWidth, screenHeight, wantsCompositor()}, &error);
        // A fatal failure in SetUp also keeps the body from running, which is why the tests use
        // these pointers without checking them.
        ASSERT_TRUE(display) << error;
        connection = X11Connection::open(loop, display->name().c_str());
        ASSERT_TRUE(connection);
        driver = std::make_unique<X11Driver>(*connection);
    }
    // Asked once, before the server starts; a fixture that overrides it gets a compositor for all
    // its tests.
    virtual bool wantsCompositor() const { return false; }

    uint32_t pixel(xcb_drawable_t drawable, int x, int y) { return driver->pixel(drawable, x, y); }

    // The window another program drags from: it owns the XdndSelection.
    static xcb_window_t dragSource(X11Connection& source) {
        // The window is never mapped. It serves as an id that can own a selection and carry
        // properties; a test that needs the selection takes it itself. The request stays in xcb's
        // buffer until the caller flushes or syncs.
        xcb_window_t window = xcb_generate_id(source.raw());
        // An input-only window must have depth 0 and no border, and XCB_COPY_FROM_PARENT is that
        // 0.
        xcb_create_window(source.raw(), XCB_COPY_FROM_PARENT, window, source.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }
    // A client message about `window`, sent to `to` for the listeners of the mask.
    static void sendMessage(X11Connection& from, xcb_window_t to, xcb_window_t window, const char* type,
                            std::array<uint32_t, 5> data, uint32_t mask = XCB_EVENT_MASK_NO_EVENT) {
        // Zeroed first, so the fields and data words that are not set go out as 0. The event is
        // exactly the 32 bytes that xcb_send_event copies.
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        // Atoms belong to the server and not to a connection, so the number interned through the
        // sender means the same name to the receiver.
        m.type = from.atom(type);
        std::copy(data.begin(), data.end(), m.data.data32);
        // With an empty mask the server delivers the event to the client that created `to`. With a
        // mask it goes to the clients that selected those events on `to`, which is how a message
        // to the root reaches its listeners.
        xcb_send_event(from.raw(), 0, to, mask, reinterpret_cast<const char*>(&m));
        from.flush();
    }
    // An XDND message from the source's window `from` to the panel.
    static void sendDrag(X11Connection& source, xcb_window_t from, xcb_window_t to, const char* message,
                         std::array<uint32_t, 4> data) {
        // The window stands in the message both as the destination and as its subject. The first
        // data word names the source's window, where the receiver learns whom to answer; the
        // caller fills the other four.
        sendMessage(source, to, to, message, {from, data[0], data[1], data[2], data[3]});
    }

    // A panel on screen with the keyboard focus, whose key presses go to the list.
    std::unique_ptr<PanelWindow> keyPanel(X11WindowSystem& system, std::vector<KeyEvent>& keys) {
        // At the top left of the screen, 300 points wide and 100 high.
        auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
        // The handler holds a reference to the caller's vector, so the vector has to outlive the
        // panel. Releases are dropped, and one tap therefore adds one event.
        panel->onKeyEvent = [&keys](const KeyEvent& e) {
            if (e.down) keys.push_back(e);
        };
        // The order counts. The server refuses the focus to a window that is not viewable, so the
        // panel goes on screen first, and makeKey has no effect on a panel that does not accept
        // typing yet.
        panel->orderFront();
        panel->setAcceptsTyping(true);
        panel->makeKey();
        return panel;
    }

    // Lets the server's answers (the Expose after a map) come back and be acted on.
    void settle() {
        // The first sync brings in what the server has sent, the loop then runs the work this has
        // posted, such as a frame, and the second sync carries that work's requests to the server.
        // A pixel or property read afterwards sees the result.
        connection->sync();
        loop.runUntilIdle();
        connection->sync();
    }

    // Counts the rectangles of the window's input shape: 1 for a panel that takes the mouse over
    // its whole area, 0 for one that lets it through, -1 when the query fails. The query travels
    // on the panel's own connection, so the server has handled the shape changes sent before it.
    int inputRectangles(xcb_window_t window) {
        auto* c = connection->raw();
        auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr);
        int n = r ? r->rectangles_len : -1;
        // The caller owns an xcb reply and releases it with free, which accepts null.
        free(r);
        return n;
    }

    // Paints in points and leaves the right half untouched, so it stays transparent. The colour
    // reads back as 0xFFFF3366: full alpha, red 1.0 is 0xFF, green 0.2 × 255 = 51 is 0x33, and
    // blue 0.4 × 255 = 102 is 0x66.
    static void paintLeftHalf(cairo_t* cr, Size size, double) {
        cairo_set_source_rgb(cr, 1.0, 0.2, 0.4);
        cairo_rectangle(cr, 0, 0, size.width / 2, size.height);
        cairo_fill(cr);
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // driver goes before the connection it was given, the connection before its server, and the
    // loop last.
    ManualRunLoop loop;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11Driver> driver;
};

// Checks what the server itself holds for a panel: its attributes, its geometry and its pixels,
// and not just what the panel says of itself. The pixels prove that the alpha channel arrives,
// because the unpainted half reads as 0 in all four bytes.
TEST_F(X11Test, APanelIsATransparentOverrideRedirectWindowWithItsPicture) {
    X11WindowSystem system(*connection);
    // 200 × 100 points with its top left at pixel (100, 50).
    auto panel = system.makePanel(Rect(100, screenHeight - 150, 200, 100));
    // makePanel hands out the general PanelWindow; how frames are sent and counted is known to the
    // X form alone.
    auto* x11 = static_cast<X11PanelWindow*>(panel.get());
    panel->setPainter(paintLeftHalf);
    panel->orderFront();
    settle();

    auto* c = connection->raw();
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, panel->windowNumber()), nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
    free(attributes);
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, panel->windowNumber()), nullptr);
    ASSERT_TRUE(geometry);
    // A depth of 32 bits gives each pixel an alpha byte beside its three colours. The y below is
    // the frame turned over: its top is at 450 + 100 = 550 points, and 600 - 550 = 50.
    EXPECT_EQ(geometry->depth, 32);
    EXPECT_EQ(geometry->x, 100);
    EXPECT_EQ(geometry->y, 50);
    EXPECT_EQ(geometry->width, 200);
    free(geometry);
    EXPECT_TRUE(x11->isTransparent());
    EXPECT_EQ(x11->upload(), X11PanelWindow::Upload::sharedMemory);

    // Column 20 lies in the painted half, which ends at 100, and column 180 in the untouched one.
    EXPECT_EQ(pixel(panel->windowNumber(), 20, 20), 0xFFFF3366u);
    EXPECT_EQ(pixel(panel->windowNumber(), 180, 20), 0x00000000u);

    // Asks coalesce into one frame; moving without resizing paints nothing.
    EXPECT_EQ(x11->paintCount(), 1);
    // The two asks and the move raise the count from 1 to 2: one frame serves both asks, and the
    // move adds none of its own.
    panel->setNeedsDisplay();
    panel->setNeedsDisplay();
    panel->setFrame(Rect(120, screenHeight - 150, 200, 100));
    loop.runUntilIdle();
    EXPECT_EQ(x11->paintCount(), 2);
}

// The server ends under its clients (a logout, a crash): the connection says so once, and the
// program can end with it.
TEST_F(X11Test, AServerThatEndsBreaksTheConnectionOffOnce) {
    // Counts the reports of the loss. The first sync shows that a healthy round trip reports
    // nothing; the server is then stopped while the connection is still open.
    int heard = 0;
    auto subscription = connection->brokeOff.subscribe([&] { ++heard; });
    connection->sync();
    EXPECT_EQ(heard, 0);
    display->stop();
    // The broken socket is noticed at a time the test does not control, so it waits for the
    // report, but no longer than the limit.
    EXPECT_TRUE(loop.waitForPosts([&] { return heard > 0; }, pelko::testing::liveLimit));
    EXPECT_TRUE(connection->hasError());
    // Using the connection after its end has to return rather than hang, and must not report the
    // loss a second time.
    connection->sync();
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);
}

// Runs the basic picture test over the other way of sending, with the same colours expected, so
// both ways have to agree on the layout of a pixel.
TEST_F(X11Test, WithoutSharedMemoryFramesGoThroughTheSocket) {
    // The switch is static and holds for the whole process. It goes back once the first frame is
    // out, since later tests in this process expect shared memory; the panel still reports the way
    // it took.
    X11PanelWindow::allowSharedMemory(false);
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(100, screenHeight - 150, 200, 100));
    panel->setPainter(paintLeftHalf);
    panel->orderFront();
    settle();
    X11PanelWindow::allowSharedMemory(true);
    EXPECT_EQ(static_cast<X11PanelWindow*>(panel.get())->upload(), X11PanelWindow::Upload::socket);
    EXPECT_EQ(pixel(panel->windowNumber(), 20, 20), 0xFFFF3366u);
    EXPECT_EQ(pixel(panel->windowNumber(), 180, 20), 0x00000000u);
}

// At two pixels a point a panel keeps to points: its frame, the picture's size and scale, the
// input shape, the pointer in and around it, a click, the wheel, a drag over it and what a
// partial frame sends all go through the scale. A new scale gives the same frame new pixels and
// a new picture, and an ordinary window its new size and size hints.
TEST_F(X11Test, AtTwoPixelsAPointThePanelKeepsToPoints) {
    // Kept so that the connection can return to its own geometry. The steps below change the scale
    // field alone, so the screen keeps its 800 × 600 pixels while its size in points shrinks to
    // 400 × 300 at scale 2.
    const X11Geometry before = connection->geometry();
    X11Geometry doubled = before;
    doubled.scale = 2;
    connection->setGeometry(doubled);
    // Puts the geometry back on every way out of the test, a failed ASSERT included. It is
    // declared before the window system and the panel and is therefore destroyed after them, so
    // they do not see this last change.
    struct Restore {
        X11Connection& c;
        X11Geometry g;
        ~Restore() { c.setGeometry(g); }
    } restore{*connection, before};
    auto* c = connection->raw();
    // Reads x, y, width and height in pixels as the server has them, or four zeros when there is
    // no reply. The position is relative to the parent, which for these windows is the root.
    auto geometryOf = [&](xcb_window_t w) {
        auto* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        std::array<int, 4> out{};
        if (r) out = {r->x, r->y, r->width, r->height};
        free(r);
        return out;
    };
    X11WindowSystem system(*connection);
    X11GlobalInput input(*connection);
    // 150 × 50 points, its top 150 points up the 300-point-high screen: pixels (100, 300) on.
    auto panel = system.makePanel(Rect(50, 100, 150, 50));
    auto* x11 = static_cast<X11PanelWindow*>(panel.get());
    std::vector<std::pair<Size, double>> painted;
    // The painter works in points whatever the scale is, because the surface carries the device
    // scale that the expectations check. A whole frame reports its full area although it paints
    // half of it, so that the transparent pixels are sent too; a later frame draws and reports one
    // square.
    panel->setPartialPainter([&](cairo_t* cr, Size size, double scale, bool whole) {
        painted.push_back({size, scale});
        double x = 0, y = 0;
        cairo_surface_get_device_scale(cairo_get_target(cr), &x, &y);
        EXPECT_EQ(x, scale);
        EXPECT_EQ(y, scale);
        cairo_set_source_rgb(cr, 1.0, 0.2, 0.4);
        const Rect drawn = whole ? Rect{0, 0, size.width / 2, size.height} : Rect{100, 10, 10, 10};
        cairo_rectangle(cr, drawn.minX(), drawn.minY(), drawn.width(), drawn.height());
        cairo_fill(cr);
        return std::vector<Rect>{whole ? Rect{0, 0, size.width, size.height} : drawn};
    });
    std::vector<MouseEvent> heard;
    panel->onMouseEvent = [&](const MouseEvent& e) {
        if (e.kind == MouseEventKind::down) heard.push_back(e);
    };
    std::vector<ScrollEvent> scrolls;
    panel->onScrollEvent = [&](const ScrollEvent& e) { scrolls.push_back(e); };
    std::vector<Point> dragsAt;
    // Records where the drag is asked about and refuses it, since the test is after the converted
    // point and not the drop.
    panel->acceptsDrag = [&](Point at, const std::vector<std::string>&) {
        dragsAt.push_back(at);
        return false;
    };
    panel->orderFront();
    settle();
    // Twice the points: x 50 becomes 100, and 150 × 50 becomes 300 × 100. The top edge is 300 -
    // (100 + 50) = 150 points down the screen, which is pixel row 300.
    EXPECT_EQ(geometryOf(panel->windowNumber()), (std::array<int, 4>{100, 300, 300, 100}));
    EXPECT_EQ(panel->frame(), Rect(50, 100, 150, 50));
    EXPECT_EQ(panel->backingScale(), 2);
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back(), (std::pair<Size, double>{{150, 50}, 2}));
    // The edge between the halves is at 75 × 2 = 150 pixels, so columns 148 and 152 lie close on
    // either side of it. A picture left at scale 1 would have its edge at 75.
    EXPECT_EQ(pixel(panel->windowNumber(), 148, 50), 0xFFFF3366u);  // the left half is 75 points
    EXPECT_EQ(pixel(panel->windowNumber(), 152, 50), 0x00000000u);
    // Ten points square are twenty pixels square.
    panel->setNeedsDisplay();
    settle();
    // The square at point (100, 10) covers pixels 200 to 219 across and 20 to 39 down, so 400
    // pixels are sent and pixel (201, 21) is inside it.
    EXPECT_EQ(x11->lastUploadPixels(), 20 * 20);
    EXPECT_EQ(pixel(panel->windowNumber(), 201, 21), 0xFFFF3366u);

    // Taking the mouse: the whole window's pixels are its input shape.
    panel->setIgnoresMouseEvents(false);
    settle();
    auto* shape = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, panel->windowNumber(), XCB_SHAPE_SK_INPUT), nullptr);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->rectangles_len, 1);
    const auto* area = xcb_shape_get_rectangles_rectangles(shape);
    EXPECT_EQ((std::array<int, 4>{area->x, area->y, area->width, area->height}), (std::array<int, 4>{0, 0, 300, 100}));
    free(shape);
    // The pointer 10 points into the panel from its top left: 20 pixels on the screen.
    driver->moveTo({60, 140});
    EXPECT_EQ(input.mouseLocation(), (Point{60, 140}));
    driver->click();
    driver->scroll(1);
    loop.runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    // A location in the panel counts down from its top left corner, while the global point and the
    // wheel's location count up from the bottom of the screen.
    EXPECT_EQ(heard[0].location, (Point{10, 10}));
    EXPECT_EQ(heard[0].global, (Point{60, 140}));
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].location, (Point{60, 140}));

    // Another program's drag at root pixel (200, 340): 50 points across, 20 down the panel.
    auto source = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(source);
    const xcb_window_t from = dragSource(*source);
    auto send = [&](const char* message, std::array<uint32_t, 4> data) {
        sendDrag(*source, from, panel->windowNumber(), message, data);
    };
    // The top byte of the first word is the protocol version, 5. The lowest bit is clear, which
    // says that the types are in the message itself, up to three of them, with 0 for an unused
    // place.
    send("XdndEnter", {5u << 24, source->atom("text/uri-list"), 0, 0});
    // The point is packed as x in the upper 16 bits and y in the lower, in root pixels. From the
    // panel's corner at (100, 300) it is 100 and 40 pixels away, so 50 and 20 points.
    send("XdndPosition", {0, (200u << 16) | 340u, XCB_CURRENT_TIME, source->atom("XdndActionCopy")});
    // The source's messages have to be with the server before the panel's connection looks for
    // them; the two connections have no order between them otherwise.
    source->sync();
    settle();
    ASSERT_EQ(dragsAt.size(), 1u);
    EXPECT_EQ(dragsAt[0], (Point{50, 20}));

    // One and a half: the same points, new pixels, and the picture drawn again at that scale.
    X11Geometry larger = before;
    // At 1.5 the screen is 400 points high. The panel's top is 400 - 150 = 250 points down, 375
    // pixels; x is 50 × 1.5 = 75 and the size 225 × 75. The half ends at 112.5 pixels, between the
    // columns 110 and 114.
    larger.scale = 1.5;
    connection->setGeometry(larger);
    settle();
    EXPECT_EQ(geometryOf(panel->windowNumber()), (std::array<int, 4>{75, 375, 225, 75}));
    EXPECT_EQ(painted.back(), (std::pair<Size, double>{{150, 50}, 1.5}));
    EXPECT_EQ(pixel(panel->windowNumber(), 110, 30), 0xFFFF3366u);
    EXPECT_EQ(pixel(panel->windowNumber(), 114, 30), 0x00000000u);

    // An ordinary window keeps its size in points: its pixels and the hints that fix its size.
    auto window = system.makeWindow(Rect(10, 10, 100, 80), {});
    // Reads the size hints as 32-bit words, none when the property is missing, so the size check
    // has to come before a word is picked out. Words 5 and 6 are the least width and height, 7 and
    // 8 the greatest; equal pairs fix the size.
    auto hints = [&] {
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window->windowNumber(), XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
            nullptr);
        std::vector<uint32_t> words;
        if (r)
            words.assign(
                static_cast<const uint32_t*>(xcb_get_property_value(r)),
                static_cast<const uint32_t*>(xcb_get_property_value(r)) + xcb_get_property_value_length(r) / 4);
        free(r);
        return words;
    };
    // The window is made while the scale is 1.5, so its 100 points start as 150 pixels. At scale 2
    // it becomes 200 × 160, and its hints have to move along, or a window manager would hold it to
    // the old size.
    EXPECT_EQ(geometryOf(window->windowNumber())[2], 150);
    connection->setGeometry(doubled);
    settle();
    EXPECT_EQ(geometryOf(window->windowNumber())[2], 200);
    EXPECT_EQ(geometryOf(window->windowNumber())[3], 160);
    auto words = hints();
    ASSERT_EQ(words.size(), 18u);
    EXPECT_EQ((std::array<uint32_t, 4>{words[5], words[6], words[7], words[8]}),
              (std::array<uint32_t, 4>{200, 160, 200, 160}));
    // Back at scale 2 the panel has exactly its first pixels again: the frame is worked out from
    // its points each time, and the step through 1.5 leaves no rounding behind.
    EXPECT_EQ(geometryOf(panel->windowNumber()), (std::array<int, 4>{100, 300, 300, 100}));
}

// A partial painter draws into the pixels the panel kept and the panel sends only what it
// drew, by shared memory and by socket alike (a small change always by socket); a panel shown
// again is drawn whole.
TEST_F(X11Test, APartialPainterSendsOnlyItsRectanglesAndTheRestStays) {
    // The same steps run once for each way of sending, with a new window system and panel, because
    // the way is settled when a panel starts.
    for (bool shared : {true, false}) {
        X11PanelWindow::allowSharedMemory(shared);
        X11WindowSystem system(*connection);
        auto panel = system.makePanel(Rect(100, screenHeight - 150, 200, 100));
        auto* x11 = static_cast<X11PanelWindow*>(panel.get());
        std::vector<bool> asked;
        std::optional<Rect> spot;
        // What the painter does depends on the test's `spot`, which it reads by reference. A whole
        // frame paints the red half and reports everything, a partial one without a spot reports
        // nothing, and one with a spot paints and reports just that in blue.
        panel->setPartialPainter([&](cairo_t* cr, Size size, double scale, bool whole) -> std::vector<Rect> {
            asked.push_back(whole);
            if (whole) {
                paintLeftHalf(cr, size, scale);
                return {{0, 0, size.width, size.height}};
            }
            if (!spot) return {};
            cairo_set_source_rgb(cr, 0.2, 0.4, 1);
            cairo_rectangle(cr, spot->minX(), spot->minY(), spot->width(), spot->height());
            cairo_fill(cr);
            return {*spot};
        });
        panel->orderFront();
        settle();
        // Back to the default once the first frame has been sent; the panel keeps the way it began
        // with, as the next check shows.
        X11PanelWindow::allowSharedMemory(true);
        EXPECT_EQ(x11->upload(), shared ? X11PanelWindow::Upload::sharedMemory : X11PanelWindow::Upload::socket);
        EXPECT_EQ(asked, std::vector<bool>{true});
        EXPECT_EQ(x11->lastUploadPixels(), 200 * 100);

        // Nothing changed: nothing sent.
        panel->setNeedsDisplay();
        settle();
        EXPECT_EQ(x11->lastUploadPixels(), 0);
        // A spot across the halves: only it is sent, and the red half around it stays.
        spot = Rect(90, 40, 20, 10);
        panel->setNeedsDisplay();
        settle();
        // The second frame is the one that drew nothing, the third the one with the spot. Neither
        // was asked to be whole, since the panel still had its pixels.
        EXPECT_EQ(asked, (std::vector<bool>{true, false, false}));
        EXPECT_EQ(x11->lastUploadPixels(), 20 * 10);
        // Expected in the shared memory round as well: a change this small, 200 pixels, goes
        // through the socket either way.
        EXPECT_EQ(x11->lastUploadBy(), X11PanelWindow::Upload::socket);
        EXPECT_EQ(pixel(panel->windowNumber(), 95, 45), 0xFF3366FFu);
        EXPECT_EQ(pixel(panel->windowNumber(), 105, 45), 0xFF3366FFu);
        EXPECT_EQ(pixel(panel->windowNumber(), 85, 45), 0xFFFF3366u);
        EXPECT_EQ(pixel(panel->windowNumber(), 20, 20), 0xFFFF3366u);
        EXPECT_EQ(pixel(panel->windowNumber(), 180, 20), 0x00000000u);

        // Hidden and shown again, its pixels are gone on the server: drawn and sent whole.
        panel->orderOut();
        panel->orderFront();
        settle();
        EXPECT_TRUE(asked.back());
        EXPECT_EQ(x11->lastUploadPixels(), 200 * 100);
        // A whole frame goes by the panel's own way again, unlike the small one before it.
        EXPECT_EQ(x11->lastUploadBy(), x11->upload());
    }
}

// Compares what the server really shows at the pointer, since the panel's own cursor() could be
// right while the picture is not. Each shape must differ from all those seen before it.
TEST_F(X11Test, APanelShowsTheDesktopsPointerForEachShape) {
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(100, screenHeight - 150, 200, 100));
    // The pointer takes its shape from the window under it, and a panel with an empty input shape
    // is not under it. The move puts the pointer at pixel (150, 100), inside the panel's 100 to
    // 300 by 50 to 150.
    panel->setIgnoresMouseEvents(false);
    panel->orderFront();
    driver->moveTo({150, screenHeight - 100});
    settle();
    // What the server shows at the pointer: its size, hot spot and pixels.
    auto shown = [&] {
        auto* c = connection->raw();
        auto* r = xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
        // Waiting for a reply can pull events off the socket into xcb's own queue, where a loop
        // that watches the socket would not notice them; a dispatch is asked for so that they are
        // still handled.
        connection->scheduleDispatch();
        if (!r) return std::vector<uint32_t>{};
        // Size and hot spot go in front of the pixels, so two pointers with the same picture but
        // another hot spot count as different.
        std::vector<uint32_t> out{r->width, r->height, r->xhot, r->yhot};
        auto* px = xcb_xfixes_get_cursor_image_cursor_image(r);
        out.insert(out.end(), px, px + xcb_xfixes_get_cursor_image_cursor_image_length(r));
        free(r);
        return out;
    };
    auto arrow = shown();
    ASSERT_FALSE(arrow.empty());
    std::vector<std::vector<uint32_t>> seen{arrow};
    for (Cursor shape : {Cursor::pointingHand, Cursor::openHand, Cursor::closedHand, Cursor::iBeam}) {
        panel->setCursor(shape);
        settle();
        EXPECT_EQ(panel->cursor(), shape);
        auto now = shown();
        // The list begins with the arrow, so a shape that silently fell back to it is caught here
        // too.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << "shape " << int(shape) << " looks like another";
        seen.push_back(now);
    }
    // Going back has to give the arrow bit for bit as it was before the other shapes.
    panel->setCursor(Cursor::arrow);
    settle();
    EXPECT_EQ(shown(), arrow);
}

// A settings daemon's table as it writes it, in either byte order.
std::string xsettingsTable(bool bigEndian, uint32_t count, const std::string& theme, int32_t doubleClick) {
    std::string out;
    // Writes the low `width` bytes of the value in the chosen order. The serial 7 in 4 bytes gives
    // 07 00 00 00 with the low byte first, and 00 00 00 07 the other way round.
    auto number = [&](uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            int shift = 8 * (bigEndian ? width - 1 - i : i);
            out += char((v >> shift) & 0xff);
        }
    };
    auto padded = [&](const std::string& text) {
        out += text;
        // Fills up to a multiple of four. "Net/IconThemeName" has 17 bytes and gets 3 more; a
        // length that is already a multiple gets none, thanks to the outer remainder.
        out.append((4 - text.size() % 4) % 4, '\0');
    };
    out += char(bigEndian ? 1 : 0);
    out.append(3, '\0');
    number(7, 4);      // serial
    number(count, 4);  // settings
    // The start of each setting: its type, an unused byte, the length of the name without its
    // padding, the padded name, and the serial of its last change, left at 0 here. The value
    // follows in a form that depends on the type.
    auto header = [&](uint8_t type, const std::string& name) {
        out += char(type);
        out += '\0';
        number(uint32_t(name.size()), 2);
        padded(name);
        number(0, 4);
    };
    header(1, "Net/IconThemeName");
    number(uint32_t(theme.size()), 4);
    padded(theme);
    // The colour stands between the two kept settings on purpose: the parser has to step over
    // exactly its four 2-byte parts, or the integer behind it would come out wrong.
    header(2, "Gtk/Color");
    number(0xffff, 2), number(0, 2), number(0, 2), number(0xffff, 2);
    header(0, "Net/DoubleClickTime");
    number(uint32_t(doubleClick), 4);
    return out;
}

// Feeds the parser bytes directly, so it needs no server. It covers both byte orders, a setting
// that is left out, and tables that have to be refused as a whole instead of read in part.
TEST(XSettingsTest, ReadsTextsAndIntegersInEitherByteOrderAndRefusesWhatIsCutShort) {
    for (bool big : {false, true}) {
        auto table = XSettings::parse(xsettingsTable(big, 3, "Papirus-Dark", 400));
        ASSERT_TRUE(table) << big;
        EXPECT_EQ(table->text("Net/IconThemeName"), "Papirus-Dark");
        EXPECT_EQ(std::get<int32_t>(table->values.at("Net/DoubleClickTime")), 400);
        EXPECT_FALSE(table->values.count("Gtk/Color"));
        // A setting of the other kind counts as absent: asking for an integer as a text gives
        // none, not its digits.
        EXPECT_FALSE(table->text("Net/DoubleClickTime"));
    }
    std::string whole = xsettingsTable(false, 3, "Adwaita", 400);
    // The cuts fall on an empty table, inside the first four bytes, one byte past the 12-byte
    // head, and in the last integer, so that each stage of the reading runs out once.
    for (size_t cut : {size_t(0), size_t(3), size_t(13), whole.size() - 1})
        EXPECT_FALSE(XSettings::parse(whole.substr(0, cut))) << cut;
    EXPECT_FALSE(XSettings::parse(xsettingsTable(false, 4, "Adwaita", 400))) << "claims one more than it has";
    std::string badOrder = whole;
    // The first byte may be 0 or 1; another value leaves the order of all that follows unknown.
    badOrder[0] = 7;
    EXPECT_FALSE(XSettings::parse(badOrder));
}

// Plays a daemon on a second connection, as the reader finds it from outside: through the owner of
// the selection to its window, and from there to the property with the table.
TEST_F(X11Test, TheSettingsComeFromTheDaemonThatOwnsTheSelection) {
    EXPECT_FALSE(XSettings::read(*connection)) << "no daemon yet";
    // The daemon: another client whose window owns the screen's settings selection.
    auto daemon = X11Connection::open(loop, display->name().c_str());
    xcb_window_t window = xcb_generate_id(daemon->raw());
    xcb_create_window(daemon->raw(), XCB_COPY_FROM_PARENT, window, daemon->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t settings = daemon->atom("_XSETTINGS_SETTINGS");
    std::string table = xsettingsTable(false, 3, "Adwaita", 400);
    // The same atom names the property and its type. The items are single bytes, so the count is
    // the table's length in bytes.
    xcb_change_property(daemon->raw(), XCB_PROP_MODE_REPLACE, window, settings, settings, 8, uint32_t(table.size()),
                        table.data());
    // The name ends in the number of the screen, 0. The table is written before the selection is
    // taken, so a reader who finds the owner also finds its table.
    xcb_set_selection_owner(daemon->raw(), window, daemon->atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    // Makes sure the server has handled the daemon's requests before the other connection asks; it
    // keeps order within one connection but not between two.
    daemon->sync();
    auto read = XSettings::read(*connection);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text("Net/IconThemeName"), "Adwaita");
}

// A settings daemon's table of integers and texts, little-endian.
std::string xsettingsOf(const std::vector<std::pair<std::string, std::variant<int32_t, std::string>>>& entries) {
    std::string out;
    auto number = [&](uint32_t v, int width) {
        for (int i = 0; i < width; ++i) out += char((v >> (8 * i)) & 0xff);
    };
    auto padded = [&](const std::string& text) {
        out += text;
        out.append((4 - text.size() % 4) % 4, '\0');
    };
    // Four zeros at once: the mark for the low byte first, and the three bytes of padding after
    // it.
    out.append(4, '\0');
    number(1, 4);
    number(uint32_t(entries.size()), 4);
    for (const auto& [name, value] : entries) {
        // The type byte is 0 for an integer and 1 for a text. The integer then takes 4 bytes, the
        // text its length and its padded bytes.
        out += char(std::holds_alternative<int32_t>(value) ? 0 : 1);
        out += '\0';
        number(uint32_t(name.size()), 2);
        padded(name);
        number(0, 4);
        if (auto* i = std::get_if<int32_t>(&value)) {
            number(uint32_t(*i), 4);
        } else {
            number(uint32_t(std::get<std::string>(value).size()), 4);
            padded(std::get<std::string>(value));
        }
    }
    return out;
}

// One text holds the good and the bad cases together: a tab or spaces after the colon, spaces and
// a carriage return at the end, a comment, a line without a colon, one without a name, and a last
// line without a newline.
TEST(XResourcesTest, ReadsWholeNamesAndTheirValuesAndSkipsTheRest) {
    auto r = XResources::parse(
        "Xft.dpi:\t192\n! a comment\nXcursor.size:  48  \r\n*customization: -color\nno colon here\n:\tnameless\n"
        "Xcursor.theme:\tAdwaita\nXft.dpi:\t96\nXft.hinting:\t1.5x");
    EXPECT_EQ(r.value("Xcursor.theme"), "Adwaita");
    EXPECT_EQ(r.number("Xcursor.size"), 48);
    EXPECT_EQ(r.number("Xft.dpi"), 96) << "the last line of a name holds, as xrdb merges";
    // The wildcard line is kept under its literal name. It is found when asked for in just that
    // spelling and stands in for no other name.
    EXPECT_EQ(r.value("*customization"), "-color");
    EXPECT_FALSE(r.number("Xft.hinting")) << "a number as a whole or none";
    EXPECT_FALSE(r.value("no colon here"));
    // Five names remain: Xft.dpi once although it has two lines, Xcursor.size, *customization,
    // Xcursor.theme and Xft.hinting, whose value is kept as text although it is no number.
    EXPECT_EQ(r.values.size(), 5u);
    EXPECT_TRUE(XResources::parse("").values.empty());
}

// The scale comes from the daemon that owns the settings selection, else from the root's
// resources, and follows both as they change: a daemon that comes, changes its table and goes.
// The connection, a panel and its pointer follow each step.
TEST_F(X11Test, TheScaleFollowsTheSettingsDaemonAndTheResources) {
    // Taken out of the environment while the test runs, so that the settings of the machine it
    // runs on do not decide the scale or the pointer.
    pelko::testing::ScopedEnv noOverride("PELKO_SCALE", nullptr), noSize("XCURSOR_SIZE", nullptr),
        noTheme("XCURSOR_THEME", nullptr);
    auto other = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(other);
    auto* o = other->raw();
    auto setResources = [&](const std::string& text) {
        xcb_change_property(o, XCB_PROP_MODE_REPLACE, other->root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                            uint32_t(text.size()), text.data());
        other->sync();
    };
    // 144 DPI over the usual 96 is 1.5. It is set and synced before the scale object is made,
    // which therefore has it from the start, without a turn of the loop.
    setResources("Xft.dpi:\t144\n");
    X11DesktopScale scale(*connection);
    EXPECT_EQ(scale.scale(), 1.5);
    EXPECT_EQ(connection->geometry().scale, 1.5);
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(100, 100, 100, 50));
    panel->setIgnoresMouseEvents(false);
    panel->orderFront();
    driver->moveTo({150, 125});
    settle();
    auto width = [&] {
        auto* r = xcb_get_geometry_reply(connection->raw(), xcb_get_geometry(connection->raw(), panel->windowNumber()),
                                         nullptr);
        int w = r ? r->width : 0;
        free(r);
        return w;
    };
    // The pointer's picture can be read as the panel's only while the pointer is over it. Each
    // scale moves the panel to other pixels, so the pointer is taken to the same point again
    // before each look.
    auto cursorWidth = [&] {
        // Over the panel's middle, wherever the scale put it.
        driver->moveTo({150, 125});
        settle();
        auto* r = xcb_xfixes_get_cursor_image_reply(connection->raw(), xcb_xfixes_get_cursor_image(connection->raw()),
                                                    nullptr);
        int w = r ? r->width : 0;
        free(r);
        return w;
    };
    // Lets both connections work until the scale is the wanted one, for at most 5 seconds. The
    // wanted values, such as 1.25 and 1.5, are exact in binary, so comparing with == is sound.
    auto until = [&](double wanted) {
        return X11Driver::waitUntil(
            [&] {
                other->sync();
                settle();
                return scale.scale() == wanted;
            },
            5);
    };
    EXPECT_EQ(width(), 150);

    // The daemon takes the selection and says so to the root's listeners.
    xcb_window_t daemon = xcb_generate_id(o);
    xcb_create_window(o, XCB_COPY_FROM_PARENT, daemon, other->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t table = other->atom("_XSETTINGS_SETTINGS"), selection = other->atom("_XSETTINGS_S0");
    auto setTable = [&](const std::string& bytes) {
        xcb_change_property(o, XCB_PROP_MODE_REPLACE, daemon, table, table, 8, uint32_t(bytes.size()), bytes.data());
        other->sync();
    };
    // The DPI entries are in 1024ths: 192 × 1024 stands for 192, which over 96 is 2, in agreement
    // with the window factor of 2.
    setTable(xsettingsOf({{"Gdk/WindowScalingFactor", 2}, {"Gdk/UnscaledDPI", 96 * 1024}, {"Xft/DPI", 192 * 1024}}));
    // The table is already on the window when the selection is taken and announced, so a listener
    // who reads it on hearing the message finds it complete. The message carries the time, the
    // selection and the new owner.
    xcb_set_selection_owner(o, daemon, selection, XCB_CURRENT_TIME);
    sendMessage(*other, other->root(), other->root(), "MANAGER", {XCB_CURRENT_TIME, selection, daemon, 0, 0},
                XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    ASSERT_TRUE(until(2));
    EXPECT_EQ(width(), 200);
    // The pointer over the panel, at the theme's size for the scale (Adwaita's, which setup installs).
    ASSERT_TRUE(X11Cursors(*connection, {}).find("default")) << "no cursor theme";
    EXPECT_EQ(cursorWidth(), 48);

    // A new table: a fractional scale from the DPI alone, and the pointer's size named at it.
    setTable(xsettingsOf({{"Xft/DPI", 120 * 1024}, {"Gtk/CursorThemeSize", 44}}));
    ASSERT_TRUE(until(1.25));
    EXPECT_EQ(width(), 125);
    EXPECT_EQ(connection->cursorStyle().pixels, 44);
    EXPECT_EQ(cursorWidth(), 48) << "the theme's size nearest 44";

    // The daemon goes: the resources again, and then their change.
    xcb_destroy_window(o, daemon);
    ASSERT_TRUE(until(1.5));
    setResources("Xft.dpi:\t96\n");
    ASSERT_TRUE(until(1));
    EXPECT_EQ(width(), 100);
    // With no size named anywhere the pointer is 24 pixels at scale 1, which fits the 48 seen at
    // scale 2.
    EXPECT_EQ(connection->cursorStyle().pixels, 24);
    EXPECT_EQ(cursorWidth(), 24);
    // In points the frame has stayed the same through all the steps; just its pixels changed.
    EXPECT_EQ(panel->frame(), Rect(100, 100, 100, 50));
}

// Switches the mouse on and off and reads the shape from the server each time. The later reads
// need no sync, as the change and the query go through the same connection in order.
TEST_F(X11Test, IgnoringTheMouseEmptiesTheInputShape) {
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
    panel->orderFront();
    connection->sync();
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_EQ(inputRectangles(panel->windowNumber()), 0);
    panel->setIgnoresMouseEvents(false);
    EXPECT_EQ(inputRectangles(panel->windowNumber()), 1);
    panel->setIgnoresMouseEvents(true);
    EXPECT_EQ(inputRectangles(panel->windowNumber()), 0);
}

// Clicks the same spot twice, before and after the panel takes the mouse, so the setting alone
// makes the difference. The point (40, 570) is 30 points below the top of the screen, and so of
// the panel.
TEST_F(X11Test, ClicksReachThePanelOnlyWhileItTakesTheMouse) {
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
    std::vector<MouseEvent> heard;
    panel->onMouseEvent = [&](const MouseEvent& e) {
        if (e.kind == MouseEventKind::down) heard.push_back(e);
    };
    panel->orderFront();
    auto click = [&] {
        driver->moveTo({40, screenHeight - 30});
        driver->click();
        loop.runUntilIdle();
    };
    click();
    // The server passed the click through the empty input shape, so the panel was not even told of
    // it.
    EXPECT_TRUE(heard.empty());
    panel->setIgnoresMouseEvents(false);
    click();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].button, MouseButton::left);
    EXPECT_EQ(heard[0].location, (Point{40, 30}));
    EXPECT_EQ(heard[0].global, (Point{40, screenHeight - 30}));

    // The wheel over it scrolls its content.
    std::vector<ScrollEvent> scrolls;
    panel->onScrollEvent = [&](const ScrollEvent& e) { scrolls.push_back(e); };
    driver->scroll(1);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].scrollingDeltaY, wheelStep);
    // A panel reports each wheel step by itself, without a beginning or an end; the global monitor
    // is the one that groups steps into phases.
    EXPECT_EQ(scrolls[0].phase, ScrollPhase::none);
    EXPECT_EQ(scrolls[0].location, (Point{40, screenHeight - 30}));
    EXPECT_EQ(heard.size(), 1u);  // not a click
}

// Asks the server who has the focus at each step, besides the panel's own view. The first makeKey
// comes too early and has to leave the focus where it is.
TEST_F(X11Test, ThePanelTakesTheFocusOnlyWhileItAcceptsTyping) {
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
    panel->orderFront();
    auto focus = [&] {
        auto* c = connection->raw();
        auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        xcb_window_t f = r ? r->focus : 0;
        free(r);
        return f;
    };
    panel->makeKey();
    EXPECT_NE(focus(), panel->windowNumber());
    panel->setAcceptsTyping(true);
    panel->makeKey();
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_EQ(focus(), panel->windowNumber());
    // Giving up typing also gives up the focus at once, without a further call, yet the panel
    // stays on screen.
    panel->setAcceptsTyping(false);
    EXPECT_FALSE(panel->isKeyWindow());
    EXPECT_NE(focus(), panel->windowNumber());
    EXPECT_TRUE(panel->isVisible());
}

// An ordinary window: what a window manager reads of it, its focus, and its close button
// (the test sends what a window manager sends).
TEST_F(X11Test, AnOrdinaryWindowDescribesItselfTakesTheFocusAndAsksToClose) {
    X11WindowSystem system(*connection);
    WindowStyle style;
    style.title = "Pelko Settings";
    style.iconSize = 2;
    // Four pixels, row by row, with alpha in the top byte. On the window the icon property has the
    // width and height in front of them, 2 and 2.
    style.icon = {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff};
    auto window = system.makeWindow(Rect(100, 100, 300, 200), style);
    const xcb_window_t id = window->windowNumber();
    auto* c = connection->raw();
    // Returns the property both as bytes and as 32-bit words, for the caller to pick. The type is
    // part of the question: a property stored under another type comes back without a value, so
    // the checks cover the types too.
    auto property = [&](const char* name, xcb_atom_t type) {
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, id, connection->atom(name), type, 0, 1024), nullptr);
        std::vector<uint32_t> words;
        std::string text;
        if (r) {
            int n = xcb_get_property_value_length(r);
            const auto* data = static_cast<const char*>(xcb_get_property_value(r));
            text.assign(data, size_t(n));
            if (r->format == 32)
                words.assign(static_cast<const uint32_t*>(xcb_get_property_value(r)),
                             static_cast<const uint32_t*>(xcb_get_property_value(r)) + n / 4);
            free(r);
        }
        return std::make_pair(text, words);
    };
    EXPECT_EQ(property("_NET_WM_NAME", connection->atom("UTF8_STRING")).first, "Pelko Settings");
    // Two texts, each with its own ending zero, 6 + 6 = 12 bytes. The length has to be given,
    // since a plain literal would end at the first zero.
    EXPECT_EQ(property("WM_CLASS", XCB_ATOM_STRING).first, std::string("pelko\0Pelko\0", 12));
    EXPECT_EQ(property("_NET_WM_PID", XCB_ATOM_CARDINAL).second, std::vector<uint32_t>{uint32_t(getpid())});
    EXPECT_EQ(property("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).second,
              std::vector<uint32_t>{connection->atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    EXPECT_EQ(property("_NET_WM_ICON", XCB_ATOM_CARDINAL).second,
              (std::vector<uint32_t>{2, 2, 0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff}));
    auto hints = property("WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS).second;
    ASSERT_EQ(hints.size(), 18u);
    EXPECT_EQ(hints[5], 300u);  // the least width is the most: not resizable
    EXPECT_EQ(hints[7], 300u);
    EXPECT_EQ(hints[8], 200u);
    auto protocols = property("WM_PROTOCOLS", XCB_ATOM_ATOM).second;
    // Without this entry a window manager has no way to ask, and would close the window by cutting
    // off its program.
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), connection->atom("WM_DELETE_WINDOW")), protocols.end());

    // Not override-redirect, so a window manager frames it; it takes clicks as they come.
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(attributes->override_redirect);
    free(attributes);
    EXPECT_FALSE(window->ignoresMouseEvents());

    std::vector<bool> keyChanges;
    window->onKeyChange = [&](bool key) { keyChanges.push_back(key); };
    window->orderFront();
    window->makeKey();
    settle();
    EXPECT_TRUE(window->isKeyWindow());
    // Exactly one change is told, although the window was brought up and made key in two calls.
    EXPECT_EQ(keyChanges, std::vector<bool>{true});
    EXPECT_EQ(window->frame(), Rect(100, 100, 300, 200));

    int closes = 0;
    window->onCloseRequest = [&] { ++closes; };
    // The message a window manager sends for the close button: of type WM_PROTOCOLS, with the wish
    // in its first word. The empty mask takes it to the client that made the window, which is this
    // same connection.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = id;
    close.type = connection->atom("WM_PROTOCOLS");
    close.data.data32[0] = connection->atom("WM_DELETE_WINDOW");
    xcb_send_event(c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window->isVisible());  // its owner decides
}

// Types through the server with key codes looked up in its layout, so the whole way from a key
// code to a text is covered, with and without a modifier.
TEST_F(X11Test, TheKeyPanelHearsTypedTextAndShortcuts) {
    X11WindowSystem system(*connection);
    std::vector<KeyEvent> keys;
    auto panel = keyPanel(system, keys);
    const auto& keyboard = system.keyboard();
    ASSERT_TRUE(keyboard.isAvailable());
    xcb_keycode_t a = keyboard.keycodeFor(0x61), shift = keyboard.keycodeFor(0xffe1),
                  control = keyboard.keycodeFor(0xffe3);
    ASSERT_TRUE(a && shift && control);
    // Presses all the keys in order and then releases them in the same order. With {shift, a},
    // shift is still down when the a goes down, and that press is the one that counts.
    auto press = [&](std::initializer_list<xcb_keycode_t> held) {
        for (auto k : held) driver->key(k, true);
        for (auto k : held) driver->key(k, false);
    };
    press({a});
    press({shift, a});
    press({control, a});
    std::vector<KeyEvent> typed;
    // The held modifiers are keys as well and can have events of their own in the list, so just
    // the presses of the a are kept.
    for (auto& k : keys)
        if (k.keycode == a) typed.push_back(k);
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_EQ(typed[0].text, "a");
    EXPECT_EQ(typed[1].text, "A");
    EXPECT_EQ(typed[1].modifiers, KeyModifiers::shift);
    // With Control the key types no text, but its symbol and modifier are told, so it can serve as
    // a shortcut. Control arrives as the command modifier.
    EXPECT_EQ(typed[2].text, "");
    EXPECT_EQ(typed[2].keysym, 0x61u);
    EXPECT_EQ(typed[2].modifiers, KeyModifiers::command);
}

// Needs two keys that a plain server does not have, so it borrows unused key codes and gives them
// symbols. A third code stays without one, to show that such a press is heard but types nothing.
TEST_F(X11Test, DeadKeysAndComposeTypeOneCharacterAndAKeyWithoutASymbolTypesNothing) {
    X11WindowSystem system(*connection);
    std::vector<KeyEvent> keys;
    auto panel = keyPanel(system, keys);
    auto& keyboard = system.keyboard();
    ASSERT_TRUE(keyboard.composes());
    // The server's layout has neither key: another program maps them to spare key codes, and
    // the keyboard follows the new map.
    auto* c = connection->raw();
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    ASSERT_TRUE(map);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    std::vector<xcb_keycode_t> spare;
    // Walks down from the highest code and takes the first three whose symbols are all 0. The list
    // is flat, with a fixed number of symbols per code: with a lowest code of 8 and 7 symbols
    // each, code 10 starts at (10 - 8) × 7 = 14.
    for (int k = setup->max_keycode; k >= setup->min_keycode && spare.size() < 3; --k) {
        bool empty = true;
        for (int i = 0; i < map->keysyms_per_keycode; ++i)
            empty = empty && syms[(k - setup->min_keycode) * map->keysyms_per_keycode + i] == 0;
        if (empty) spare.push_back(xcb_keycode_t(k));
    }
    // The symbols lie inside the reply, so it can be freed only after the search.
    free(map);
    ASSERT_EQ(spare.size(), 3u);
    auto other = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(other);
    // Each symbol is given twice, for the plain and the shifted place, so Shift does not change
    // what these keys mean.
    const xcb_keysym_t multi[] = {0xff20, 0xff20}, deadAcute[] = {0xfe51, 0xfe51};
    xcb_change_keyboard_mapping(other->raw(), 1, spare[0], 2, multi);
    xcb_change_keyboard_mapping(other->raw(), 1, spare[1], 2, deadAcute);
    other->sync();
    // The server tells its clients of the new map in its own time. A key pressed before the
    // panel's keyboard has followed would still be looked up in the old one.
    ASSERT_TRUE(X11Driver::waitUntil(
        [&] {
            settle();
            return keyboard.keycodeFor(0xfe51) == spare[1];
        },
        5));
    xcb_keycode_t e = keyboard.keycodeFor('e'), apostrophe = keyboard.keycodeFor('\''),
                  shift = keyboard.keycodeFor(0xffe1);
    auto tap = [&](xcb_keycode_t k) {
        driver->key(k, true);
        driver->key(k, false);
        settle();
    };
    // The first sequence is compose, apostrophe, e; the second is the dead accent followed by a
    // shifted e.
    tap(spare[0]);
    tap(apostrophe);
    tap(e);
    tap(spare[1]);
    driver->key(shift, true);  // a modifier on the way keeps the sequence going
    tap(e);
    driver->key(shift, false);
    tap(spare[2]);  // no symbol at all
    std::string typed;
    // Joins the texts of all the presses. Two characters of two bytes each and nothing else shows
    // that the keys which start or continue a sequence type nothing themselves.
    for (auto& k : keys) typed += k.text;
    EXPECT_EQ(typed, "\xC3\xA9\xC3\x89");  // é, then É
    EXPECT_EQ(keys.back().keysym, 0u);
    EXPECT_EQ(keys.back().text, "");
}

// No panel is involved here: the monitors hear the pointer wherever it is, over the bare root in
// this case.
TEST_F(X11Test, GlobalMonitorsHearMovesPressesAndWheelSteps) {
    X11GlobalInput input(*connection);
    std::vector<Point> moves;
    std::vector<ButtonEvent> downs;
    std::vector<ScrollEvent> scrolls;
    auto a = input.mouseMoved.subscribe([&](Point p) { moves.push_back(p); });
    auto b = input.mouseDown.subscribe([&](const ButtonEvent& e) { downs.push_back(e); });
    auto d = input.scrolled.subscribe([&](const ScrollEvent& e) { scrolls.push_back(e); });
    driver->moveTo({300, screenHeight - 200});
    loop.runUntilIdle();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (Point{300, screenHeight - 200}));
    EXPECT_EQ(input.mouseLocation(), (Point{300, screenHeight - 200}));

    driver->press();
    // Asked while the button is down, and again after the release below, where no button may be
    // left over.
    EXPECT_EQ(input.pressedMouseButtons(), MouseButtons::left);
    driver->release();
    driver->scroll(-2);
    loop.runUntilIdle();
    EXPECT_EQ(input.pressedMouseButtons(), 0u);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].button, MouseButton::left);
    // Two steps of the wheel are two events, each with one step's distance and the sign of its
    // direction. The first opens a scroll and the second continues it.
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].phase, ScrollPhase::began);
    EXPECT_EQ(scrolls[1].phase, ScrollPhase::changed);
    EXPECT_EQ(scrolls[0].scrollingDeltaY, -wheelStep);
    EXPECT_EQ(scrolls[0].location, (Point{300, screenHeight - 200}));
    // A wheel does not say when it is done, so a pause longer than the gap ends the scroll. The
    // loop's clock is moved by hand to just past it, and no real time is spent.
    loop.advance(ScrollPhases::gap + 0.01);
    ASSERT_EQ(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[2].phase, ScrollPhase::ended);
}

// Follows drags it takes no part in: the change count goes up whenever the drag selection is
// taken, and the types come from the source's list or, later, from the message that enters the
// panel.
TEST_F(X11Test, EveryDragMovesTheChangeCountAndTellsItsTypes) {
    X11DragPasteboard pasteboard(*connection);
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
    panel->orderFront();
    connection->sync();

    // Another program starts a drag of files.
    auto source = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(source);
    auto* s = source->raw();
    xcb_window_t window = dragSource(*source);
    xcb_atom_t types[] = {source->atom("text/uri-list"), source->atom("text/plain"), source->atom("UTF8_STRING"),
                          source->atom("STRING")};
    xcb_change_property(s, XCB_PROP_MODE_REPLACE, window, source->atom("XdndTypeList"), XCB_ATOM_ATOM, 32, 4, types);
    // Taking the selection again counts as a new drag even for the same window, so the count goes
    // to 2. The source syncs first, so that the server has the change when the other connection
    // listens.
    auto startDrag = [&] {
        xcb_set_selection_owner(s, window, source->atom("XdndSelection"), XCB_CURRENT_TIME);
        source->sync();
        connection->sync();
    };
    startDrag();
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_TRUE(pasteboard.hasFileURLs());
    EXPECT_EQ(pasteboard.types().size(), 4u);
    startDrag();
    EXPECT_EQ(pasteboard.changeCount(), 2);

    // It enters the panel offering plain text only.
    xcb_client_message_event_t enter{};
    enter.response_type = XCB_CLIENT_MESSAGE;
    enter.format = 32;
    enter.window = panel->windowNumber();
    enter.type = source->atom("XdndEnter");
    enter.data.data32[0] = window;
    // The version alone, with the lowest bit clear: the types are those in the message. They
    // replace the four still listed on the source's window, so the files are no longer on offer.
    enter.data.data32[1] = 5u << 24;
    enter.data.data32[2] = source->atom("text/plain");
    xcb_send_event(s, 0, panel->windowNumber(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&enter));
    source->sync();
    connection->sync();
    EXPECT_EQ(pasteboard.enterCount(), 1);
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"text/plain"});
    EXPECT_FALSE(pasteboard.hasFileURLs());
}

// Another program drags files onto a panel, as XDND has it: the panel says whether the spot
// takes the drag's types, asks the source for its text/uri-list once it is dropped, hands the
// addresses over and tells the source how it ended. A refused spot never asks for the data.
TEST_F(X11Test, APanelTakesAFileDropWhereItsViewsAcceptOne) {
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
    std::vector<Point> asked;
    std::vector<std::string> dropped;
    Point droppedAt;
    panel->acceptsDrag = [&](Point at, const std::vector<std::string>& types) {
        asked.push_back(at);
        // Both have to hold: the left half of the 300-point panel, and a drag that offers a list
        // of addresses.
        return at.x < 150 && std::find(types.begin(), types.end(), "text/uri-list") != types.end();
    };
    panel->dropURIs = [&](Point at, const std::vector<std::string>& uris) {
        droppedAt = at;
        dropped = uris;
        return true;
    };
    panel->orderFront();
    settle();

    auto source = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(source);
    auto* s = source->raw();
    const xcb_window_t window = dragSource(*source);
    xcb_set_selection_owner(s, window, source->atom("XdndSelection"), XCB_CURRENT_TIME);
    // The first line is a comment, which the list format allows and the panel has to leave out.
    // The lines end in a carriage return and a newline, and %20 is there to show that escapes are
    // handed over as they are.
    const std::string list = "# from a file manager\r\nfile:///home/u/a%20b.txt\r\nfile:///home/u/c.pdf\r\n";
    int requests = 0;
    std::vector<std::pair<std::string, std::array<uint32_t, 5>>> replies;
    auto answers = source->events.subscribe([&](xcb_generic_event_t* event) {
        // The top bit marks an event that another client sent. It is cleared for the comparison,
        // or none of the panel's messages would match its type.
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            std::array<uint32_t, 5> data;
            std::copy(m->data.data32, m->data.data32 + 5, data.begin());
            replies.push_back({source->atomName(m->type), data});
            return;
        }
        if (type != XCB_SELECTION_REQUEST) return;
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        ++requests;
        // The data has to be on the asker's window before the notice goes out, because the notice
        // is what makes the asker read it.
        xcb_change_property(s, XCB_PROP_MODE_REPLACE, request->requestor, request->property, request->target, 8,
                            uint32_t(list.size()), list.data());
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request->requestor, notify.selection = request->selection;
        notify.target = request->target, notify.property = request->property, notify.time = request->time;
        xcb_send_event(s, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        source->flush();
    });
    auto send = [&](const char* message, std::array<uint32_t, 4> data) {
        sendDrag(*source, window, panel->windowNumber(), message, data);
    };
    // Waits until so many replies have come in all, counted from the start of the test and not
    // from the last wait. Both connections are synced in each round, since a message and its
    // answer cross from one to the other.
    auto turn = [&](size_t replyCount) {
        return loop.runWhileWaiting(
            [&] {
                connection->sync();
                source->sync();
                return replies.size() >= replyCount;
            },
            5);
    };
    const uint32_t copy = source->atom("XdndActionCopy");
    const auto& g = connection->geometry();
    // The root counts y downward in pixels: with the bottom at 600 and scale 1 this is 600 - 560 =
    // 40.
    const auto rootY = uint32_t(g.primaryBottom - (screenHeight - 40) * g.scale);  // 40 points down the panel

    // Over the refused half: no, and a drop there is finished without asking for the files.
    send("XdndEnter", {5u << 24, source->atom("text/uri-list"), source->atom("text/plain"), 0});
    send("XdndPosition", {0, (250u << 16) | rootY, XCB_CURRENT_TIME, copy});
    ASSERT_TRUE(turn(1));
    EXPECT_EQ(replies[0].first, "XdndStatus");
    // The lowest bit of the second word is the yes or no, in the status and in the finish alike.
    EXPECT_EQ(replies[0].second[1] & 1, 0u);
    EXPECT_EQ(asked.back().x, 250 / g.scale);
    // The source is told that the drag is finished even after a refusal, so it does not wait for
    // an answer.
    send("XdndDrop", {0, XCB_CURRENT_TIME, 0});
    ASSERT_TRUE(turn(2));
    EXPECT_EQ(replies[1].first, "XdndFinished");
    EXPECT_EQ(replies[1].second[1] & 1, 0u);
    EXPECT_EQ(requests, 0);

    // Over the taking half: yes with a copy, then the list is asked for and handed over.
    send("XdndEnter", {5u << 24, source->atom("text/uri-list"), 0, 0});
    send("XdndPosition", {0, (60u << 16) | rootY, XCB_CURRENT_TIME, copy});
    ASSERT_TRUE(turn(3));
    EXPECT_EQ(replies[2].second[1] & 1, 1u);
    EXPECT_EQ(replies[2].second[4], copy);
    // The finish comes after the list was fetched and handed over, so by the fourth reply the
    // single request and the addresses can be checked. It repeats the action that was carried out.
    send("XdndDrop", {0, XCB_CURRENT_TIME, 0});
    ASSERT_TRUE(turn(4));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(replies[3].first, "XdndFinished");
    EXPECT_EQ(replies[3].second[1] & 1, 1u);
    EXPECT_EQ(replies[3].second[2], copy);
    EXPECT_EQ(dropped, (std::vector<std::string>{"file:///home/u/a%20b.txt", "file:///home/u/c.pdf"}));
    EXPECT_NEAR(droppedAt.x, 60 / g.scale, 1e-9);
    EXPECT_NEAR(droppedAt.y, 40, 1e-9);
}

// Files dragged out of a panel into another program's window: it hears the drag enter and
// move, accepts it, and gets the addresses as a text/uri-list once it is dropped; a release
// over nothing that takes drags ends the drag without a drop.
TEST_F(X11Test, FilesDraggedOutOfAPanelDropIntoAnotherProgram) {
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
    panel->setIgnoresMouseEvents(false);
    panel->orderFront();
    settle();

    auto other = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(other);
    auto* o = other->raw();
    const xcb_window_t target = xcb_generate_id(o);
    const uint32_t redirect = 1;
    // The window covers the root's pixels from 400 to 600 across and 200 to 400 down. It is
    // override-redirect, so it appears right there without a window manager.
    xcb_create_window(o, XCB_COPY_FROM_PARENT, target, other->root(), 400, 200, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &redirect);
    const uint32_t version = 5;
    // This property is what shows a source that the window takes drags, and in which version of
    // the protocol.
    xcb_change_property(o, XCB_PROP_MODE_REPLACE, target, other->atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(o, target);
    other->sync();

    std::vector<std::string> heard;
    std::string received;
    // The receiver's half of the protocol: it says yes with a copy to each position, asks for the
    // list when the drop comes, and reports the end once it has read it.
    auto answers = other->events.subscribe([&](xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & ~0x80;
        auto reply = [&](xcb_window_t source, const char* message, uint32_t flags, uint32_t d2, uint32_t d4) {
            xcb_client_message_event_t m{};
            m.response_type = XCB_CLIENT_MESSAGE;
            m.format = 32;
            m.window = source;
            m.type = other->atom(message);
            m.data.data32[0] = target;
            m.data.data32[1] = flags;
            m.data.data32[2] = d2;
            m.data.data32[4] = d4;
            xcb_send_event(o, 0, source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
            other->flush();
        };
        if (type == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            const std::string name = other->atomName(m->type);
            heard.push_back(name);
            const uint32_t copy = other->atom("XdndActionCopy");
            if (name == "XdndPosition") reply(m->data.data32[0], "XdndStatus", 1, 0, copy);
            if (name == "XdndDrop") {
                // The data is asked for with the time from the drop message, and delivered into
                // the property named DROPPED on the target window.
                xcb_convert_selection(o, target, other->atom("XdndSelection"), other->atom("text/uri-list"),
                                      other->atom("DROPPED"), m->data.data32[2]);
                other->flush();
            }
        } else if (type == XCB_SELECTION_NOTIFY) {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            // The 1 deletes the property once it has been read in full, so it does not stay on the
            // window.
            auto* r = xcb_get_property_reply(
                o, xcb_get_property(o, 1, target, n->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
            if (r) {
                received.assign(static_cast<const char*>(xcb_get_property_value(r)),
                                size_t(xcb_get_property_value_length(r)));
                free(r);
            }
            reply(panel->windowNumber(), "XdndFinished", 1, other->atom("XdndActionCopy"), 0);
        }
    });
    auto until = [&](const std::function<bool()>& done) {
        return loop.runWhileWaiting(
            [&] {
                connection->sync();
                other->sync();
                return done();
            },
            5);
    };

    X11Driver driver(*connection);
    const auto& g = connection->geometry();
    // Turns root pixels into the driver's points: at scale 1 with the bottom at 600, pixel (480,
    // 280) is the point (480, 320).
    auto at = [&](int x, int y) { return Point{x / g.scale, (g.primaryBottom - y) / g.scale}; };
    driver.moveTo(at(50, 50));
    driver.press();
    settle();
    // The drag is begun with the button held down and the press already heard, as it would be from
    // a handler in the panel.
    ASSERT_TRUE(panel->beginDragOut({"file:///home/u/a%20b.txt", "file:///home/u/c.pdf"}));
    driver.moveTo(at(480, 280));
    driver.moveTo(at(500, 300));
    // Waits until the receiver has heard a position before the button is let go; a release
    // straight after the moves could come before the two sides have spoken.
    ASSERT_TRUE(until([&] { return std::count(heard.begin(), heard.end(), "XdndPosition") >= 1; }));
    EXPECT_EQ(heard.front(), "XdndEnter");
    driver.release();
    ASSERT_TRUE(until([&] { return !received.empty(); }));
    EXPECT_EQ(received, "file:///home/u/a%20b.txt\r\nfile:///home/u/c.pdf\r\n");
    ASSERT_TRUE(until([&] { return !panel->isDraggingOut(); }));

    // Released over the bare root: no drop, and the drag is over.
    heard.clear();
    driver.moveTo(at(50, 50));
    driver.press();
    settle();
    ASSERT_TRUE(panel->beginDragOut({"file:///home/u/c.pdf"}));
    // Column 700 is right of the target, which ends at 600, and far from the panel, so nothing
    // there takes drags.
    driver.moveTo(at(700, 50));
    driver.release();
    ASSERT_TRUE(until([&] { return !panel->isDraggingOut(); }));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "XdndDrop"), 0);
}

// A window mapped later comes up above the others, and this one covers the panel's place, so the
// panel has to raise itself again.
TEST_F(X11Test, APanelStaysAboveOrdinaryWindowsThatComeUpLater) {
    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(0, screenHeight - 100, 300, 100));
    panel->orderFront();
    connection->sync();
    auto other = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(other);
    xcb_window_t window = xcb_generate_id(other->raw());
    xcb_create_window(other->raw(), XCB_COPY_FROM_PARENT, window, other->root(), 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(other->raw(), window);
    other->sync();
    // Two rounds: in the first the panel's side hears of the new window and asks to go back up,
    // and the second makes sure that the server has done so before the order is read.
    connection->sync();
    connection->sync();
    auto* c = connection->raw();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, connection->root()), nullptr);
    ASSERT_TRUE(tree);
    // Children come bottom first.
    auto* children = xcb_query_tree_children(tree);
    int n = xcb_query_tree_children_length(tree);
    ASSERT_GE(n, 2);
    EXPECT_EQ(children[n - 1], panel->windowNumber());
    free(tree);
}

// The fallback for a source that has not put its types on its window. The drag is counted at once,
// while the types stay empty until the source has answered.
TEST_F(X11Test, ASourceWithoutATypeListIsAskedForItsTargets) {
    X11DragPasteboard pasteboard(*connection);
    connection->sync();
    auto source = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(source);
    auto* s = source->raw();
    xcb_window_t window = dragSource(*source);
    xcb_set_selection_owner(s, window, source->atom("XdndSelection"), XCB_CURRENT_TIME);
    source->sync();
    connection->sync();  // hears the new owner and asks it for TARGETS
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_TRUE(pasteboard.types().empty());

    // The source answers as a selection owner does.
    bool answered = false;
    auto answers = source->events.subscribe([&](xcb_generic_event_t* event) {
        if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST) return;
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        // The list names TARGETS itself, as selection owners do. It is no type of the dragged
        // data, and the check at the end expects it to be left out.
        xcb_atom_t offered[] = {source->atom("TARGETS"), source->atom("text/uri-list")};
        xcb_change_property(s, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32, 2,
                            offered);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = request->property;
        notify.time = request->time;
        xcb_send_event(s, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        answered = true;
    });
    // The question and the answer each cross two connections: wait for them, bounded.
    ASSERT_TRUE(loop.runWhileWaiting(
        [&] {
            connection->sync();
            source->sync();
            return answered;
        },
        5));
    // The source syncs first here, as its notice may still be waiting in its buffer; the
    // pasteboard's side can then receive it.
    EXPECT_TRUE(loop.runWhileWaiting(
        [&] {
            source->sync();
            connection->sync();
            return !pasteboard.types().empty();
        },
        5));
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"text/uri-list"});
    EXPECT_TRUE(pasteboard.hasFileURLs());
}

// Uses bare connections for the other program and the window manager, so their events are read
// just where the test reads them.
TEST_F(X11Test, ActivationAsksTheWindowManagerForTheWindowOfTheProcess) {
    // Another program's window with its process id, and a window manager that hears the requests.
    xcb_connection_t* other = xcb_connect(display->name().c_str(), nullptr);
    xcb_connection_t* manager = xcb_connect(display->name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other) || xcb_connection_has_error(manager));
    // A round trip: the server handles one client's requests in order, so once this reply is here
    // all the earlier ones on that connection are done.
    auto sync = [](xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    const xcb_atom_t wmPid = connection->atom("_NET_WM_PID"), active = connection->atom("_NET_ACTIVE_WINDOW");
    auto window = [&](uint32_t pid) {
        xcb_window_t w = xcb_generate_id(other);
        xcb_create_window(other, XCB_COPY_FROM_PARENT, w, connection->root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(other, XCB_PROP_MODE_REPLACE, w, wmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        return w;
    };
    // Two windows share a process id, so the test can tell which of them is chosen; the third
    // belongs to another process.
    const xcb_window_t first = window(4321), second = window(4321), third = window(555);
    // Just one client at a time may select this on the root, and that makes it the window manager.
    // Messages sent to the root with this mask reach it.
    uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(manager, connection->root(), XCB_CW_EVENT_MASK, &redirect);
    sync(other);
    sync(manager);
    auto asked = [&]() -> std::optional<std::pair<xcb_window_t, uint32_t>> {
        connection->sync();  // the request has been handled, so its message is on its way
        sync(manager);
        // Returns the first request for activation with its window and first data word, and frees
        // the other events it passes. None left means that nobody asked.
        while (auto* e = xcb_poll_for_event(manager)) {
            std::optional<std::pair<xcb_window_t, uint32_t>> found;
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == active) found = std::pair{m->window, m->data.data32[0]};
            }
            free(e);
            if (found) return found;
        }
        return std::nullopt;
    };

    X11WindowActivation activation(*connection);
    // A process without a window is refused, and no message goes to the window manager for it.
    EXPECT_FALSE(activation.activate(999));
    EXPECT_FALSE(asked());
    // Without a client list: the first of the root's children.
    EXPECT_TRUE(activation.activate(4321));
    EXPECT_EQ(asked(), (std::pair{first, uint32_t{2}}));
    // The window manager's client list counts when there is one.
    const xcb_window_t list[] = {third, second};
    xcb_change_property(manager, XCB_PROP_MODE_REPLACE, connection->root(), connection->atom("_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, 2, list);
    sync(manager);
    EXPECT_TRUE(activation.activate(4321));
    EXPECT_EQ(asked(), (std::pair{second, uint32_t{2}}));
    EXPECT_EQ(activation.windowOf(555), third);
    xcb_disconnect(other);
    xcb_disconnect(manager);
}

// The application in front and its window's title, as other programs' windows and a window
// manager (this test, writing the root's _NET_ACTIVE_WINDOW) give them.
TEST_F(X11Test, TheFrontApplicationAndItsTitleComeFromTheActiveWindow) {
    xcb_connection_t* other = xcb_connect(display->name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    auto sync = [](xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    auto atom = [&](const char* name) { return connection->atom(name); };
    auto set = [&](xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint8_t format, const std::string& bytes) {
        xcb_change_property(other, XCB_PROP_MODE_REPLACE, w, property, type, format,
                            uint32_t(bytes.size() / (format / 8)), bytes.data());
    };
    auto window = [&](uint32_t pid, const std::string& wmClass) {
        xcb_window_t w = xcb_generate_id(other);
        xcb_create_window(other, XCB_COPY_FROM_PARENT, w, connection->root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // A process id of 0 leaves the property off, as with programs that do not say which
        // process they are.
        if (pid) set(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, std::string(reinterpret_cast<char*>(&pid), 4));
        set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass);
        return w;
    };
    auto activate = [&](xcb_window_t w) {
        set(connection->root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
            std::string(reinterpret_cast<char*>(&w), 4));
        // The other connection goes first, so that the change is with the server when ours looks
        // for the notice of it.
        sync(other);
        settle();
    };

    MemoryRunningApps apps;
    apps.apps = {{4321, "org.gnome.TextEditor", "/usr/bin/gnome-text-editor"}};
    apps.names = {{4321, "Text Editor"}};
    RunningApps::setShared(&apps);
    // The class holds two texts with a zero after each, so its length is given: 17 + 1 + 17 + 1 =
    // 36. The second text is the one used as a name below.
    const xcb_window_t editor = window(4321, std::string("gnome-text-editor\0Gnome-text-editor\0", 36));
    const xcb_window_t noPid = window(0, std::string("xterm\0XTerm\0", 12));
    const xcb_window_t stranger = window(999, std::string("helper\0Helper\0", 14));  // no such application
    const xcb_window_t panel = window(0, std::string("xfce4-panel\0Xfce4-panel\0", 24));
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    set(panel, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, std::string(reinterpret_cast<const char*>(&dock), 4));
    set(editor, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, "notes.txt \xe2\x80\x94 Edited");
    set(noPid, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, "caf\xe9");  // Latin-1
    sync(other);

    X11FrontmostApp front(*connection, display->name());
    int activations = 0;
    auto heard = front.activated.subscribe([&] { ++activations; });
    EXPECT_FALSE(front.current());
    activate(editor);
    EXPECT_EQ(activations, 1);
    // The process is among the running applications, so the id and the name come from there and
    // not from the window's class. The last value is true here and false for the dock below.
    EXPECT_EQ(front.current(), (FrontApp{"org.gnome.TextEditor", "Text Editor", 4321, true}));
    activate(editor);  // the same window again: no activation
    EXPECT_EQ(activations, 1);
    auto read = front.windowReader();
    EXPECT_EQ(read(4321, 0.5).title, "notes.txt \u2014 Edited");
    // The reader is given the process it is meant for and returns nothing when the active window
    // has another, so a title cannot be put down to the wrong program.
    EXPECT_EQ(read(1, 0.5), FrontWindow{});  // the active window is not that process's

    activate(noPid);
    // Without a process id the class's second text serves as both id and name. The title comes
    // from the older property, and its Latin-1 byte is turned into UTF-8.
    EXPECT_EQ(front.current(), (FrontApp{"XTerm", "XTerm", 0, true}));
    EXPECT_EQ(read(0, 0.5).title, "caf\u00e9");
    activate(stranger);
    // The process id is kept although no application is known for it; the class fills in for the
    // name. The window has no title at all, which reads as none and not as an empty text.
    EXPECT_EQ(front.current(), (FrontApp{"Helper", "Helper", 999, true}));
    EXPECT_EQ(read(999, 0.5).title, std::nullopt);
    activate(panel);
    EXPECT_EQ(front.current(), (FrontApp{"Xfce4-panel", "Xfce4-panel", 0, false}));
    // One for each of the four windows; naming the editor a second time did not count.
    EXPECT_EQ(activations, 4);

    // Bad titles: 100 KB of them, cut at a character's edge, and bytes that are no UTF-8.
    activate(editor);
    std::string huge;
    while (huge.size() < 100'000) huge += "\xc3\xa9";
    set(editor, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, huge);
    sync(other);
    auto long_ = read(4321, 0.5).title;
    ASSERT_TRUE(long_);
    // Each character takes two bytes, so the title can fill the limit exactly and still end on a
    // whole character.
    EXPECT_EQ(long_->size(), size_t(X11FrontmostApp::titleLimit));
    EXPECT_EQ(*long_, huge.substr(0, X11FrontmostApp::titleLimit));
    set(editor, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, "bad \xff\xfe end");
    sync(other);
    // Each of the two bytes that are no UTF-8 becomes one replacement character, and the text
    // around them stays.
    EXPECT_EQ(read(4321, 0.5).title, "bad \ufffd\ufffd end");

    // A server that does not answer (another client holds it): the read gives up in time, and
    // the next one, once it answers, is right.
    xcb_grab_server(other);
    // The grab has to be in force before the clock starts, or the read could still be answered.
    sync(other);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(read(4321, 0.3), FrontWindow{});
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(took, 1.0);
    // The lower bound shows that the read did wait for its 0.3 seconds and did not fail at once;
    // the upper one leaves room for a slow machine.
    EXPECT_GE(took, 0.29);
    xcb_ungrab_server(other);
    sync(other);
    // The answer to the read that was given up may still arrive now, and must not be mistaken for
    // the answer to this one.
    EXPECT_EQ(read(4321, 0.5).title, "bad \ufffd\ufffd end");

    // A window that has gone while its title is asked for.
    xcb_destroy_window(other, editor);
    sync(other);
    // The root still names the editor's window as active, so the reader asks about a window that
    // no longer exists and has to come back empty.
    EXPECT_EQ(read(4321, 0.5), FrontWindow{});
    RunningApps::setShared(nullptr);
    xcb_disconnect(other);
}

// The same fixture with a compositor on the server, for what can be seen only once windows are
// blended together.
class CompositedX11Test : public X11Test {
protected:
    bool wantsCompositor() const override { return true; }
};

TEST_F(CompositedX11Test, TheCompositorBlendsThePanelOverTheDesktop) {
    ASSERT_TRUE(driver->waitForCompositor(pelko::testing::liveLimit)) << "xcompmgr did not start";

    X11WindowSystem system(*connection);
    auto panel = system.makePanel(Rect(100, screenHeight - 150, 200, 100));
    // Three bands in the 200-point width: opaque red up to 100, half-transparent blue up to 150,
    // and nothing after that.
    panel->setPainter([](cairo_t* cr, Size size, double) {
        cairo_set_source_rgba(cr, 1.0, 0.2, 0.4, 1.0);
        cairo_rectangle(cr, 0, 0, size.width / 2, size.height);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 0, 0, 1.0, 0.5);
        cairo_rectangle(cr, size.width / 2, 0, size.width / 4, size.height);
        cairo_fill(cr);
    });
    panel->orderFront();
    settle();

    // The compositor paints the root on its own time: look again until it has (at most 5 s).
    const uint32_t opaque = 0xFF3366, desktop = 0x808080;
    uint32_t left = 0, middle = 0, right = 0;
    X11Driver::waitUntil(
        [&] {
            // These are points on the root. With the panel's corner at (100, 50) the columns are
            // 20, 125 and 190 in the panel, one in each band. The mask drops the top byte, as just
            // the colour counts on the root.
            left = pixel(connection->root(), 120, 70) & 0xFFFFFF;
            middle = pixel(connection->root(), 225, 70) & 0xFFFFFF;
            right = pixel(connection->root(), 290, 70) & 0xFFFFFF;
            // Half of the grey 0x80 gives a red of 0x40; blue is half of 255 plus half of 128,
            // about 191, which is 0xBF. Two steps either way allow for rounding.
            bool blended = std::abs(int(middle >> 16) - 0x40) <= 2 && std::abs(int(middle & 0xFF) - 0xBF) <= 2;
            return left == opaque && right == desktop && blended;
        },
        5);
    // Checked again after the wait, whose result is not used: if it ran out, these lines say which
    // band was wrong and what was there.
    EXPECT_EQ(left, opaque);
    EXPECT_EQ(right, desktop) << std::hex << right;  // the transparent part shows the desktop
    // Half-transparent blue over the grey desktop.
    EXPECT_NEAR(double(middle >> 16), 0x40, 2) << std::hex << middle;
    EXPECT_NEAR(double(middle & 0xFF), 0xBF, 2) << std::hex << middle;

    // A screenshot of the whole screen to look at.
    auto path = pelko::testing::scratchRoot() / "composited-panel.png";
    EXPECT_TRUE(driver->writeScreenshot(path));
    std::cout << "screenshot: " << path.string() << "\n";
}

}  // namespace
}  // namespace pelko::platform
