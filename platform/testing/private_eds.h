// Test support: Evolution Data Server's own services (the source registry, then the calendar
// factory) on a private session bus, for the whole test binary: GDBus keeps one session
// connection per process, so the bus cannot change between tests. Their data lies below the
// XDG folders the process was given (the tests' and benchmarks' own); they end with the
// process (and with it if it dies). Calendars, events and to-dos are written through libecal,
// as another program writes them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _ESourceRegistry;
struct _GMainContext;

namespace pelko::testing {

class PrivateEds {
public:
    // Started on first use; not running when EDS is not installed or did not come up.
    static PrivateEds& shared();
    static bool available();
    bool isRunning() const { return running_; }
    // The private session bus the services are on.
    const std::string& address() const { return address_; }

    // The calendar factory goes away, as when it crashes, and comes back.
    void stopFactory();
    bool startFactory();

    // A calendar or task list of its own colour ("#33aa55"), local unless another backend is named.
    // With `readOnlyFile`, a local one is that .ics file, which EDS reads and keeps read-only.
    bool addCalendar(const std::string& uid, const std::string& name, const std::string& colour, bool tasks = false,
                     const std::string& backend = "local", const std::filesystem::path& readOnlyFile = {});
    // The task list new to-dos go to (every registry of this process reads it); empty: the built-in one.
    bool setDefaultTaskList(const std::string& uid);
    // A mail identity: the user's own address.
    bool addIdentity(const std::string& uid, const std::string& address);
    bool removeSource(const std::string& uid);

    // Built-in sources: the calendar "system-calendar" and the task list "system-task-list".
    // Puts one component (VEVENT, VTODO) or a whole VCALENDAR (master and detached instances).
    bool put(const std::string& source, const std::string& ics, bool tasks = false);
    bool remove(const std::string& source, const std::string& uid, bool tasks = false);
    // The stored component as iCalendar text.
    std::optional<std::string> read(const std::string& source, const std::string& uid, bool tasks = false);
    // Every stored component as iCalendar text.
    std::vector<std::string> all(const std::string& source, bool tasks = false);
    // Removes every component of the source.
    void clear(const std::string& source, bool tasks = false);

    // How the code under test turns GLib's default context (its run loop's wait), when it does:
    // the calls here that wait for the registry or a calendar then turn that.
    std::function<void(const std::function<bool()>&)> turn;

    ~PrivateEds();
    PrivateEds(const PrivateEds&) = delete;
    PrivateEds& operator=(const PrivateEds&) = delete;

private:
    PrivateEds();
    bool commit(void* source);
    bool waitForName(const std::string& name, bool owned, double seconds);
    void* client(const std::string& source, bool tasks);

    bool running_ = false;
    std::filesystem::path root_;  // the bus's configuration and the services' logs
    std::string address_;
    pid_t bus_ = -1, registry_ = -1, factory_ = -1;
    _GMainContext* context_ = nullptr;
    _ESourceRegistry* sources_ = nullptr;
    struct Clients;
    Clients* clients_ = nullptr;
};

}  // namespace pelko::testing
