#include "platform/testing/private_eds.h"

#include <fcntl.h>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace pelko::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* registryPath = "/usr/libexec/evolution-source-registry";
constexpr const char* factoryPath = "/usr/libexec/evolution-calendar-factory";

// A session bus that starts nothing by itself: with the usual service folders it would start
// a second registry for the factory while ours comes up, and processes that are not ours.
constexpr const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// A child that ends when this process does, its output in `log`.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& log, int outputFd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int sink = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (sink >= 0) {
        dup2(sink, STDERR_FILENO);
        if (outputFd < 0) dup2(sink, STDOUT_FILENO);
    }
    if (outputFd >= 0) dup2(outputFd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

void end(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Runs a libecal call's asynchronous form to its end on our own context.
struct Waiter {
    GMainContext* context;
    bool done = false;
    GAsyncResult* result = nullptr;
    static void ready(GObject*, GAsyncResult* r, gpointer data) {
        auto* w = static_cast<Waiter*>(data);
        w->result = G_ASYNC_RESULT(g_object_ref(r));
        w->done = true;
    }
    // The default context belongs to the code under test where a loop of its own turns it:
    // that loop's turn waits here then. Another iteration would leave its wake-up unsignalled
    // (GLib signals it only between a query and the next check), and what other threads hand
    // the context afterwards would wait for something else to wake it.
    const std::function<void(const std::function<bool()>&)>* turn = nullptr;
    void wait() {
        if (turn && *turn && !context) {
            // The call just made added its sources from the context's owner, which wakes
            // nothing, and that loop's timers keep its virtual time, where GLib's timeouts
            // count in real time: each look wakes the context, which checks them then.
            (*turn)([this] {
                if (!done) g_main_context_wakeup(nullptr);
                return done;
            });
        }
        while (!done) g_main_context_iteration(context, TRUE);
    }
    ~Waiter() {
        if (result) g_object_unref(result);
    }
};

}  // namespace

struct PrivateEds::Clients {
    std::map<std::pair<std::string, bool>, ECalClient*> open;
    ~Clients() {
        for (auto& [key, c] : open) g_object_unref(c);
    }
};

bool PrivateEds::available() {
    return fs::exists(registryPath) && fs::exists(factoryPath) && fs::exists("/usr/bin/dbus-daemon");
}

PrivateEds& PrivateEds::shared() {
    static PrivateEds eds;
    return eds;
}

PrivateEds::PrivateEds() {
    if (!available()) return;
    char folder[] = "/tmp/pelko-eds-XXXXXX";
    if (!mkdtemp(folder)) return;
    root_ = folder;
    const fs::path& root = root_;
    std::ofstream(root / "bus.conf") << busConfig;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    bus_ = spawn(
        {"/usr/bin/dbus-daemon", "--config-file=" + (root / "bus.conf").string(), "--nofork", "--print-address=1"},
        root / "bus.log", pipeFds[1]);
    close(pipeFds[1]);
    std::string printed;
    char buffer[512];
    ssize_t n;
    while (printed.find('\n') == std::string::npos && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, size_t(n));
    close(pipeFds[0]);
    if (printed.find('\n') == std::string::npos) return;
    address_ = printed.substr(0, printed.find('\n'));
    // Before anything in this process opens the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
    // The one session connection must not end the process when the bus goes, at the end.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    context_ = g_main_context_new();
    registry_ = spawn({registryPath}, root / "registry.log");
    if (!waitForName("org.gnome.evolution.dataserver.Sources5", true, 30)) return;
    if (!startFactory()) return;
    // The registry is one object per process, shared with the code under test: made on the
    // default context, its notices go where that code's loop turns them.
    sources_ = e_source_registry_new_sync(nullptr, nullptr);
    clients_ = new Clients;
    running_ = sources_ != nullptr;
}

PrivateEds::~PrivateEds() {
    delete clients_;
    if (sources_) g_object_unref(sources_);
    end(factory_);
    end(registry_);
    end(bus_);
    if (context_) g_main_context_unref(context_);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
}

bool PrivateEds::waitForName(const std::string& name, bool owned, double seconds) {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address_.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    struct State {
        bool owned = false, known = false, timedOut = false;
    } state;
    guint watch = 0, timer = 0;
    if (bus) {
        watch = g_bus_watch_name_on_connection(
            bus, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer d) {
                auto* s = static_cast<State*>(d);
                s->owned = s->known = true;
            },
            [](GDBusConnection*, const gchar*, gpointer d) {
                auto* s = static_cast<State*>(d);
                s->owned = false;
                s->known = true;
            },
            &state, nullptr);
        GSource* source = g_timeout_source_new(guint(seconds * 1000));
        g_source_set_callback(
            source,
            [](gpointer d) {
                static_cast<State*>(d)->timedOut = true;
                return G_SOURCE_REMOVE;
            },
            &state, nullptr);
        timer = g_source_attach(source, context_);
        g_source_unref(source);
        while (!state.timedOut && !(state.known && state.owned == owned)) g_main_context_iteration(context_, TRUE);
        g_bus_unwatch_name(watch);
        if (!state.timedOut) g_source_destroy(g_main_context_find_source_by_id(context_, timer));
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
    return state.known && state.owned == owned;
}

void PrivateEds::stopFactory() {
    end(factory_);
    waitForName("org.gnome.evolution.dataserver.Calendar8", false, 30);
    if (clients_) {
        for (auto& [key, c] : clients_->open) g_object_unref(c);
        clients_->open.clear();
    }
}

bool PrivateEds::startFactory() {
    factory_ = spawn({factoryPath}, root_ / "factory.log");
    return waitForName("org.gnome.evolution.dataserver.Calendar8", true, 30);
}

bool PrivateEds::addCalendar(const std::string& uid, const std::string& name, const std::string& colour, bool tasks,
                             const std::string& backend, const fs::path& readOnlyFile) {
    if (!running_) return false;
    if (ESource* known = e_source_registry_ref_source(sources_, uid.c_str())) {
        g_object_unref(known);
        return true;
    }
    ESource* source = e_source_new_with_uid(uid.c_str(), nullptr, nullptr);
    e_source_set_display_name(source, name.c_str());
    e_source_set_parent(source, "local-stub");
    auto* extension = E_SOURCE_SELECTABLE(
        e_source_get_extension(source, tasks ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), backend.c_str());
    e_source_selectable_set_color(extension, colour.c_str());
    if (!readOnlyFile.empty()) {
        auto* local = E_SOURCE_LOCAL(e_source_get_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND));
        GFile* file = g_file_new_for_path(readOnlyFile.c_str());
        e_source_local_set_custom_file(local, file);
        g_object_unref(file);
        e_source_local_set_writable(local, FALSE);
    }
    bool ok = commit(source);
    g_object_unref(source);
    return ok;
}

bool PrivateEds::setDefaultTaskList(const std::string& uid) {
    if (!running_) return false;
    ESource* source = uid.empty() ? nullptr : e_source_registry_ref_source(sources_, uid.c_str());
    if (!uid.empty() && !source) return false;
    e_source_registry_set_default_task_list(sources_, source);
    if (source) g_object_unref(source);
    return true;
}

// The registry finishes a change once it has told its own main context, the default one: that
// is turned here while waiting (the code under test hears the change on the way).
bool PrivateEds::commit(void* source) {
    Waiter w{nullptr, false, nullptr, &turn};
    e_source_registry_commit_source(sources_, E_SOURCE(source), nullptr, Waiter::ready, &w);
    w.wait();
    return e_source_registry_commit_source_finish(sources_, w.result, nullptr);
}

bool PrivateEds::addIdentity(const std::string& uid, const std::string& address) {
    if (!running_) return false;
    ESource* source = e_source_new_with_uid(uid.c_str(), nullptr, nullptr);
    e_source_set_display_name(source, address.c_str());
    auto* identity = E_SOURCE_MAIL_IDENTITY(e_source_get_extension(source, E_SOURCE_EXTENSION_MAIL_IDENTITY));
    e_source_mail_identity_set_address(identity, address.c_str());
    bool ok = commit(source);
    g_object_unref(source);
    return ok;
}

bool PrivateEds::removeSource(const std::string& uid) {
    if (!running_) return false;
    ESource* source = e_source_registry_ref_source(sources_, uid.c_str());
    if (!source) return false;
    Waiter w{nullptr, false, nullptr, &turn};
    e_source_remove(source, nullptr, Waiter::ready, &w);
    w.wait();
    bool ok = e_source_remove_finish(source, w.result, nullptr);
    g_object_unref(source);
    return ok;
}

void* PrivateEds::client(const std::string& uid, bool tasks) {
    if (!running_) return nullptr;
    auto key = std::make_pair(uid, tasks);
    if (auto found = clients_->open.find(key); found != clients_->open.end()) return found->second;
    // A source just committed reaches the registry's table once its main context has heard of it.
    ESource* source = e_source_registry_ref_source(sources_, uid.c_str());
    if (!source) {
        struct Waiting {
            Waiter w;
            bool late = false;
        } waiting{{nullptr, false, nullptr, &turn}};
        guint bound = g_timeout_add_seconds(
            10,
            [](gpointer d) {
                auto* x = static_cast<Waiting*>(d);
                x->late = x->w.done = true;
                return G_SOURCE_REMOVE;
            },
            &waiting);
        gulong added = g_signal_connect(
            sources_, "source-added",
            G_CALLBACK(+[](ESourceRegistry*, ESource*, gpointer d) { static_cast<Waiting*>(d)->w.done = true; }),
            &waiting);
        while (!(source = e_source_registry_ref_source(sources_, uid.c_str())) && !waiting.late) {
            waiting.w.done = false;
            waiting.w.wait();
        }
        g_signal_handler_disconnect(sources_, added);
        if (!waiting.late) g_source_remove(bound);
    }
    if (!source) return nullptr;
    // Asynchronously, turning the default context here: a blocking connect waits out its whole
    // timeout for a notice on a context nobody turns.
    Waiter w{nullptr, false, nullptr, &turn};
    e_cal_client_connect(source, tasks ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 30, nullptr,
                         Waiter::ready, &w);
    w.wait();
    EClient* client = e_cal_client_connect_finish(w.result, nullptr);
    g_object_unref(source);
    if (!client) return nullptr;
    clients_->open[key] = E_CAL_CLIENT(client);
    return client;
}

bool PrivateEds::put(const std::string& source, const std::string& ics, bool tasks) {
    auto* c = static_cast<ECalClient*>(client(source, tasks));
    if (!c) return false;
    ICalComponent* component = i_cal_component_new_from_string(ics.c_str());
    if (!component) return false;
    bool ok;
    if (i_cal_component_isa(component) == I_CAL_VCALENDAR_COMPONENT) {
        ok = e_cal_client_receive_objects_sync(c, component, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
    } else {
        // A component that is there already is changed in place.
        ICalComponent* old = nullptr;
        const char* uid = i_cal_component_get_uid(component);
        bool known = uid && e_cal_client_get_object_sync(c, uid, nullptr, &old, nullptr, nullptr);
        if (old) g_object_unref(old);
        ok = known
                 ? e_cal_client_modify_object_sync(c, component, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                   nullptr)
                 : e_cal_client_create_object_sync(c, component, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, nullptr);
    }
    g_object_unref(component);
    return ok;
}

bool PrivateEds::remove(const std::string& source, const std::string& uid, bool tasks) {
    auto* c = static_cast<ECalClient*>(client(source, tasks));
    if (!c) return false;
    bool ok = e_cal_client_remove_object_sync(c, uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                              nullptr, nullptr);
    return ok;
}

std::optional<std::string> PrivateEds::read(const std::string& source, const std::string& uid, bool tasks) {
    auto* c = static_cast<ECalClient*>(client(source, tasks));
    if (!c) return std::nullopt;
    ICalComponent* component = nullptr;
    e_cal_client_get_object_sync(c, uid.c_str(), nullptr, &component, nullptr, nullptr);
    if (!component) return std::nullopt;
    gchar* text = i_cal_component_as_ical_string(component);
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(component);
    return out;
}

std::vector<std::string> PrivateEds::all(const std::string& source, bool tasks) {
    std::vector<std::string> out;
    auto* c = static_cast<ECalClient*>(client(source, tasks));
    if (!c) return out;
    GSList* list = nullptr;
    e_cal_client_get_object_list_sync(c, "#t", &list, nullptr, nullptr);
    for (GSList* l = list; l; l = l->next) {
        gchar* text = i_cal_component_as_ical_string(I_CAL_COMPONENT(l->data));
        out.push_back(text ? text : "");
        g_free(text);
    }
    g_slist_free_full(list, g_object_unref);
    return out;
}

void PrivateEds::clear(const std::string& source, bool tasks) {
    // A source the registry does not know holds nothing: no wait for it to come.
    ESource* known = running_ ? e_source_registry_ref_source(sources_, source.c_str()) : nullptr;
    if (!known) return;
    g_object_unref(known);
    auto* c = static_cast<ECalClient*>(client(source, tasks));
    if (!c) return;
    GSList* list = nullptr;
    e_cal_client_get_object_list_sync(c, "#t", &list, nullptr, nullptr);
    std::set<std::string> uids;
    for (GSList* l = list; l; l = l->next)
        if (const char* uid = i_cal_component_get_uid(I_CAL_COMPONENT(l->data))) uids.insert(uid);
    for (const auto& uid : uids)
        e_cal_client_remove_object_sync(c, uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                        nullptr);
    g_slist_free_full(list, g_object_unref);
}

}  // namespace pelko::testing
