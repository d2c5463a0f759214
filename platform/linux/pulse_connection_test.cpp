/*
 * Drives the libpulse event callbacks through real pipes, timers and deferred events on a
 * hand-turned loop, then runs a whole connection against a private server on a real loop. In the
 * first group a test registers events through the pa_mainloop_api table, turns or advances the
 * loop, and compares what the callbacks recorded with an exact expected sequence, so the order of
 * calls counts as much as their number. The connection tests wait with a time limit for a state to
 * be reached before they go on, because the server answers in its own time. They are skipped where
 * no server can be started.
 */
#include "platform/linux/pulse_connection.h"

#include <gtest/gtest.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/pulse_main_loop.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"

using namespace pelko;
using namespace pelko::platform;

namespace {

// A wall-clock time some seconds ahead, the form libpulse hands to a foreign loop. The
// microseconds are carried into seconds: at .9 s past, asking for 2 s gives 2,900,000, so 2 goes
// to tv_sec and 900,000 stays. Kept below a million, tv_usec cannot reach the bit that marks a
// monotonic time.
timeval wallClockIn(double seconds) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    long usec = tv.tv_usec + long(seconds * 1e6);
    tv.tv_sec += usec / 1'000'000;
    tv.tv_usec = usec % 1'000'000;
    return tv;
}

// Writes down callbacks as words in the order they come. The functions are static because libpulse
// takes plain C function pointers; the recorder itself travels as the userdata, so it must outlive
// the events registered with it.
struct Events {
    std::vector<std::string> seen;
    static void io(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t flags, void* data) {
        auto* self = static_cast<Events*>(data);
        char c;
        // Takes one byte out of the pipe; left there, it would keep the descriptor readable after
        // the callback.
        if (flags & PA_IO_EVENT_INPUT) [[maybe_unused]]
            auto n = read(fd, &c, 1);
        self->seen.push_back(std::string("io") + (flags & PA_IO_EVENT_INPUT ? " in" : "") +
                             (flags & PA_IO_EVENT_OUTPUT ? " out" : "") + (flags & PA_IO_EVENT_HANGUP ? " hup" : ""));
    }
    static void time(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        static_cast<Events*>(data)->seen.push_back("time");
    }
    // The event pointer is a void* so that io and time events can share this; their destroy
    // callback types differ, so the tests wrap it in a small lambda for each.
    static void destroyed(pa_mainloop_api*, void*, void* data) {
        static_cast<Events*>(data)->seen.push_back("destroyed");
    }
};

}  // namespace

TEST(PulseMainLoopTest, DeferredEventsRunOnEveryTurnUntilDisabledAndMayFreeThemselves) {
    ManualRunLoop loop;
    PulseMainLoop pulse(loop);
    auto* api = pulse.api();
    struct Count {
        int runs = 0;
        bool freeItself = false;
    } count;
    auto* e = api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* d, void* data) {
            auto* c = static_cast<Count*>(data);
            // The third run ends the event in one of two ways. After disabling, the object is
            // still there to be enabled again; after freeing, the loop must not touch it when the
            // callback returns.
            if (++c->runs == 3) {
                if (c->freeItself)
                    a->defer_free(d);
                else
                    a->defer_enable(d, 0);
            }
        },
        &count);
    loop.runUntilIdle();
    EXPECT_EQ(count.runs, 3);
    api->defer_enable(e, 1);
    count.freeItself = true;
    // Starting from 2 makes the very next run the third, so the event frees itself at once. A
    // further run would show as 4.
    count.runs = 2;
    loop.runUntilIdle();
    EXPECT_EQ(count.runs, 3);  // freed inside its own callback: nothing ran after
}

TEST(PulseMainLoopTest, TimeEventsFireAtTheirTimeAndCanBeRestartedOrDisabled) {
    ManualRunLoop loop;
    Events events;
    {
        PulseMainLoop pulse(loop);
        auto* api = pulse.api();
        // The delay is worked out from the real clock when the event is armed, then counted on the
        // manual loop's own time. It comes to just under 2 s, so 1.8 s is too early and 2.1 s is
        // past it, with room for the real time spent in between.
        auto at = wallClockIn(2);
        auto* t = api->time_new(api, &at, &Events::time, &events);
        // The callback runs when the inner scope destroys the loop adapter, which is why events is
        // declared outside that scope.
        api->time_set_destroy(t, [](pa_mainloop_api* a, pa_time_event*, void* d) { Events::destroyed(a, nullptr, d); });
        loop.advance(1.8);
        EXPECT_TRUE(events.seen.empty());
        loop.advance(0.3);
        EXPECT_EQ(events.seen, std::vector<std::string>{"time"});

        at = wallClockIn(1);
        api->time_restart(t, &at);
        // A null time cancels the timer armed just above but keeps the event, so the 5 s that
        // follow pass without a call and the same event can be restarted below.
        api->time_restart(t, nullptr);  // disabled
        loop.advance(5);
        EXPECT_EQ(events.seen.size(), 1u);
        at = wallClockIn(1);
        api->time_restart(t, &at);
        loop.advance(1.2);
        EXPECT_EQ(events.seen.size(), 2u);
    }
    // What libpulse left is destroyed with the loop.
    EXPECT_EQ(events.seen.back(), "destroyed");
}

TEST(PulseMainLoopTest, IoEventsTellWhatTheDescriptorIsReadyForAsAsked) {
    ManualRunLoop loop;
    PulseMainLoop pulse(loop);
    auto* api = pulse.api();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Events reader, writer;
    auto* r = api->io_new(api, fds[0], PA_IO_EVENT_INPUT, &Events::io, &reader);
    // As libpulse does, the writer asks for output only while it has something to write.
    auto* w = api->io_new(
        api, fds[1], PA_IO_EVENT_NULL,
        [](pa_mainloop_api* a, pa_io_event* e, int fd, pa_io_event_flags_t flags, void* data) {
            Events::io(a, e, fd, flags, data);
            // An empty pipe stays writable, so without this the callback would keep being called
            // and the loop would not become idle.
            a->io_enable(e, PA_IO_EVENT_NULL);
        },
        &writer);
    loop.runUntilIdle();
    EXPECT_TRUE(reader.seen.empty());
    EXPECT_TRUE(writer.seen.empty());  // asks for nothing

    api->io_enable(w, PA_IO_EVENT_OUTPUT);
    loop.runUntilIdle();
    EXPECT_EQ(writer.seen, std::vector<std::string>{"io out"});
    // Freed outside a callback, the event leaves its descriptor's list at once and its memory is
    // kept for a later io_new.
    api->io_free(w);
    writer.seen.clear();

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    pulse.api()->io_set_destroy(r, [](pa_mainloop_api* a, pa_io_event*, void* d) { Events::destroyed(a, nullptr, d); });
    loop.runUntilIdle();
    ASSERT_FALSE(reader.seen.empty());
    EXPECT_EQ(reader.seen, std::vector<std::string>{"io in"});
    reader.seen.clear();
    // Closing the write end raises a hangup on the read end. The loop is not turned before the old
    // reader is freed, so that reader does not record it.
    close(fds[1]);
    // The hangup comes although nothing was asked for; freeing the event ends it.
    struct Once {
        Events* events;
        pa_io_event* e = nullptr;
    } once{&reader};
    // The destroy callback runs inside this call, which puts "destroyed" ahead of "hup". The next
    // io_new may reuse the memory, with the destroy callback reset, so the word appears once.
    api->io_free(r);
    once.e = api->io_new(
        api, fds[0], PA_IO_EVENT_NULL,
        [](pa_mainloop_api* a, pa_io_event* e, int, pa_io_event_flags_t flags, void* data) {
            static_cast<Once*>(data)->events->seen.push_back(flags & PA_IO_EVENT_HANGUP ? "hup" : "other");
            // A hangup does not go away by being reported; the event has to be freed for the loop
            // to become idle.
            a->io_free(e);
        },
        &once);
    loop.runUntilIdle();
    EXPECT_EQ(reader.seen, (std::vector<std::string>{"destroyed", "hup"}));
    EXPECT_TRUE(writer.seen.empty());
    close(fds[0]);
}

TEST(PulseMainLoopTest, AnIoEventFreedAndMadeAgainInItsCallbackGoesOnWatching) {
    ManualRunLoop loop;
    PulseMainLoop pulse(loop);
    auto* api = pulse.api();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // As libpulse's channels do around each read: the event goes, and a new one comes once
    // the data is read.
    struct Reader {
        std::string got;
        int remakes = 0;
        static void io(pa_mainloop_api* a, pa_io_event* e, int fd, pa_io_event_flags_t, void* data) {
            auto* self = static_cast<Reader*>(data);
            // The descriptor has no live event from here until io_new below. Its watch must
            // survive that gap, since the descriptor is still being dispatched.
            a->io_free(e);
            char c;
            if (read(fd, &c, 1) == 1) self->got += c;
            // The old value is tested, then lowered: from 2, "a" and "b" make a new event, while
            // "c" finds 0 and makes none, so "d" stays in the pipe.
            if (self->remakes-- > 0) a->io_new(a, fd, PA_IO_EVENT_INPUT, &Reader::io, self);
        }
    } reader{"", 2};
    api->io_new(api, fds[0], PA_IO_EVENT_INPUT, &Reader::io, &reader);
    for (char c : std::string("abcd")) {
        ASSERT_EQ(write(fds[1], &c, 1), 1);
        loop.runUntilIdle();
    }
    // Made again twice, then freed for good: what comes after is not read.
    EXPECT_EQ(reader.got, "abc");
    close(fds[0]);
    close(fds[1]);
}

TEST(PulseMainLoopTest, PiecesThatCameTogetherAreReadInOneWakeWithTheDeferredEventsBetween) {
    ManualRunLoop loop;
    PulseMainLoop pulse(loop);
    auto* api = pulse.api();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // As libpulse reads a stream: one piece a callback, its event freed and made again, and a
    // deferred event enabled for what the piece asks to be done. The last piece frees that.
    struct Reader {
        std::string seen;
        pa_defer_event* defer = nullptr;
        static void io(pa_mainloop_api* a, pa_io_event* e, int fd, pa_io_event_flags_t, void* data) {
            auto* self = static_cast<Reader*>(data);
            a->io_free(e);
            char c;
            if (read(fd, &c, 1) != 1) return;
            self->seen += c;
            if (c == 'z' && self->defer) {
                // Clearing the pointer along with the free keeps later pieces from enabling a
                // freed event. It also means the second case below runs with no deferred event,
                // and so expects no dots.
                a->defer_free(std::exchange(self->defer, nullptr));
            } else if (self->defer) {
                a->defer_enable(self->defer, 1);
            }
            a->io_new(a, fd, PA_IO_EVENT_INPUT, &Reader::io, self);
        }
        static void deferred(pa_mainloop_api* a, pa_defer_event* d, void* data) {
            static_cast<Reader*>(data)->seen += '.';
            // An enabled deferred event runs on every turn, so it switches itself off after one
            // dot until the next piece enables it.
            a->defer_enable(d, 0);
        }
    } reader;
    reader.defer = api->defer_new(api, &Reader::deferred, &reader);
    // A deferred event starts enabled and already queued. Disabled before the loop first turns, it
    // is passed over when its turn comes, and the runUntilIdle below clears that pending turn.
    api->defer_enable(reader.defer, 0);
    api->io_new(api, fds[0], PA_IO_EVENT_INPUT, &Reader::io, &reader);
    loop.runUntilIdle();

    struct Case {
        std::string written;
        std::string seen;
        uint64_t wakes;
    };
    // A reader that never runs dry still lets the loop turn now and then.
    const std::string endless(40, 'x');
    // In the first case each dot must come before the next letter: if the deferred event waited
    // for the loop's next turn, "z" would have freed it and no dot would appear. In the second,
    // one wake reads at most 16 pieces, so 40 bytes take 16, 16 and 8, three wakes.
    for (const Case& c : {Case{"abz", "a.b.z", 1}, Case{endless, std::string(40, 'x'), 3}}) {
        reader.seen.clear();
        const auto before = loop.counters().fileWakes;
        // One write before the loop turns, so that all the bytes are waiting at the first wake;
        // the wake counts depend on it.
        ASSERT_EQ(write(fds[1], c.written.data(), c.written.size()), ssize_t(c.written.size()));
        loop.runUntilIdle();
        EXPECT_EQ(reader.seen, c.seen);
        EXPECT_EQ(loop.counters().fileWakes - before, c.wakes) << c.written;
    }
    close(fds[0]);
    close(fds[1]);
}

namespace {

// Skipping in SetUp keeps the test body from running at all. The loop is a member, so it outlives
// the servers and connections that the bodies make on it.
class PulseConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pelko::testing::PrivatePulseServer::available()) GTEST_SKIP() << "no PulseAudio here";
    }
    std::unique_ptr<pelko::testing::PrivatePulseServer> startServer() {
        // The null sink gives the server one output with a known name, whatever sound hardware the
        // machine has.
        auto s = std::make_unique<pelko::testing::PrivatePulseServer>(
            loop, std::vector<std::string>{"module-null-sink sink_name=speakers"});
        EXPECT_TRUE(s->isRunning()) << "the test server did not come up";
        return s;
    }
    SystemRunLoop loop;
};

}  // namespace

TEST_F(PulseConnectionTest, ConnectsHearsServerEventsAndComesBackAfterTheServerDoes) {
    auto server = startServer();
    PulseConnection connection(loop);
    std::vector<bool> states;
    // Subscribed before the loop first turns, so the first change to ready is recorded too.
    auto s1 = connection.onReadyChange([&](bool ready) { states.push_back(ready); });
    ASSERT_TRUE(loop.runWhileWaiting([&] { return connection.isReady(); }, pelko::testing::liveLimit));
    EXPECT_NE(connection.context(), nullptr);

    // Requests on the context answer on the loop.
    std::vector<std::string> sinks;
    auto* op = pa_context_get_sink_info_list(
        connection.context(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            // libpulse calls once for each sink with eol at 0, then once more with eol set and no
            // sink to read.
            if (!eol && info) static_cast<std::vector<std::string>*>(data)->push_back(info->name);
        },
        &sinks);
    ASSERT_NE(op, nullptr);
    loop.runWhileWaiting([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, pelko::testing::liveLimit);
    // The caller owns this reference; it is held until now because the wait above reads the
    // operation's state.
    pa_operation_unref(op);
    EXPECT_EQ(sinks, std::vector<std::string>{"speakers"});

    // Events of the kinds asked for, and only those.
    std::vector<unsigned> sinkEvents, clientEvents;
    auto s2 =
        connection.onEvent(PA_SUBSCRIPTION_MASK_SINK, [&](unsigned type, uint32_t) { sinkEvents.push_back(type); });
    // clientEvents collects card events. Loading a null sink adds a sink but no card, so the list
    // must still be empty once the sink's event has come.
    auto s3 =
        connection.onEvent(PA_SUBSCRIPTION_MASK_CARD, [&](unsigned type, uint32_t) { clientEvents.push_back(type); });
    // The server takes one client's requests in order: once this answers, the subscription is in
    // place, however late this process next turns its loop after starting pactl.
    auto* sync = pa_context_get_server_info(
        connection.context(), [](pa_context*, const pa_server_info*, void*) {}, nullptr);
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(loop.runWhileWaiting([&] { return pa_operation_get_state(sync) != PA_OPERATION_RUNNING; },
                                     pelko::testing::liveLimit));
    pa_operation_unref(sync);
    server->pactl({"load-module", "module-null-sink", "sink_name=more"});
    ASSERT_TRUE(loop.runWhileWaiting(
        [&] {
            // Searches the list, since other sink events may come around the new one. Both
            // constants are 0, so the type looked for is 0; a change to a sink would be 0x10.
            return std::find(sinkEvents.begin(), sinkEvents.end(),
                             PA_SUBSCRIPTION_EVENT_SINK | PA_SUBSCRIPTION_EVENT_NEW) != sinkEvents.end();
        },
        10));
    EXPECT_TRUE(clientEvents.empty());
    s2.cancel();

    // The server goes away and another comes up: the connection follows, its events too.
    server.reset();
    // The loss must be seen before another server starts; otherwise the later wait for isReady()
    // could be met by the old connection.
    ASSERT_TRUE(loop.runWhileWaiting([&] { return !connection.isReady(); }, pelko::testing::liveLimit));
    EXPECT_EQ(connection.context(), nullptr);
    server = startServer();
    ASSERT_TRUE(loop.runWhileWaiting([&] { return connection.isReady(); }, pelko::testing::liveLimit));
    // The exact list also shows that failed attempts between the two servers do not report not
    // ready a second time.
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
}

TEST_F(PulseConnectionTest, WithoutAServerItIsNotReadyAndNothingFails) {
    pelko::testing::TempDir nowhere;
    // Set before the connection is made, because with no address given libpulse looks here. The
    // path lies in a fresh folder where no socket exists.
    pelko::testing::ScopedEnv server("PULSE_SERVER", ("unix:" + (nowhere / "none").string()).c_str());
    PulseConnection connection(loop);
    // Time enough for the first attempt to fail, yet short of the first retry at 1 s.
    loop.runUntil(loop.now() + 0.2);
    EXPECT_FALSE(connection.isReady());
    EXPECT_EQ(connection.context(), nullptr);
    // Subscribing must also work with no context to subscribe on. The subscription is a later
    // local than the connection, so it is destroyed first.
    auto events = connection.onEvent(PA_SUBSCRIPTION_MASK_ALL, [](unsigned, uint32_t) {});
}
