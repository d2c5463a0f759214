/*
 * Turns signals from two D-Bus services into heardLock and heardUnlock, and answers
 * sessionIsLocked() by calling those services at that moment rather than from a remembered state.
 * Each source is a pair, a LoopBus and a proxy on its connection; if its setup throws, both are
 * dropped, so the rest of the code tests just the proxy before using the bus. Signal handlers
 * check the sender before they read the message. The sources are not merged, so a lock reported by
 * both is sent twice.
 */
#include "platform/linux/linux_session_lock.h"

#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/linux/loop_bus.h"
#include "platform/system_log.h"

namespace pelko::platform {

namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* screensaver = "org.freedesktop.ScreenSaver";

class LinuxSessionLock final : public SessionLockService {
public:
    // The two sources are set up in separate try blocks, so an sdbus error in one leaves the other
    // working. A null connection skips its source without a notice.
    LinuxSessionLock(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system,
                     std::unique_ptr<sdbus::IConnection> session) {
        if (system) {
            try {
                system_ = std::make_unique<LoopBus>(loop, std::move(system));
                watchLogind();
            } catch (const sdbus::Error& e) {
                platformNotice("session lock: no logind session (" + e.getMessage() + ")");
                // The proxy is dropped before the bus because it was created on that bus's
                // connection.
                loginSession_.reset();
                system_.reset();
            }
        }
        if (session) {
            try {
                session_ = std::make_unique<LoopBus>(loop, std::move(session));
                watchScreensaver();
            } catch (const sdbus::Error& e) {
                platformNotice("session lock: no screensaver service (" + e.getMessage() + ")");
                screensaver_.reset();
                session_.reset();
            }
        }
    }

    bool listens() const { return loginSession_ || screensaver_; }

    // Asks logind first and the screensaver only when logind did not say locked, so LockedHint
    // false with GetActive true gives true. A call that fails counts as not locked.
    bool sessionIsLocked() const override {
        bool locked = false;
        if (loginSession_) {
            try {
                locked = loginSession_->getProperty("LockedHint").onInterface(sessionInterface).get<bool>();
            } catch (const sdbus::Error&) {
            }
            // A blocking call can pull signals off the socket into the connection's own queue,
            // where the loop would not see them as readable, so processing is scheduled after it.
            system_->scheduleProcess();
        }
        if (!locked && screensaver_) {
            try {
                screensaver_->callMethod("GetActive").onInterface(screensaver).storeResultsTo(locked);
            } catch (const sdbus::Error&) {
                locked = false;
            }
            session_->scheduleProcess();
        }
        return locked;
    }

private:
    // Asks for the session named by XDG_SESSION_ID, or "auto" when that is unset or empty, and
    // falls back to a lookup by process id if the call fails. An error from the fallback goes up
    // to the constructor, which gives up the logind source.
    sdbus::ObjectPath ourSession() {
        auto manager = sdbus::createProxy(system_->connection(), logind, "/org/freedesktop/login1");
        sdbus::ObjectPath path;
        const char* id = std::getenv("XDG_SESSION_ID");
        try {
            manager->callMethod("GetSession")
                .onInterface("org.freedesktop.login1.Manager")
                .withArguments(std::string(id && *id ? id : "auto"))
                .storeResultsTo(path);
        } catch (const sdbus::Error&) {
            manager->callMethod("GetSessionByPID")
                .onInterface("org.freedesktop.login1.Manager")
                .withArguments(uint32_t(getpid()))
                .storeResultsTo(path);
        }
        return path;
    }

    void watchLogind() {
        loginSession_ = sdbus::createProxy(system_->connection(), logind, ourSession());
        loginSession_->registerSignalHandler(sessionInterface, "Lock", [this](sdbus::Signal& s) {
            if (system_->isFrom(logind, s)) heardLock.send();
        });
        loginSession_->registerSignalHandler(sessionInterface, "Unlock", [this](sdbus::Signal& s) {
            if (system_->isFrom(logind, s)) heardUnlock.send();
        });
        // Lockers that lock on their own say so through the session's LockedHint.
        loginSession_->registerSignalHandler("org.freedesktop.DBus.Properties", "PropertiesChanged",
                                             [this](sdbus::Signal& s) { lockedHintChanged(s); });
        // Comes after all three handlers are registered, since this call puts them into effect.
        loginSession_->finishRegistration();
    }

    // PropertiesChanged is shared by all interfaces on the object, so both the interface name and
    // the presence of LockedHint are checked. A message that does not parse, or a hint that is not
    // a bool, sends nothing.
    void lockedHintChanged(sdbus::Signal& s) {
        if (!system_->isFrom(logind, s)) return;
        std::string interface;
        std::map<std::string, sdbus::Variant> changed;
        try {
            s >> interface >> changed;
        } catch (const sdbus::Error&) {
            return;
        }
        auto it = changed.find("LockedHint");
        if (interface != sessionInterface || it == changed.end()) return;
        bool locked = false;
        try {
            locked = it->second.get<bool>();
        } catch (const sdbus::Error&) {
            return;
        }
        (locked ? heardLock : heardUnlock).send();
    }

    void watchScreensaver() {
        screensaver_ = sdbus::createProxy(session_->connection(), screensaver, "/org/freedesktop/ScreenSaver");
        screensaver_->registerSignalHandler(screensaver, "ActiveChanged", [this](sdbus::Signal& s) {
            if (!session_->isFrom(screensaver, s)) return;
            bool active = false;
            try {
                s >> active;
            } catch (const sdbus::Error&) {
                return;
            }
            (active ? heardLock : heardUnlock).send();
        });
        screensaver_->finishRegistration();
    }

    // Members are destroyed in reverse order, so the proxies go before the buses they use.
    std::unique_ptr<LoopBus> system_;
    std::unique_ptr<LoopBus> session_;
    std::unique_ptr<sdbus::IProxy> loginSession_;
    std::unique_ptr<sdbus::IProxy> screensaver_;
};

}  // namespace

std::unique_ptr<SessionLockService> makeLinuxSessionLock(RunLoop& loop, std::unique_ptr<sdbus::IConnection> system,
                                                         std::unique_ptr<sdbus::IConnection> session) {
    auto lock = std::make_unique<LinuxSessionLock>(loop, std::move(system), std::move(session));
    if (!lock->listens()) return nullptr;
    return lock;
}

std::unique_ptr<SessionLockService> makeLinuxSessionLock(RunLoop& loop) {
    // The flag chooses the bus: true for the system bus, false for the session bus.
    return makeLinuxSessionLock(loop, LoopBus::connect(true, "session lock"), LoopBus::connect(false, "session lock"));
}

}  // namespace pelko::platform
