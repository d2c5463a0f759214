/*
 * Keeps a live, in-memory copy of the desktop's calendars and task lists from Evolution Data
 * Server, using libecal. Construction asks for the source registry; its answer adds a Source for
 * each enabled calendar or task list, each connects on its own, and an open one starts a view
 * whose notices fill its series or to-dos. Events are expanded into instances over a span around
 * the asked days, so reads are answered from memory, and a read outside the span moves it and gets
 * the rest through later notices. Answers arrive on GLib's default context, which has to be
 * running, and asynchronous calls hold weak references because they may outlast what they were
 * made for.
 */
#include "platform/linux/eds_calendar_service.h"

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "platform/linux/ics_text.h"

namespace pelko::platform {

namespace {

// The calendar factory's name on the session bus: when it comes back, closed calendars reopen.
constexpr const char* factoryName = "org.gnome.evolution.dataserver.Calendar8";

// A GObject reference that ends with its holder.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller already owns, as GLib's _new and _finish calls return one.
    // A borrowed pointer has to go through adding(), or the destructor would drop a reference that
    // belongs to someone else.
    explicit Ref(T* owned) : p_(owned) {}
    static Ref adding(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
    Ref(const Ref& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Taking the argument by value serves copy, move and self-assignment alike. The old reference
    // leaves with `o` at the end of the call, after the new one is in place.
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_) g_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Borrowed from the wrapper: valid only while the wrapper lives, not to be freed, and changes made
// through it change the wrapped component.
icalcomponent* native(ICalComponent* c) {
    return static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(c)));
}

const icaltimetype* native(const ICalTime* t) {
    return static_cast<const icaltimetype*>(i_cal_object_get_native(I_CAL_OBJECT(t)));
}

// Takes the error over and frees it, so the caller's pointer must not be used afterwards. A path
// that does not need the text has to clear the error itself.
std::string message(GError* error) {
    std::string m = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return m;
}

// The UTC form that the view query's make-time expects. Rounding down keeps moments before 1970 in
// the right second: -0.5 becomes 19691231T235959Z, where a plain cast would give the second after
// it.
std::string timeText(Date moment) {
    icaltimetype t = icaltime_from_timet_with_zone(time_t(std::floor(moment)), 0, icaltimezone_get_utc_timezone());
    char out[32];
    g_snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return out;
}

// A moment on the time line; floating and date values are read in `local`.
Date momentOf(const icaltimetype& t, icaltimezone* local) {
    // Works on a copy with the date flag and zone cleared, so that a date counts as midnight on
    // the wall clock of `local`. For example, the date 20260115 read in Europe/Berlin is
    // 20260114T230000Z. A date-time with its own zone ignores `local`.
    icaltimetype wall = t;
    const icaltimezone* zone = wall.is_date ? nullptr : wall.zone;
    wall.is_date = 0;
    wall.zone = nullptr;
    return Date(icaltime_as_timet_with_zone(wall, zone ? zone : local));
}

bool isDone(icalcomponent* todo) {
    // Any one sign is enough: the status, a COMPLETED time or 100 percent. A to-do may carry just
    // one of them. Cancelled counts as done too, as there is nothing left to do.
    icalproperty_status status = icalcomponent_get_status(todo);
    icalproperty* percent = icalcomponent_get_first_property(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    return status == ICAL_STATUS_COMPLETED || status == ICAL_STATUS_CANCELLED ||
           icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY) != nullptr ||
           (percent && icalproperty_get_percentcomplete(percent) >= 100);
}

// A repeat rule that starts long before the span is walked from its start by libecal: an old
// hourly rule would take seconds. Rules without a count keep their instances when the start
// moves forward by whole intervals, so the copy given to libecal starts a day before the span.
Ref<ICalComponent> startingNear(ICalComponent* master, Date spanFrom) {
    // An empty result means that the master is to be used as it stands, which is correct for every
    // rule and only slower.
    icalcomponent* c = native(master);
    icalproperty* rrule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
    icalproperty* dtstart = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    // With a second RRULE there is no single interval to move by, so such events are walked from
    // their own start.
    if (!rrule || !dtstart || icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) return {};
    icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    // A COUNT is counted from the original start: "10 times" moved forward would begin its ten
    // again and show instances that do not exist.
    if (rule.count != 0 || rule.interval < 1) return {};
    double step = 0;
    switch (rule.freq) {
        case ICAL_SECONDLY_RECURRENCE:
            step = 1;
            break;
        case ICAL_MINUTELY_RECURRENCE:
            step = 60;
            break;
        case ICAL_HOURLY_RECURRENCE:
            step = 3600;
            break;
        case ICAL_DAILY_RECURRENCE:
            step = 86'400;
            break;
        case ICAL_WEEKLY_RECURRENCE:
            step = 7 * 86'400;
            break;
        default:
            return {};  // monthly and yearly rules are cheap to walk
    }
    // Every second week gives 1,209,600 seconds. Moving by anything but a multiple of this would
    // land the start on a week that the rule skips.
    step *= rule.interval;
    icaltimetype start = icalproperty_get_dtstart(dtstart);
    if (icaltime_is_null_time(start)) return {};
    // Serves only to choose how many intervals to skip. A start without a zone is read as UTC
    // here, which is hours off at most, while the reach below is days.
    Date begins = Date(icaltime_as_timet_with_zone(start, start.zone ? start.zone : icaltimezone_get_utc_timezone()));
    double reach = 3 * 86'400.0;  // longer than any event that could still reach the span
    // Rounding down puts the new start at least three days before the span and less than one
    // interval further back. An hourly rule begun 1000 days before the span skips 997 days, or
    // 23,928 steps, and leaves three days to walk.
    double steps = std::floor((spanFrom - reach - begins) / step);
    // Also covers a start inside or after the span, where the number of steps is negative and
    // nothing is to be moved.
    if (!(steps > 1)) return {};
    // Start and end go through the same shift, so the event keeps its length. Ten steps of a rule
    // for every second week add 140 days to the day field and leave the hour alone.
    auto shift = [&](icaltimetype t) {
        // On the wall clock of the event's zone, as the rule repeats.
        if (step >= 86'400)
            icaltime_adjust(&t, int(steps * (step / 86'400)), 0, 0, 0);
        else
            icaltime_adjust(&t, 0, 0, 0, int(steps * step));
        return t;
    };
    // A clone, because the master stays in its Series and is expanded again later, perhaps over
    // another span. An event with a DURATION has no DTEND and keeps its length without the second
    // shift.
    Ref<ICalComponent> copy(i_cal_component_clone(master));
    icalcomponent* n = native(copy.get());
    icalproperty* s = icalcomponent_get_first_property(n, ICAL_DTSTART_PROPERTY);
    icalproperty_set_dtstart(s, shift(icalproperty_get_dtstart(s)));
    if (icalproperty* e = icalcomponent_get_first_property(n, ICAL_DTEND_PROPERTY))
        icalproperty_set_dtend(e, shift(icalproperty_get_dtend(e)));
    return copy;
}

class EdsCalendarService;

// What is known of one event UID in one calendar. The master is empty when the view has given only
// changed instances, as with an invitation to a single meeting of a series. `instances` is derived
// from the rest by expand() and has to be rebuilt after a change to the components, span, zone,
// addresses or colour.
struct Series {
    Ref<ICalComponent> master;
    std::map<std::string, Ref<ICalComponent>> detached;  // by RECURRENCE-ID
    std::vector<CalendarEvent> instances;                // over the span, in start order
    bool stale = false;                                  // from a view before the current one
    bool shadowed = false;                               // an earlier calendar has the same event
};

struct Todo {
    Ref<ICalComponent> component;
    bool stale = false;
};

// One calendar or task list of the registry.
struct Source {
    // A plain pointer back: the service holds the sources and clears them in its destructor,
    // before its own members go.
    EdsCalendarService* owner = nullptr;
    bool tasks = false;
    std::string uid, name;
    Color color;
    bool birthdays = false;
    Ref<ESource> source;
    // Belongs to the latest connect(), and is also given to the property reads and saves of that
    // connection, so ending the source cancels them together.
    Ref<GCancellable> cancel;
    Ref<ECalClient> client;
    Ref<ECalClientView> view;
    // A source goes from connecting to open or failed, and from open to gone when its backend
    // dies. It stays gone through every new attempt until one succeeds, so its calendars still
    // count as known meanwhile.
    enum class State { connecting, open, failed, gone } state = State::connecting;
    bool readOnly = false;
    bool read = false;  // its first view has given what it holds
    std::string ownAddress;  // the account's address (CalDAV, Google, Exchange)
    // By UID. Kept when the client is dropped, so that a calendar which is away still shows what
    // it last held.
    std::map<std::string, Series> series;
    std::map<std::string, Todo> todos;

    // The calls under way are cancelled first, then the signal handlers are cut, since those hold
    // a plain pointer to this object.
    ~Source() {
        if (cancel) g_cancellable_cancel(cancel.get());
        dropClient();
    }
    // The handlers go before the references do: others may still hold the view or client, and a
    // late signal would reach a Source that has ended. Series and to-dos are left as they are.
    void dropClient() {
        if (view) {
            g_signal_handlers_disconnect_by_data(view.get(), this);
            e_cal_client_view_stop(view.get(), nullptr);
        }
        view = {};
        if (client) g_signal_handlers_disconnect_by_data(client.get(), this);
        client = {};
    }
};

// What an asynchronous call's callback finds when it comes: the source, if it is still there.
struct Pending {
    // Weak, so that a call under way does not keep a removed source alive. The callback owns the
    // Pending and frees it whatever the outcome, as a cancelled call is answered too.
    std::weak_ptr<Source> source;
};

// A reminder's save under way: the to-do ticked, or the one being added.
struct Saving {
    std::weak_ptr<Source> source;
    // Set when a to-do is ticked, to take it off the list on success. A new reminder leaves it
    // empty, as its UID comes with the service's answer.
    std::string uid;
    // Set only for a new reminder, which is shown from this copy until the view tells of it.
    Ref<ICalComponent> component;
    std::function<void(bool)> saved;
};

class EdsCalendarService final : public CalendarService {
public:
    // The first span lies around the present moment. g_get_real_time() counts microseconds, hence
    // the division.
    explicit EdsCalendarService(Options options) : options_(std::move(options)), cancel_(g_cancellable_new()) {
        spanFrom_ = Date(g_get_real_time() / 1e6) - options_.spanDaysBefore * 86'400.0;
        spanTo_ = Date(g_get_real_time() / 1e6) + options_.spanDaysAfter * 86'400.0;
        // GDBus's one session connection ends the process when the bus goes, unless told not
        // to; the program decides for itself what the end of a session means.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        // The callback gets its own weak pointer on the heap, not `this`: cancelling in the
        // destructor does not stop the answer from coming, and by then the service is gone.
        e_source_registry_new(cancel_.get(), registryReady, new std::weak_ptr<Guard>(guard_));
    }

    ~EdsCalendarService() override {
        // The name watch and the registry's signals hold a plain `this`, so both are cut here.
        // Sources are cleared while the members they lead back to still exist. Tasks already
        // posted find their guard expired and do nothing.
        g_cancellable_cancel(cancel_.get());
        if (watch_) g_bus_unwatch_name(watch_);
        sources_.clear();
        if (registry_) g_signal_handlers_disconnect_by_data(registry_.get(), this);
    }

    State eventState() const override { return state(false); }
    State taskState() const override { return state(true); }
    // Reading lasts until each open calendar's first view is complete. One that failed or went
    // away does not hold it up, and task lists do not count.
    bool isReadingEvents() const override {
        if (!registryDone_) return true;
        return std::any_of(sources_.begin(), sources_.end(), [](const auto& s) {
            return !s->tasks && (s->state == Source::State::connecting || (s->state == Source::State::open && !s->read));
        });
    }

    std::vector<CalendarEvent> events(Date from, Date to, const std::string& zone) override {
        std::vector<CalendarEvent> out;
        if (!(to > from)) return out;
        // All-day and floating events have no moment of their own, so their instances depend on
        // the zone and are worked out again when another is asked for.
        if (zone != zone_) {
            zone_ = zone;
            for (auto& s : sources_)
                if (!s->tasks)
                    for (auto& [uid, series] : s->series) expand(*s, series);
        }
        // This only starts new views. The present call answers with what is already held, and the
        // days outside the old span follow with a change notice.
        if (from < spanFrom_ || to > spanTo_) moveSpan(from, to);
        if (eventsMoved_) findShadows();
        for (const auto& s : sources_) {
            if (s->tasks) continue;
            for (const auto& [uid, series] : s->series) {
                if (series.shadowed) continue;
                // An event ending exactly at `from` is left out, but one without length has to be
                // let in by its start: 10:00 to 10:00 belongs to a span from 10:00 to 11:00,
                // although its end is not later than `from`. The result is in calendar order, not
                // sorted by start across events.
                for (const auto& e : series.instances)
                    if (e.start < to && (e.end > from || (e.end <= e.start && e.start >= from))) out.push_back(e);
            }
        }
        return out;
    }

    std::optional<std::string> eventText(const std::string& identifier) override {
        for (auto& s : sources_) {
            // The client is needed to write the text, so a calendar that is away is passed over
            // and a later one with the same event may answer.
            if (s->tasks || !s->client) continue;
            auto found = s->series.find(identifier);
            if (found == s->series.end()) continue;
            // The master speaks for the whole series. A changed instance stands in only when the
            // view gave no master.
            ICalComponent* c = found->second.master             ? found->second.master.get()
                               : found->second.detached.empty() ? nullptr
                                                                : found->second.detached.begin()->second.get();
            if (!c) continue;
            // The client wraps the component in a whole VCALENDAR with the time zones it uses, so
            // the text can stand alone as a file.
            gchar* text = e_cal_client_get_component_as_string(s->client.get(), c);
            if (!text) continue;
            std::string out = text;
            g_free(text);
            return out;
        }
        return std::nullopt;
    }

    std::vector<Reminder> incompleteReminders(const std::string& zone) override {
        std::vector<Reminder> out;
        icaltimezone* local = localZone(zone);
        for (auto& s : sources_) {
            if (!s->tasks) continue;
            for (auto& [uid, todo] : s->todos) {
                icalcomponent* c = native(todo.component.get());
                Reminder r;
                r.identifier = s->uid + "\n" + uid;
                r.title = icsText(c, ICAL_SUMMARY_PROPERTY).value_or("");
                r.color = s->color;
                if (icalproperty* due = icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY)) {
                    icaltimetype t = icalproperty_get_due(due);
                    // An empty or out-of-range due time is dropped, and the reminder is still
                    // listed, without one.
                    if (!icaltime_is_null_time(t) && t.year >= 1 && t.year <= 9999) {
                        // A date-time without a zone may be floating or have a TZID that was not
                        // resolved. If zoneOf() finds nothing either, momentOf() reads it in the
                        // local zone.
                        if (!t.is_date && !t.zone) t.zone = zoneOf(s->client.get(), due);
                        r.due = momentOf(t, local);
                        r.hasTime = !t.is_date;
                    }
                }
                out.push_back(std::move(r));
            }
        }
        return out;
    }

    void complete(const std::string& identifier, Date now, std::function<void(bool)> saved) override {
        auto [s, uid] = todoOf(identifier);
        auto fail = [&](const std::string& why) {
            log(why);
            // Later, as a save's answer comes.
            post([saved = std::move(saved)] {
                if (saved) saved(false);
            });
        };
        if (!s) return fail("couldn't complete a reminder: it is no longer open");
        if (!s->client || s->readOnly)
            return fail("couldn't complete a reminder of " + s->name + ": the list is read-only");
        auto found = s->todos.find(uid);
        // Changed on a clone: if the save fails, the to-do held here is still open and unchanged,
        // and it stays in the list.
        Ref<ICalComponent> done(i_cal_component_clone(found->second.component.get()));
        icalcomponent* c = native(done.get());
        icalcomponent_set_status(c, ICAL_STATUS_COMPLETED);
        // Each of these may stand only once in a to-do, so old ones go before the new are added.
        // The search starts over after each removal, as the removed property is no longer part of
        // the component. Removing hands the property to the caller, who frees it.
        for (auto kind : {ICAL_COMPLETED_PROPERTY, ICAL_PERCENTCOMPLETE_PROPERTY, ICAL_LASTMODIFIED_PROPERTY})
            while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
                icalcomponent_remove_property(c, p);
                icalproperty_free(p);
            }
        icaltimetype at = icaltime_from_timet_with_zone(time_t(now), 0, icaltimezone_get_utc_timezone());
        icalcomponent_add_property(c, icalproperty_new_completed(at));
        icalcomponent_add_property(c, icalproperty_new_percentcomplete(100));
        icalcomponent_add_property(c, icalproperty_new_lastmodified(at));
        // E_CAL_OBJ_MOD_ALL applies the change to a repeating to-do as a whole. completed() takes
        // over the Saving and, on success, drops the to-do from the list before the view tells of
        // it.
        e_cal_client_modify_object(s->client.get(), done.get(), E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                   s->cancel.get(), completed, new Saving{find(s), uid, {}, std::move(saved)});
    }

    void add(const std::string& title, Date now, std::function<void(bool)> saved) override {
        auto fail = [&](const std::string& why) {
            log(why);
            post([saved = std::move(saved)] {
                if (saved) saved(false);
            });
        };
        Source* list = defaultTaskList();
        if (!list) return fail("couldn't save a reminder: no task list is open");
        if (list->readOnly) return fail("couldn't save a reminder in " + list->name + ": the list is read-only");
        // The UID is made here so the component is complete before it is sent. The service may
        // answer with another, and created() goes by the answer.
        gchar* uid = e_util_generate_uid();
        icaltimetype at = icaltime_from_timet_with_zone(time_t(now), 0, icaltimezone_get_utc_timezone());
        icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
        icalcomponent_add_property(todo, icalproperty_new_uid(uid));
        icalcomponent_add_property(todo, icalproperty_new_dtstamp(at));
        icalcomponent_add_property(todo, icalproperty_new_created(at));
        icalcomponent_add_property(todo, icalproperty_new_summary(title.c_str()));
        icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        g_free(uid);
        // The to-do passes through its text form to become a wrapper of its own, so the plain
        // libical one can be freed right after. The text itself belongs to libical and is not
        // freed.
        Ref<ICalComponent> component(i_cal_component_new_from_string(icalcomponent_as_ical_string(todo)));
        icalcomponent_free(todo);
        if (!component) return fail("couldn't save a reminder in " + list->name + ": it could not be written");
        e_cal_client_create_object(list->client.get(), component.get(), E_CAL_OPERATION_FLAG_NONE, list->cancel.get(),
                                   created, new Saving{find(list), {}, component, std::move(saved)});
    }

    // Signal handlers and callbacks (plain functions for GLib).
    static void registryReady(GObject*, GAsyncResult* result, gpointer data);
    static void connected(GObject*, GAsyncResult* result, gpointer data);
    static void addressRead(GObject* client, GAsyncResult* result, gpointer data);
    static void completed(GObject* client, GAsyncResult* result, gpointer data);
    static void created(GObject* client, GAsyncResult* result, gpointer data);
    static void objectsAdded(ECalClientView*, const GSList* objects, gpointer data);
    static void objectsRemoved(ECalClientView*, const GSList* ids, gpointer data);
    static void viewComplete(ECalClientView*, const GError* error, gpointer data);
    static void backendDied(EClient*, gpointer data);
    static void sourceAppeared(ESourceRegistry*, ESource* source, gpointer data);
    static void sourceGone(ESourceRegistry*, ESource* source, gpointer data);
    static void sourceChanged(ESourceRegistry*, ESource* source, gpointer data);
    static void factoryAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);

private:
    // One open source is enough: open beside failed gives answered, failed beside connecting gives
    // starting. When all have failed, or there is none, the result is unavailable.
    State state(bool tasks) const {
        if (!registryDone_) return State::starting;
        bool connecting = false;
        for (const auto& s : sources_) {
            if (s->tasks != tasks) continue;
            if (s->state == Source::State::open) return State::answered;
            if (s->state == Source::State::connecting) connecting = true;
        }
        // A calendar that went away counts as known while it is away.
        for (const auto& s : sources_)
            if (s->tasks == tasks && s->state == Source::State::gone) return State::answered;
        return connecting ? State::starting : State::unavailable;
    }

    void log(const std::string& line) {
        if (options_.log) options_.log(line);
    }
    // Runs on a later turn of the loop (GLib's default context), unless the service has ended.
    void post(std::function<void()> task) {
        struct Later {
            std::weak_ptr<Guard> guard;
            std::function<void()> task;
        };
        // Default priority instead of the usual idle one, so that busy sources do not hold the
        // task back. The destroy function frees the Later whether the task ran or the context
        // dropped it.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* later = static_cast<Later*>(data);
                if (!later->guard.expired()) later->task();
                return G_SOURCE_REMOVE;
            },
            new Later{guard_, std::move(task)}, [](gpointer data) { delete static_cast<Later*>(data); });
        // A source added by the context's owner does not wake it, and the loop waits on the
        // context's descriptors: without this the answer waited for whatever came next.
        g_main_context_wakeup(nullptr);
    }
    // The key, such as "view " and the source's UID, is remembered for the life of the service, so
    // a calendar that fails at every new view is reported once.
    void logOnce(const std::string& key, const std::string& line) {
        if (reported_.insert(key).second) log(line);
    }
    // Compares with the pair last told, so it can be called after anything that might have changed
    // a source's state, and listeners hear only of real changes.
    void noteState() {
        State e = eventState(), t = taskState();
        if (e == lastEvents_ && t == lastTasks_) return;
        lastEvents_ = e;
        lastTasks_ = t;
        if (options_.stateChanged) options_.stateChanged();
    }
    void eventsChanged() {
        if (options_.eventsChanged) options_.eventsChanged();
    }
    void remindersChanged() {
        if (options_.remindersChanged) options_.remindersChanged();
    }

    // An empty or unknown zone name falls back to UTC, so the result is never null.
    icaltimezone* localZone(const std::string& zone) {
        icaltimezone* z = zone.empty() ? nullptr : icaltimezone_get_builtin_timezone(zone.c_str());
        return z ? z : icaltimezone_get_utc_timezone();
    }

    // The zone of a time property whose value came without one: its TZID as the calendar knows it.
    static const icaltimezone* zoneOf(ECalClient* client, icalproperty* p) {
        icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
        if (!tzid || !client) return nullptr;
        const char* id = icalparameter_get_tzid(tzid);
        // The identifier is tried first in libical's own prefixed form, then as a plain name such
        // as Europe/Berlin. With neither, the caller gets null and treats the time as local.
        if (icaltimezone* builtin = id ? icaltimezone_get_builtin_timezone_from_tzid(id) : nullptr) return builtin;
        if (icaltimezone* named = id ? icaltimezone_get_builtin_timezone(id) : nullptr) return named;
        return nullptr;
    }

    // The user's addresses decide which events they declined.
    void identityChanged(ESource* source, bool removed = false) {
        if (!e_source_has_extension(source, E_SOURCE_EXTENSION_MAIL_IDENTITY)) return;
        // While its removal is told, the registry may still list the identity.
        readIdentities(removed ? e_source_get_uid(source) : nullptr);
        // Whether the user declined is worked out when an instance is made, so a new set of
        // addresses means expanding everything again.
        for (auto& s : sources_)
            for (auto& [uid, series] : s->series) expand(*s, series);
        eventsChanged();
    }

    void readIdentities(const char* leaving = nullptr) {
        identities_.clear();
        GList* list = e_source_registry_list_enabled(registry_.get(), E_SOURCE_EXTENSION_MAIL_IDENTITY);
        for (GList* l = list; l; l = l->next) {
            // Skips the identity being removed, which the registry may still list at this point.
            if (leaving && g_strcmp0(e_source_get_uid(E_SOURCE(l->data)), leaving) == 0) continue;
            auto* identity =
                E_SOURCE_MAIL_IDENTITY(e_source_get_extension(E_SOURCE(l->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
            if (const char* a = e_source_mail_identity_get_address(identity); a && *a)
                identities_.push_back(icsAddress(a));
        }
        g_list_free_full(list, g_object_unref);
    }

    void describe(Source& s) {
        const char* extension = s.tasks ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR;
        auto* selectable = E_SOURCE_SELECTABLE(e_source_get_extension(s.source.get(), extension));
        const char* name = e_source_get_display_name(s.source.get());
        s.name = name ? name : s.uid;
        s.color = s.tasks ? colors::orange : colors::blue;
        if (const char* colour = e_source_selectable_get_color(selectable); colour && options_.parseColor)
            if (auto parsed = options_.parseColor(colour)) s.color = *parsed;
        const char* backend = e_source_backend_get_backend_name(E_SOURCE_BACKEND(selectable));
        // The "contacts" backend is the one that makes birthday events from the address books.
        s.birthdays = !s.tasks && backend && std::string_view(backend) == "contacts";
    }

    void readSources() {
        // One registry entry can be both a calendar and a task list. It then becomes two Sources
        // with the same UID, told apart by `tasks`.
        for (bool tasks : {false, true}) {
            GList* list = e_source_registry_list_enabled(
                registry_.get(), tasks ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR);
            for (GList* l = list; l; l = l->next) addSource(E_SOURCE(l->data), tasks);
            g_list_free_full(list, g_object_unref);
        }
    }

    void addSource(ESource* source, bool tasks) {
        const char* uid = e_source_get_uid(source);
        if (!uid) return;
        // The same entry can be announced more than once, as added and as enabled. Without this
        // check its events would be held and read twice.
        for (const auto& s : sources_)
            if (s->uid == uid && s->tasks == tasks) return;
        auto s = std::make_shared<Source>();
        s->owner = this;
        s->tasks = tasks;
        s->uid = uid;
        s->source = Ref<ESource>::adding(source);
        describe(*s);
        sources_.push_back(s);
        connect(s);
    }

    void connect(const std::shared_ptr<Source>& s) {
        // A calendar that went away stays known as such until it is open again.
        if (s->state != Source::State::gone) s->state = Source::State::connecting;
        // A new one for each attempt, since a cancellable that was once cancelled would end the
        // next call at once.
        s->cancel = Ref<GCancellable>(g_cancellable_new());
        e_cal_client_connect(s->source.get(),
                             s->tasks ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                             guint32(options_.openTimeout), s->cancel.get(), connected, new Pending{s});
    }

    // Takes over the caller's reference to the client. It also serves a reopening, where the
    // series from before are still held and startView() marks them stale.
    void opened(Source& s, ECalClient* client) {
        s.client = Ref<ECalClient>(client);
        s.state = Source::State::open;
        // Makes the first complete notice of this connection go out to listeners even when nothing
        // differs.
        s.read = false;
        s.readOnly = e_client_is_readonly(E_CLIENT(client));
        g_signal_connect(client, "backend-died", G_CALLBACK(backendDied), &s);
        if (!s.tasks)
            e_client_get_backend_property(E_CLIENT(client), E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, s.cancel.get(),
                                          addressRead, new Pending{find(&s)});
        startView(s);
        // The return is logged once, when the last of the lost calendars is open again.
        if (gone_ && std::none_of(sources_.begin(), sources_.end(),
                                  [](const auto& o) { return o->state == Source::State::gone; })) {
            gone_ = false;
            log("the desktop's calendar service is back");
        }
    }

    // Turns a plain pointer into the shared one that Pending and Saving need. A source no longer
    // in the list gives null, which the callbacks treat as gone.
    std::shared_ptr<Source> find(Source* raw) {
        for (auto& s : sources_)
            if (s.get() == raw) return s;
        return nullptr;
    }

    void startView(Source& s) {
        if (s.view) {
            g_signal_handlers_disconnect_by_data(s.view.get(), &s);
            e_cal_client_view_stop(s.view.get(), nullptr);
            s.view = {};
        }
        // What the old view gave stays until the new one has answered.
        for (auto& [uid, series] : s.series) series.stale = true;
        for (auto& [uid, todo] : s.todos) todo.stale = true;
        // Finished to-dos are left out by the query. For events it reads (occur-in-time-range?
        // (make-time "20260101T000000Z") (make-time "20260301T000000Z")).
        std::string query = s.tasks ? std::string("(not (is-completed?))")
                                    : "(occur-in-time-range? (make-time \"" + timeText(spanFrom_) +
                                          "\") (make-time \"" + timeText(spanTo_) + "\"))";
        ECalClientView* view = nullptr;
        GError* error = nullptr;
        // A blocking call, made for each source whenever the span moves, which is one reason for
        // the wide margins in moveSpan().
        if (!e_cal_client_get_view_sync(s.client.get(), query.c_str(), &view, nullptr, &error)) {
            logOnce("view " + s.uid, "couldn't read " + s.name + ": " + message(error));
            return;
        }
        s.view = Ref<ECalClientView>(view);
        // Added and modified share a handler, as both carry the whole component and replace what
        // is held under its UID. All handlers are connected before the view starts, so its first
        // notices are not missed.
        g_signal_connect(view, "objects-added", G_CALLBACK(objectsAdded), &s);
        g_signal_connect(view, "objects-modified", G_CALLBACK(objectsAdded), &s);
        g_signal_connect(view, "objects-removed", G_CALLBACK(objectsRemoved), &s);
        g_signal_connect(view, "complete", G_CALLBACK(viewComplete), &s);
        e_cal_client_view_start(view, &error);
        if (error) logOnce("view " + s.uid, "couldn't read " + s.name + ": " + message(error));
    }

    // The margins keep paging from starting new views each time. With 10 days before and 30 after,
    // asking for days 100 to 107 sets the span to 90 to 137, and nothing is fetched until a
    // request leaves that. A source that is away picks up the new span when it is opened again.
    void moveSpan(Date from, Date to) {
        spanFrom_ = std::min(from, to) - options_.spanDaysBefore * 86'400.0;
        spanTo_ = std::max(from, to) + options_.spanDaysAfter * 86'400.0;
        for (auto& s : sources_)
            if (!s->tasks && s->client) startView(*s);
    }

    // An event in two calendars (an invitation copied to both) is shown from the first. Found
    // again only after events came or went, as every poll would otherwise look each one up in
    // every earlier calendar.
    void findShadows() {
        eventsMoved_ = false;
        // The views point at the maps' own keys, which is sound because no series is added or
        // erased during the loop. The order of sources_ decides: with one UID in the first and
        // third calendar, the third one's copy is hidden.
        std::set<std::string_view> seen;
        for (auto& s : sources_)
            if (!s->tasks)
                for (auto& [uid, series] : s->series) series.shadowed = !seen.insert(uid).second;
    }

    // The configured addresses and mail identities hold for every calendar, the account's own
    // address only for its calendar.
    std::vector<std::string> addressesOf(const Source& s) const {
        std::vector<std::string> all = options_.addresses;
        all.insert(all.end(), identities_.begin(), identities_.end());
        if (!s.ownAddress.empty()) all.push_back(s.ownAddress);
        return all;
    }

    // Lives on the stack of expand(), which works because the generator calls instance() before it
    // returns.
    struct Expansion {
        EdsCalendarService* self;
        Source* source;
        Series* series;
        icaltimezone* local;
        std::vector<std::string> addresses;
    };

    // Called by libecal once per instance, with that instance's own start and end. Returning TRUE
    // asks for the next one, so an instance without a start is skipped without ending the walk.
    static gboolean instance(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                             GError**) {
        auto* x = static_cast<Expansion*>(data);
        icalcomponent* c = native(component);
        const icaltimetype* s = native(start);
        const icaltimetype* e = native(end);
        if (!s || icaltime_is_null_time(*s)) return TRUE;
        CalendarEvent event;
        event.identifier = icsText(c, ICAL_UID_PROPERTY).value_or("");
        event.title = icsText(c, ICAL_SUMMARY_PROPERTY);
        event.url = icsText(c, ICAL_URL_PROPERTY);
        event.location = icsText(c, ICAL_LOCATION_PROPERTY);
        event.notes = icsText(c, ICAL_DESCRIPTION_PROPERTY);
        event.hasMapPoint = icalcomponent_get_first_property(c, ICAL_GEO_PROPERTY) != nullptr;
        event.isBirthday = x->source->birthdays;
        event.color = x->source->color;
        // A colour of the event's own wins over the calendar's, provided it can be parsed.
        if (auto colour = icsText(c, ICAL_COLOR_PROPERTY); colour && x->self->options_.parseColor)
            if (auto parsed = x->self->options_.parseColor(*colour)) event.color = *parsed;
        event.declinedByUser = icsDeclinedBy(c, x->addresses);
        event.isAllDay = s->is_date;
        event.start = momentOf(*s, x->local);
        // Without an end the event is a single moment. An all-day one is then stretched to 86,400
        // seconds, as it would otherwise have no length on its day.
        event.end = e && !icaltime_is_null_time(*e) ? momentOf(*e, x->local) : event.start;
        if (event.isAllDay && event.end <= event.start) event.end = event.start + 86'400;
        x->series->instances.push_back(std::move(event));
        return TRUE;
    }

    // The instances of a series over the span: libecal expands the master with its detached
    // instances (asking the calendar for those); a detached instance without its master in the
    // view stands alone.
    void expand(Source& s, Series& series) {
        series.instances.clear();
        if (!s.client) return;
        Expansion x{this, &s, &series, localZone(zone_), addressesOf(s)};
        time_t from = time_t(spanFrom_), to = time_t(spanTo_);
        if (series.master) {
            // `near` has to outlive the call below, which uses its bare pointer. Empty means the
            // master is walked from its own start.
            Ref<ICalComponent> near = startingNear(series.master.get(), spanFrom_);
            e_cal_client_generate_instances_for_object_sync(s.client.get(), near ? near.get() : series.master.get(),
                                                            from, to, nullptr, instance, &x);
        } else {
            for (auto& [rid, c] : series.detached)
                e_cal_client_generate_instances_for_object_sync(s.client.get(), c.get(), from, to, nullptr, instance,
                                                                &x);
        }
        // A changed instance may have moved past its neighbours, so the order is made here. Those
        // with the same start keep the order they were handed out in.
        std::stable_sort(series.instances.begin(), series.instances.end(),
                         [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
    }

    // Serves new and changed components alike. Listeners are told after the whole batch is in
    // place, so they read a finished state.
    void added(Source& s, const GSList* objects) {
        if (s.tasks) {
            for (const GSList* l = objects; l; l = l->next) {
                auto* component = I_CAL_COMPONENT(l->data);
                icalcomponent* c = native(component);
                auto uid = icsText(c, ICAL_UID_PROPERTY);
                if (!uid) continue;
                // A change can finish a to-do that was listed until now, so a done one is taken
                // out instead of stored. Storing an open one afresh also clears its stale mark.
                if (isDone(c))
                    s.todos.erase(*uid);
                else
                    s.todos[*uid] = Todo{Ref<ICalComponent>::adding(component), false};
            }
            remindersChanged();
            return;
        }
        // A master and its changed instances can arrive in one batch in any order. Collecting the
        // UIDs first means each series is expanded once, with all its parts.
        std::set<std::string> touched;
        for (const GSList* l = objects; l; l = l->next) {
            auto* component = I_CAL_COMPONENT(l->data);
            icalcomponent* c = native(component);
            auto uid = icsText(c, ICAL_UID_PROPERTY);
            if (!uid || !icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY)) continue;
            Series& series = s.series[*uid];
            if (series.stale) {
                // The first word of a new view about this event replaces what the old one said.
                series = Series{};
            }
            // Empty for a master. For a changed instance it is the time it replaces, which keeps
            // several changes of one series apart.
            gchar* rid = e_cal_util_component_get_recurid_as_string(component);
            if (rid && *rid)
                series.detached[rid] = Ref<ICalComponent>::adding(component);
            else
                series.master = Ref<ICalComponent>::adding(component);
            g_free(rid);
            touched.insert(*uid);
            eventsMoved_ = true;
        }
        for (const auto& uid : touched) expand(s, s.series[uid]);
        if (!touched.empty()) eventsChanged();
    }

    void removed(Source& s, const GSList* ids) {
        bool any = false;
        for (const GSList* l = ids; l; l = l->next) {
            auto* id = static_cast<ECalComponentId*>(l->data);
            const char* uid = e_cal_component_id_get_uid(id);
            if (!uid) continue;
            if (s.tasks) {
                // The erase stands first: with `any` in front, the short circuit would skip every
                // erase after the first that succeeded.
                any = s.todos.erase(uid) > 0 || any;
                continue;
            }
            auto found = s.series.find(uid);
            if (found == s.series.end()) continue;
            eventsMoved_ = true;
            const char* rid = e_cal_component_id_get_rid(id);
            // With a RECURRENCE-ID only that changed instance goes and the rest is expanded anew;
            // the series itself goes when nothing of it is left. Without one the whole event was
            // deleted.
            if (rid && *rid) {
                found->second.detached.erase(rid);
                if (!found->second.master && found->second.detached.empty())
                    s.series.erase(found);
                else
                    expand(s, found->second);
            } else {
                s.series.erase(found);
            }
            any = true;
        }
        if (!any) return;
        if (s.tasks)
            remindersChanged();
        else
            eventsChanged();
    }

    // The end of a view's first delivery, not to be confused with the reminder's complete() above.
    // The additions have been told already by added(), so only removals matter here: 12 entries
    // held, 2 of them still stale, leaves 10 and sends a notice.
    void complete(Source& s) {
        size_t before = s.series.size() + s.todos.size();
        // Dropping a stale series may uncover a copy in a later calendar, so the shadows have to
        // be found again.
        eventsMoved_ = true;
        std::erase_if(s.series, [](const auto& entry) { return entry.second.stale; });
        std::erase_if(s.todos, [](const auto& entry) { return entry.second.stale; });
        // The first answer says something even when it is empty: the calendar is read.
        const bool first = !std::exchange(s.read, true);
        if (!first && s.series.size() + s.todos.size() == before) return;
        if (s.tasks)
            remindersChanged();
        else
            eventsChanged();
    }

    void died(Source& s) {
        // Only the first word of a death counts; later ones find the source already gone.
        if (s.state != Source::State::open) return;
        if (!gone_) {
            gone_ = true;
            log("the desktop's calendar service went away; its calendars reopen when it is back");
        }
        // The state is set to gone before connect(), which keeps it that way, so eventState() goes
        // on saying answered while the calendar is away.
        s.dropClient();
        s.state = Source::State::gone;
        // One watch serves all sources and stays for the life of the service. It asks the bus to
        // start the factory, and factoryAppeared() then retries whatever is still gone.
        if (!watch_)
            watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, factoryName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                      factoryAppeared, nullptr, this, nullptr);
        // Where the bus starts the service on demand, asking again brings it back.
        connect(find(&s));
    }

    void reopenGone() {
        for (auto& s : sources_)
            if (s->state == Source::State::gone && !s->client) connect(s);
    }

    void removeSource(ESource* source) {
        const char* uid = e_source_get_uid(source);
        if (!uid) return;
        bool events = false, tasks = false;
        eventsMoved_ = true;
        // Both kinds under this UID go together. The notices wait until after the loop, so a
        // listener that reads back at once finds the sources already removed.
        std::erase_if(sources_, [&](const std::shared_ptr<Source>& s) {
            if (s->uid != uid) return false;
            (s->tasks ? tasks : events) = true;
            return true;
        });
        if (events) eventsChanged();
        if (tasks) remindersChanged();
        noteState();
    }

    // Null when there is no default list, when it is not among the sources held, or when it has no
    // open client. Another list is not chosen in its place.
    Source* defaultTaskList() {
        Ref<ESource> chosen(e_source_registry_ref_default_task_list(registry_.get()));
        for (auto& s : sources_)
            if (s->tasks && chosen && s->uid == e_source_get_uid(chosen.get())) return s->client ? s.get() : nullptr;
        return nullptr;
    }

    std::pair<Source*, std::string> todoOf(const std::string& identifier) {
        // Cuts at the first newline: "system-task-list\nmilk" becomes the list "system-task-list"
        // and the to-do "milk". An identifier without one, or for a to-do no longer held, gives a
        // null source.
        auto cut = identifier.find('\n');
        if (cut == std::string::npos) return {nullptr, {}};
        std::string list = identifier.substr(0, cut), uid = identifier.substr(cut + 1);
        for (auto& s : sources_)
            if (s->tasks && s->uid == list && s->todos.contains(uid)) return {s.get(), uid};
        return {nullptr, {}};
    }

    Options options_;
    Ref<GCancellable> cancel_;
    Ref<ESourceRegistry> registry_;
    // What the registry's callback finds of the service, if it is still there.
    struct Guard {
        EdsCalendarService* self;
    };
    // The service holds the only lasting reference, so the weak pointers in callbacks and posted
    // tasks expire with it.
    std::shared_ptr<Guard> guard_ = std::make_shared<Guard>(Guard{this});
    bool registryDone_ = false;
    // In the order they were added, which also decides whose copy of a shared event is shown.
    std::vector<std::shared_ptr<Source>> sources_;
    bool eventsMoved_ = true;  // series came or went since findShadows()
    std::vector<std::string> identities_;
    Date spanFrom_ = 0, spanTo_ = 0;
    std::string zone_ = "UTC";
    std::set<std::string> reported_;
    // What listeners were last told, for noteState(). Starting is what they assume before any
    // notice.
    State lastEvents_ = State::starting, lastTasks_ = State::starting;
    // True from the first loss until every lost calendar is open again, so that each outage is
    // logged once however many calendars it takes.
    bool gone_ = false;
    guint watch_ = 0;

    friend struct Source;
};

void EdsCalendarService::registryReady(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<Guard>> guard(static_cast<std::weak_ptr<Guard>*>(data));
    GError* error = nullptr;
    Ref<ESourceRegistry> registry(e_source_registry_new_finish(result, &error));
    // If the service has ended, the registry's reference is released by its Ref and only the error
    // needs clearing by hand.
    auto alive = guard->lock();
    if (!alive) {
        g_clear_error(&error);
        return;
    }
    EdsCalendarService* self = alive->self;
    // Set on failure too: it is what moves the states from starting to unavailable.
    self->registryDone_ = true;
    if (!registry) {
        self->log("the desktop's calendar service is not there: " + message(error));
        self->noteState();
        return;
    }
    self->registry_ = registry;
    for (const char* name : {"source-added", "source-enabled"})
        g_signal_connect(registry.get(), name, G_CALLBACK(sourceAppeared), self);
    for (const char* name : {"source-removed", "source-disabled"})
        g_signal_connect(registry.get(), name, G_CALLBACK(sourceGone), self);
    g_signal_connect(registry.get(), "source-changed", G_CALLBACK(sourceChanged), self);
    // Identities come before sources, so that the first expansion already knows which invitations
    // the user declined.
    self->readIdentities();
    self->readSources();
    // A registry with no calendar at all is one that is not running (it always has its own).
    if (self->sources_.empty()) self->log("the desktop's calendar service has no calendars");
    self->noteState();
}

void EdsCalendarService::connected(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_finish(result, &error);
    auto s = pending->source.lock();
    if (!s) {
        // The finish call gave us a reference, and with the source gone nobody else will drop it.
        if (client) g_object_unref(client);
        g_clear_error(&error);
        return;
    }
    EdsCalendarService* self = s->owner;
    if (!client) {
        bool wasGone = s->state == Source::State::gone;
        // Read before the early return below, because this is also what frees the error.
        std::string why = message(error);
        if (wasGone) return;  // the service is not back yet: the name watch reopens it
        s->state = Source::State::failed;
        self->logOnce("open " + s->uid, "left out " + s->name + ": it could not be opened (" + why + ")");
        self->noteState();
        return;
    }
    self->opened(*s, E_CAL_CLIENT(client));
    self->noteState();
}

void EdsCalendarService::addressRead(GObject* client, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    gchar* value = nullptr;
    gboolean ok = e_client_get_backend_property_finish(E_CLIENT(client), result, &value, nullptr);
    std::string address = ok && value ? icsAddress(value) : "";
    g_free(value);
    auto s = pending->source.lock();
    // Comes after the view has started, so events may have been expanded without this address. An
    // unchanged one, as after a reopening, needs no second expansion.
    if (!s || address.empty() || address == s->ownAddress) return;
    s->ownAddress = address;
    for (auto& [uid, series] : s->series) s->owner->expand(*s, series);
    s->owner->eventsChanged();
}

void EdsCalendarService::completed(GObject* client, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Saving> saving(static_cast<Saving*>(data));
    GError* error = nullptr;
    gboolean ok = e_cal_client_modify_object_finish(E_CAL_CLIENT(client), result, &error);
    auto s = saving->source.lock();
    // The source was removed or the service has ended, so the answer goes no further and `saved`
    // is not called.
    if (!s) {
        g_clear_error(&error);
        return;
    }
    if (!ok) {
        s->owner->log("couldn't complete a reminder of " + s->name + ": " + message(error));
    } else if (s->todos.erase(saving->uid) > 0) {
        // The view's notice follows; until then it is no longer open here either.
        s->owner->remindersChanged();
    }
    // Called last, so the caller already finds the to-do off the list if it looks.
    if (saving->saved) saving->saved(ok);
}

void EdsCalendarService::created(GObject* client, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Saving> saving(static_cast<Saving*>(data));
    GError* error = nullptr;
    gchar* made = nullptr;
    gboolean ok = e_cal_client_create_object_finish(E_CAL_CLIENT(client), result, &made, &error);
    auto s = saving->source.lock();
    if (!s) {
        g_free(made);
        g_clear_error(&error);
        return;
    }
    if (!ok) {
        s->owner->log("couldn't save a reminder in " + s->name + ": " + message(error));
    } else if (made) {
        // Shown at once, under the UID the service gave it. The view's own notice for the same UID
        // replaces this entry, so the reminder does not appear twice.
        s->todos[made] = Todo{saving->component, false};
        s->owner->remindersChanged();
    }
    g_free(made);
    if (saving->saved) saving->saved(ok);
}

void EdsCalendarService::objectsAdded(ECalClientView*, const GSList* objects, gpointer data) {
    // The signal handlers get the bare Source, unlike the asynchronous callbacks. dropClient()
    // disconnects them before the Source ends.
    auto* s = static_cast<Source*>(data);
    s->owner->added(*s, objects);
}

void EdsCalendarService::objectsRemoved(ECalClientView*, const GSList* ids, gpointer data) {
    auto* s = static_cast<Source*>(data);
    s->owner->removed(*s, ids);
}

void EdsCalendarService::viewComplete(ECalClientView*, const GError* error, gpointer data) {
    auto* s = static_cast<Source*>(data);
    // The error belongs to the view and must not be freed here, so message(), which would take it
    // over, is not used.
    if (error) s->owner->logOnce("view " + s->uid, "couldn't read " + s->name + ": " + error->message);
    s->owner->complete(*s);
}

void EdsCalendarService::backendDied(EClient*, gpointer data) {
    auto* s = static_cast<Source*>(data);
    EdsCalendarService* self = s->owner;
    self->died(*s);
    self->noteState();
}

void EdsCalendarService::sourceAppeared(ESourceRegistry*, ESource* source, gpointer data) {
    auto* self = static_cast<EdsCalendarService*>(data);
    self->identityChanged(source);
    // A source can be announced as added while it is switched off. It is then taken in when the
    // enabled signal comes.
    if (!e_source_registry_check_enabled(self->registry_.get(), source)) return;
    if (e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)) self->addSource(source, false);
    if (e_source_has_extension(source, E_SOURCE_EXTENSION_TASK_LIST)) self->addSource(source, true);
    self->noteState();
}

void EdsCalendarService::sourceGone(ESourceRegistry*, ESource* source, gpointer data) {
    auto* self = static_cast<EdsCalendarService*>(data);
    self->removeSource(source);
    self->identityChanged(source, true);
}

void EdsCalendarService::sourceChanged(ESourceRegistry*, ESource* source, gpointer data) {
    auto* self = static_cast<EdsCalendarService*>(data);
    self->identityChanged(source);
    const char* uid = e_source_get_uid(source);
    for (auto& s : self->sources_) {
        if (!uid || s->uid != uid) continue;
        Color before = s->color;
        std::string name = s->name;
        self->describe(*s);
        // Only the colour shows in events and reminders. A new name is used in later log lines and
        // needs no notice.
        if (s->color == before) continue;
        // The colour is in every instance.
        if (s->tasks) {
            self->remindersChanged();
        } else {
            for (auto& [id, series] : s->series) self->expand(*s, series);
            self->eventsChanged();
        }
    }
}

void EdsCalendarService::factoryAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<EdsCalendarService*>(data)->reopenGone();
}

}  // namespace

// Returns before anything is known: the states read as starting until the registry has answered on
// GLib's default context.
std::unique_ptr<CalendarService> makeEdsCalendarService(CalendarService::Options options) {
    return std::make_unique<EdsCalendarService>(std::move(options));
}

}  // namespace pelko::platform
