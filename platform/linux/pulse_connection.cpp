/*
 * Keeps one libpulse context going on the run loop. connect() starts it, stateChanged() reports it
 * ready or hands its end to lost(), and lost() frees it and schedules the next connect().
 * Listeners stay registered across such gaps, and their combined mask is sent again once a new
 * context is ready. PulseOperations holds requests still under way so that their owner can cancel
 * them before it goes.
 */
#include "platform/linux/pulse_connection.h"

#include <pulse/error.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <vector>

#include "platform/bundle.h"
#include "platform/linux/pulse_main_loop.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace {
// The waits between attempts run 1, 2, 4, 8, 16, 30 and then stay at 30; a successful connection
// starts them over.
constexpr double firstRetry = 1;
constexpr double longestRetry = 30;
}  // namespace

struct PulseConnection::Impl {
    Impl(RunLoop& l, std::string s) : loop(l), mainLoop(l), server(std::move(s)) {}

    RunLoop& loop;
    PulseMainLoop mainLoop;
    std::string server;
    pa_context* context = nullptr;
    bool ready = false;
    bool saidDown = false;
    double retry = firstRetry;
    Cancellable retryTimer;
    unsigned subscribedMask = 0;

    struct Listener {
        uint64_t id;
        unsigned mask;
        // Shared so that the copy of the list made in heard() keeps a callback alive while it
        // runs, even if it removes itself.
        std::shared_ptr<std::function<void(unsigned, uint32_t)>> callback;
    };
    std::vector<Listener> listeners;
    uint64_t nextId = 0;
    Signal<bool> readyChanged;

    void connect() {
        retryTimer.cancel();
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pelko");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, Bundle::identifier().c_str());
        context = pa_context_new_with_proplist(mainLoop.api(), "Pelko", props);
        pa_proplist_free(props);
        if (!context) return lost("libpulse could not make a context");
        // Both callbacks are set before connecting, because the state can change during the
        // connect call itself.
        pa_context_set_state_callback(context, &Impl::stateChanged, this);
        pa_context_set_subscribe_callback(context, &Impl::heard, this);
        // A null name lets libpulse choose the default server, and the flag keeps it from starting
        // one.
        if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return lost(pa_strerror(pa_context_errno(context)));
    }

    // The callbacks are cleared first, since disconnecting changes the state and would otherwise
    // call stateChanged() for a context being let go.
    void drop() {
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // The connection failed or ended: say so once, tell the users, and try again later.
    void lost(const std::string& why) {
        drop();
        // A new context has no subscription. With the old mask kept, resubscribe() would see no
        // difference and ask for nothing.
        subscribedMask = 0;
        if (!saidDown) {
            saidDown = true;
            platformNotice("sound server: none answers (" + why +
                           "): sound devices, volume and recording programs are not followed until one does");
        }
        if (ready) {
            // Cleared before the notice goes out, so that a listener asking for context() gets
            // null.
            ready = false;
            readyChanged.send(false);
        }
        retryTimer = loop.schedule(retry, [this] { connect(); });
        retry = std::min(retry * 2, longestRetry);
    }

    static void stateChanged(pa_context* c, void* data) {
        auto* self = static_cast<Impl*>(data);
        switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY:
                self->retry = firstRetry;
                if (self->saidDown) platformNotice("sound server: connected");
                self->saidDown = false;
                self->ready = true;
                // Needs ready to be set, and comes before the notice so that changes made while
                // users load their lists are already reported.
                self->resubscribe();
                self->readyChanged.send(true);
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                // Leave libpulse's callback before the context goes.
                self->loop.post([self, weak = std::weak_ptr<bool>(self->alive)] {
                    // By the time this runs the object may be gone, or lost() may have dropped the
                    // context or a new one be connecting. Checking again keeps one failure from
                    // scheduling two retries.
                    if (weak.lock() && self->context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context)))
                        self->lost(pa_strerror(pa_context_errno(self->context)));
                });
                break;
            default:
                break;
        }
    }

    static void heard(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
        auto* self = static_cast<Impl*>(data);
        unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        // Callbacks may add or remove listeners, so the loop walks a copy and skips those removed
        // meanwhile.
        auto snapshot = self->listeners;
        for (auto& l : snapshot) {
            bool live =
                std::any_of(self->listeners.begin(), self->listeners.end(), [&](auto& x) { return x.id == l.id; });
            // The facility is a bit number: sinks are 0 and match mask 1, sources are 1 and match
            // mask 2. The callback gets the whole type, which also tells new, changed and removed
            // apart.
            if (live && (l.mask & (1u << facility))) (*l.callback)(unsigned(type), index);
        }
    }

    // Asks for the union of the listeners' masks, as a new subscription replaces the earlier one.
    // Before the context is ready it does nothing; stateChanged() calls it again.
    void resubscribe() {
        unsigned mask = 0;
        for (auto& l : listeners) mask |= l.mask;
        if (!ready || mask == subscribedMask) return;
        subscribedMask = mask;
        if (auto* op = pa_context_subscribe(context, pa_subscription_mask_t(mask), nullptr, nullptr))
            pa_operation_unref(op);
    }

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

PulseConnection::PulseConnection(RunLoop& loop, std::string server)
    : loop_(loop), impl_(std::make_unique<Impl>(loop, std::move(server))) {
    impl_->connect();
}

PulseConnection::~PulseConnection() {
    // Comes first so that posted work and Subscriptions that outlive the connection find it gone
    // and leave impl_ alone.
    impl_->alive.reset();
    impl_->drop();
}

bool PulseConnection::isReady() const {
    return impl_->ready;
}
pa_context* PulseConnection::context() const {
    return impl_->ready ? impl_->context : nullptr;
}
pa_mainloop_api* PulseConnection::api() {
    return impl_->mainLoop.api();
}

Subscription PulseConnection::onReadyChange(std::function<void(bool)> callback) {
    return impl_->readyChanged.subscribe(std::move(callback));
}

Subscription PulseConnection::onEvent(unsigned mask, std::function<void(unsigned, uint32_t)> callback) {
    auto id = ++impl_->nextId;
    impl_->listeners.push_back(
        {id, mask, std::make_shared<std::function<void(unsigned, uint32_t)>>(std::move(callback))});
    impl_->resubscribe();
    std::weak_ptr<bool> alive = impl_->alive;
    Impl* impl = impl_.get();
    return Subscription([alive, impl, id] {
        if (!alive.lock()) return;
        auto& v = impl->listeners;
        v.erase(std::remove_if(v.begin(), v.end(), [id](auto& l) { return l.id == id; }), v.end());
        impl->resubscribe();
    });
}

// Takes over the caller's reference. Finished operations are released here, so the list does not
// grow with each request; null, libpulse's answer to a failed request, is ignored.
void PulseOperations::add(pa_operation* op) {
    if (!op) return;
    ops_.erase(std::remove_if(ops_.begin(), ops_.end(),
                              [](pa_operation* o) {
                                  if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) return false;
                                  pa_operation_unref(o);
                                  return true;
                              }),
               ops_.end());
    ops_.push_back(op);
}

void PulseOperations::cancelAll() {
    for (auto* o : ops_) {
        // A cancelled operation no longer calls back, so its callback cannot reach an owner that
        // has gone.
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
        pa_operation_unref(o);
    }
    ops_.clear();
}

// Finished operations stay listed until the next add(), so the state is checked instead of the
// list's size.
size_t PulseOperations::running() const {
    return size_t(std::count_if(ops_.begin(), ops_.end(),
                                [](pa_operation* o) { return pa_operation_get_state(o) == PA_OPERATION_RUNNING; }));
}

}  // namespace pelko::platform
