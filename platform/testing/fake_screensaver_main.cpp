// A stand-in desktop screensaver on the session bus ($DBUS_SESSION_BUS_ADDRESS) for runs
// without a desktop (the self-test in CI), until it is ended. With "--hold-and-crash" it is
// instead a client that takes a hold through the program's inhibitor and dies holding it.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/linux/linux_idle_inhibitor.h"
#include "platform/testing/fake_screensaver.h"

int main(int argc, char** argv) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) {
        std::cerr << "no DBUS_SESSION_BUS_ADDRESS\n";
        return 2;
    }
    if (argc > 1 && std::strcmp(argv[1], "--hold-and-crash") == 0) {
        auto inhibitor = pelko::platform::makeLinuxIdleInhibitor();
        if (inhibitor->inhibit("Pelko: Stay awake") == pelko::platform::IdleInhibitor::none) return 1;
        raise(SIGKILL);
    }
    pelko::testing::FakeScreenSaver saver(address);
    std::cout << "ready" << std::endl;
    pause();
    return 0;
}
