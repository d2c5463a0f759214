#include "platform/testing/fake_lock_services.h"

#include <sdbus-c++/sdbus-c++.h>

namespace pelko::testing {

FakeLockServices::FakeLockServices(const std::string& address) {
    login = sdbus::createSessionBusConnectionWithAddress(address);
    login->requestName("org.freedesktop.login1");
    manager = sdbus::createObject(*login, "/org/freedesktop/login1");
    // Whatever session id is asked for, the answer is the one session exported below.
    manager->registerMethod("GetSession")
        .onInterface("org.freedesktop.login1.Manager")
        .implementedAs([](const std::string&) { return sdbus::ObjectPath(sessionPath); });
    manager->finishRegistration();
    session = sdbus::createObject(*login, sessionPath);
    session->registerProperty("LockedHint").onInterface(sessionInterface).withGetter([this] {
        return lockedHint.load();
    });
    session->registerSignal("Lock").onInterface(sessionInterface);
    session->registerSignal("Unlock").onInterface(sessionInterface);
    session->finishRegistration();
    login->enterEventLoopAsync();

    saverBus = sdbus::createSessionBusConnectionWithAddress(address);
    saverBus->requestName(screensaverInterface);
    saver = sdbus::createObject(*saverBus, "/org/freedesktop/ScreenSaver");
    saver->registerMethod("GetActive").onInterface(screensaverInterface).implementedAs([this] {
        return saverActive.load();
    });
    saver->registerSignal("ActiveChanged").onInterface(screensaverInterface).withParameters<bool>();
    saver->finishRegistration();
    saverBus->enterEventLoopAsync();
}

FakeLockServices::~FakeLockServices() {
    // Both loops stop before the members are destroyed, as their handlers read the flags, which go
    // before the objects and connections.
    login->leaveEventLoop();
    saverBus->leaveEventLoop();
}

}  // namespace pelko::testing
